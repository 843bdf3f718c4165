#pragma once

#include "ui/clock.h"

namespace testing_support {

// A clock that stands still until the test moves it.
class FakeClock final : public ui::Clock {
public:
    ui::LocalTime now() const override { return m_now; }
    ui::ScreenPoint pointerPos() const override { return m_pointer; }

    void set(const ui::LocalTime& t) { m_now = t; }
    void setPointer(ui::ScreenPoint p) { m_pointer = p; }

private:
    ui::LocalTime m_now{2026, 12, 14, 1, 9, 5, 3, 7};
    ui::ScreenPoint m_pointer{};
};

}  // namespace testing_support
