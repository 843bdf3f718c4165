#include <QCursor>
#include <QDateTime>

#include "clock.h"

namespace ui {

LocalTime SystemClock::now() const {
    const QDateTime t = QDateTime::currentDateTime();
    const QDate d = t.date();
    const QTime tm = t.time();
    return {d.year(), d.month(), d.day(), d.dayOfWeek(), tm.hour(), tm.minute(), tm.second(), tm.msec()};
}

ScreenPoint SystemClock::pointerPos() const {
    const QPoint p = QCursor::pos();
    return {p.x(), p.y()};
}

}  // namespace ui
