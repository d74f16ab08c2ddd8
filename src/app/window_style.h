#pragma once

#include <QProxyStyle>

namespace lotdraw::app {

// The platform's style, but for the tool bar's button of hidden items, whose picture it would
// read from an image file: the first image read loads every image format plugin, which cost the
// start a millisecond before anything was shown. The picture is drawn from SVG as the others.
class WindowStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};

} // namespace lotdraw::app
