#pragma once

#include <QIcon>
#include <QString>

namespace lotdraw::app {

// An icon drawn from an SVG file at whatever size and screen scale it is shown, so the tool bar
// stays crisp on any display (without depending on Qt's SVG icon plugin).
QIcon svgIcon(const QString &path);

} // namespace lotdraw::app
