/*
 * Reads the pointer's global screen position from Qt's cursor.
 */
#include <QCursor>

#include "ui/clock.h"

namespace ui {

ScreenPoint SystemClock::pointerPos() const {
    const QPoint p = QCursor::pos();
    return {p.x(), p.y()};
}

}  // namespace ui
