#pragma once

#include <cstdint>

namespace ui {

// Local wall-clock time as the terminal reads it: the week clock, the midnight rule of
// the periodic sender, packet time-outs, time stamps and log-file names all start here.
struct LocalTime {
    int year = 2000;
    int month = 1;
    int day = 1;
    int dayOfWeek = 6;  // Monday 1 .. Sunday 7
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;
};

struct ScreenPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// The one source of "now" and of the pointer position, so that tests can set both.
class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalTime now() const = 0;
    virtual ScreenPoint pointerPos() const = 0;
    // Milliseconds that only ever grow, whatever the wall clock does: for how long
    // something has been going on.
    virtual std::int64_t steadyMs() const = 0;
};

// The system's time, for a program without a screen: it has no pointer.
class WallClock : public Clock {
public:
    LocalTime now() const override;
    ScreenPoint pointerPos() const override { return {}; }
    std::int64_t steadyMs() const override;
};

// The system's time and the pointer on the screen.
class SystemClock final : public WallClock {
public:
    ScreenPoint pointerPos() const override;
};

}  // namespace ui
