/*
 * Gives the pointer's global screen position, from QCursor, as a ScreenPoint.
 */
#include <QCursor>

#include "clock.h"

namespace ui {

ScreenPoint SystemClock::pointerPos() const {
    const QPoint p = QCursor::pos();
    return {p.x(), p.y()};
}

}  // namespace ui
