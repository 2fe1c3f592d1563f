#pragma once

#include <QColor>
#include <QIcon>

namespace outlayer::TrayIcons {

// The monochrome tray image, drawn in one colour (the panel's text colour, or a variant's tint).
QIcon templateIcon(const QColor& colour);

// The application's own icon.
QIcon applicationIcon();

}  // namespace outlayer::TrayIcons
