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
    void setPointer(ui::ScreenPoint p) { m_pointer = p; }

private:
    ui::LocalTime m_now{2026, 12, 14, 1, 9, 5, 3, 7};
    ui::ScreenPoint m_pointer{};
};

}  // namespace testing_support
