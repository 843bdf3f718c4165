/*
 * Joins command and tail into one text and turns it into port bytes plus a log echo: the typed
 * text in HEX mode, the bytes themselves in ASCII mode.
 */
#include "send_frame.h"

namespace serial {

std::uint8_t HexToInt(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    return 0;
}

SendFrame buildSendFrame(std::string_view command, std::string_view tail, OutputMode mode) {
    std::string text;
    text.reserve(command.size() + tail.size());
    text.append(command).append(tail);
    const size_t len = text.size();
    auto digit = [&](size_t i) -> std::uint8_t { return i < len ? HexToInt(text[i]) : 0; };
    // Digits at i and i+1 make one byte: "4" then "1" give 4*16+1 = 65; a digit past the end
    // counts as 0.
    auto pair = [&](size_t i) { return static_cast<char>(digit(i) * 16 + digit(i + 1)); };

    SendFrame f;
    if (mode == OutputMode::Hex) {
        for (size_t i = 0; i < len; i += 3) f.bytes.push_back(pair(i));
        f.echo = text;
        return f;
    }
    f.bytes.reserve(len);
    for (size_t i = 0; i < len;) {
        // Only a "$" at or past the tail's start escapes; a tail "$0D" becomes the single byte 13.
        if (text[i] == '$' && i >= command.size()) {
            f.bytes.push_back(pair(i + 1));
            i += 3;
        } else {
            f.bytes.push_back(text[i]);
            i += 1;
        }
    }
    f.echo = f.bytes;
    return f;
}

}  // namespace serial
