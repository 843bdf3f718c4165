#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace ui {

// Renders a vector picture at its own size onto white, as a dialog shows it.
QPixmap renderPicture(const QString& resource);

// A vector picture as a window icon: drawn on nothing at each size a desktop asks for, so
// that no platform plugin for vector icons is needed.
QIcon renderIcon(const QString& resource);

}  // namespace ui
