#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace serial {

// The items of the line-setting lists: three of the top bar, two of the line panel.

// The designed speeds; the settings file keeps the position of one of them as it always has.
constexpr std::array<std::string_view, 8> kBaudRates = {"1200",  "2400",  "4800",  "9600",
                                                         "19200", "38400", "57600", "115200"};
// Offered after them, for the boards of today.
constexpr std::array<std::string_view, 7> kFastBaudRates = {"230400",  "460800",  "921600", "1000000",
                                                            "1500000", "2000000", "3000000"};
constexpr auto kBaudRateItems = [] {
    std::array<std::string_view, kBaudRates.size() + kFastBaudRates.size()> all{};
    std::copy(kFastBaudRates.begin(), kFastBaudRates.end(),
              std::copy(kBaudRates.begin(), kBaudRates.end(), all.begin()));
    return all;
}();
constexpr std::array<std::string_view, 4> kDataBits = {"5", "6", "7", "8"};
constexpr std::array<std::string_view, 3> kStopBits = {"1", "1,5", "2"};

// The items of the line panel's two lists, in the order of platform::Parity and
// platform::FlowControl.
constexpr std::array<std::string_view, 5> kParities = {"нет", "нечёт", "чёт", "маркер", "пробел"};
constexpr std::array<std::string_view, 3> kFlowControls = {"нет", "RTS/CTS", "XON/XOFF"};
// The ends of a received line, in the order of serial::LineEnd.
constexpr std::array<std::string_view, 3> kLineEnds = {"CR", "LF", "любой"};

// Shown in the port list until the first scan fills it.
constexpr std::string_view kPortListPlaceholder = "ComPort";

}  // namespace serial
