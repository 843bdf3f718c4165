#pragma once

#include <QPixmap>
#include <QString>

namespace ui {

// Renders a vector picture at its own size onto white, as a dialog shows it.
QPixmap renderPicture(const QString& resource);

}  // namespace ui
