#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "output_mode.h"

namespace serial {

// "0".."9", "A".."F" and "a".."f" give their value; every other character gives 0.
std::uint8_t HexToInt(char c);

struct SendFrame {
    std::string bytes;  // what goes on the wire
    std::string echo;   // what the log shows as the sent line
};

// Turns a command and its (already expanded) tail into bytes. In ASCII mode a "$XX" in the
// tail is one byte, while a "$" in the command itself is just a "$". In HEX mode the text
// is read as pairs at every third character, whatever separates them. A digit beyond the
// end of the text counts as 0. All text is single-byte Windows-1251.
SendFrame buildSendFrame(std::string_view command, std::string_view tail, OutputMode mode);

}  // namespace serial
