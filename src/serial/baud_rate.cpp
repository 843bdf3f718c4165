/*
 * Reads a line rate from the text of the BaudRate list, and finds a rate's position among the
 * list's items.
 */
#include "baud_rate.h"

#include <limits>
#include <string>

#include "line_choices.h"

namespace serial {

std::string_view baudRateText(std::string_view text) {
    // Only spaces and tabs are trimmed; a blank inside the number makes it NotNumber.
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

BaudRateChoice readBaudRate(std::string_view text) {
    text = baudRateText(text);
    if (text.empty()) return {0, BaudRateFault::Empty};
    for (const char c : text)
        if (c < '0' || c > '9') return {0, BaudRateFault::NotNumber};
    std::uint64_t value = 0;
    for (const char c : text) {
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after every digit, so the 64-bit value stays within ten times the 32-bit maximum
        // plus 9 and cannot wrap; leading zeros pass, so "0009600" gives 9600.
        if (value > std::numeric_limits<std::uint32_t>::max()) return {0, BaudRateFault::TooLarge};
    }
    if (value == 0) return {0, BaudRateFault::Zero};
    return {static_cast<std::uint32_t>(value), BaudRateFault::None};
}

int baudRateItem(std::uint32_t rate) {
    const std::string number = std::to_string(rate);
    for (std::size_t i = 0; i < kBaudRateItems.size(); ++i)
        if (kBaudRateItems[i] == number) return static_cast<int>(i);
    return -1;
}

}  // namespace serial
