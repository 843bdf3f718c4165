#pragma once

#include <cstdint>

#include "ui/clock.h"

namespace testing_support {

// A clock that stands still until the test moves it.
class FakeClock final : public ui::Clock {
public:
    ui::LocalTime now() const override { return m_now; }
    ui::ScreenPoint pointerPos() const override { return m_pointer; }
    // Follows the local time the test sets, so moving that on moves this on.
    std::int64_t steadyMs() const override {
        const std::int64_t days = (std::int64_t(m_now.year) * 12 + m_now.month) * 31 + m_now.day;
        return ((days * 24 + m_now.hour) * 60 + m_now.minute) * 60000 + m_now.second * 1000 + m_now.msec;
    }

    void set(const ui::LocalTime& t) { m_now = t; }

    // The time as milliseconds since Monday 14 December 2026, 00:00; the date and the day
    // of the week follow.
    void setWeekMs(int ms) {
        m_weekMs = ms;
        const int days = ms / 86400000;
        set({2026, 12, 14 + days, 1 + days, ms / 3600000 % 24, ms / 60000 % 60, ms / 1000 % 60, ms % 1000});
    }
    void advanceMs(int ms) { setWeekMs(m_weekMs + ms); }
    int weekMs() const { return m_weekMs; }
    void setPointer(ui::ScreenPoint p) { m_pointer = p; }

private:
    ui::LocalTime m_now{2026, 12, 14, 1, 9, 5, 3, 7};
    ui::ScreenPoint m_pointer{};
    int m_weekMs = 0;
};

}  // namespace testing_support
