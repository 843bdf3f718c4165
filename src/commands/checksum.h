#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "serial/output_mode.h"

namespace commands {

// The bytes a checksum covers, read from a command as the output mode reads it: in ASCII
// mode every character is a byte; in HEX mode the pairs at every third character, as long
// as a pair starts before the command's last character.
std::vector<std::uint8_t> checksumBytes(std::string_view command, serial::OutputMode mode);

// The value of template number `index` (its place in the pick list) over the bytes:
// sum, exclusive-or, or FF minus the sum, from byte 0, 1 or 2 to the end.
std::uint8_t CalcCsum(int index, const std::vector<std::uint8_t>& bytes);

// The tail with every template replaced by two uppercase hexadecimal digits of its value
// over the command being sent. Text that only resembles a template stays as it is.
std::string ConvAddStr(std::string_view tail, std::string_view command, serial::OutputMode mode);

}  // namespace commands
