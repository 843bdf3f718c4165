#pragma once

#include <array>
#include <string_view>

namespace serial {

// The items of the three line-setting lists of the top bar.
constexpr std::array<std::string_view, 8> kBaudRates = {"1200",  "2400",  "4800",  "9600",
                                                         "19200", "38400", "57600", "115200"};
constexpr std::array<std::string_view, 4> kDataBits = {"5", "6", "7", "8"};
constexpr std::array<std::string_view, 3> kStopBits = {"1", "1,5", "2"};

// Shown in the port list until the first scan fills it.
constexpr std::string_view kPortListPlaceholder = "ComPort";

}  // namespace serial
