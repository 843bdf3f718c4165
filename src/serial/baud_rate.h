#pragma once

#include <cstdint>
#include <string_view>

namespace serial {

// Why what the BaudRate list holds cannot be a line rate.
enum class BaudRateFault { None, Empty, NotNumber, Zero, TooLarge };

struct BaudRateChoice {
    std::uint32_t rate = 0;  // bits per second; 0 when there is a fault
    BaudRateFault fault = BaudRateFault::None;
    friend bool operator==(const BaudRateChoice&, const BaudRateChoice&) = default;
};

// What BaudRate holds, one of its items or a number the user typed (blanks around it are
// passed over), as the rate to open the line with: any whole number from 1 to the largest
// the 32-bit rate of the line settings takes.
BaudRateChoice readBaudRate(std::string_view text);

// What of the text counts: all but the blanks around it.
std::string_view baudRateText(std::string_view text);

// The position of the rate among the items of BaudRate, or -1 when it is none of them.
int baudRateItem(std::uint32_t rate);

}  // namespace serial
