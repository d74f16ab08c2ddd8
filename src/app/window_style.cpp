/*
 * Swaps one standard icon for an SVG-drawn one and passes the rest to the proxied style.
 */
#include "app/window_style.h"

#include "app/svg_icon.h"

namespace lotdraw::app {

QIcon WindowStyle::standardIcon(StandardPixmap icon, const QStyleOption *option,
                                const QWidget *widget) const
{
    if (icon == SP_ToolBarHorizontalExtensionButton)
        return svgIcon(QStringLiteral(":/icons/bar-more.svg"));
    // The call is qualified because an unqualified one would re-enter this override without end.
    return QProxyStyle::standardIcon(icon, option, widget);
}

} // namespace lotdraw::app
