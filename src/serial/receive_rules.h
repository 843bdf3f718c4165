#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/clock.h"

namespace serial {

// Milliseconds since Monday 00:00:00.000 of the current local week: 0 .. 604799999.
// It falls back to 0 every Monday at midnight; every user of it allows for that.
std::int32_t WeekClockMs(const ui::LocalTime& t);

constexpr std::int32_t kMaxTimeRx = 100000;

// A packet that grows past this size is cut at once, whatever the time-out.
constexpr std::size_t kPacketCutSize = 1500;

// One press of the packet time-out's arrows: coarser steps for larger values.
std::int32_t stepTimeRx(std::int32_t value, bool up);

}  // namespace serial
