#include "receive_rules.h"

namespace serial {

std::int32_t WeekClockMs(const ui::LocalTime& t) {
    const std::int32_t minutes = ((t.dayOfWeek - 1) * 24 + t.hour) * 60 + t.minute;
    return (minutes * 60 + t.second) * 1000 + t.msec;
}

std::int32_t stepTimeRx(std::int32_t v, bool up) {
    std::int32_t step;
    if (v <= 0) {
        return up ? v + 1 : v;
    } else if (v < 10) {
        step = 1;
    } else if (v < 100) {
        step = 5;
    } else if (v < 1000) {
        step = 50;
    } else if (v < 10000) {
        step = 500;
    } else if (v < kMaxTimeRx) {
        step = 5000;
    } else {
        // A settings file may bring a value above the top; the up arrow brings it back.
        return up ? kMaxTimeRx : v - 50000;
    }
    if (!up) return v - step;
    return v + step > kMaxTimeRx ? kMaxTimeRx : v + step;
}

}  // namespace serial
