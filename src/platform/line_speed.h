#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// Line rates beyond the speed constants of <termios.h>, through the kernel's termios2. Kept
// apart because the kernel's header that declares it clashes with the C library's.

// The rate the line runs at, in bits per second, as the driver reports it; nothing when the
// device does not answer.
std::optional<std::uint32_t> lineRate(int fd);

// Asks the driver to make the rate from its own clock (BOTHER), input and output alike.
// 0 when it took the request, else the errno of its refusal. A driver may still round the
// rate or keep another: lineRate() tells what it did.
int setLineRate(int fd, std::uint32_t rate);

// Whether a line running at `actual` serves one asked to run at `asked`. Drivers round a rate
// to what their clock divides to; both ends of a line cope with about 2 % between them.
constexpr bool rateHeld(std::uint32_t asked, std::uint32_t actual) {
    const std::uint64_t off = actual > asked ? actual - asked : asked - actual;
    return asked != 0 && off * 50 <= asked;
}

}  // namespace platform
