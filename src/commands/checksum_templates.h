#pragma once

#include <array>
#include <string_view>

namespace commands {

// The checksum templates a tail may hold, in the order of the pick list; a template's
// number is its place here. The blank in the XOR templates is part of their text.
constexpr std::array<std::string_view, 9> kChecksumTemplates = {
    "[SUM_8(0..n)]",      "[SUM_8(1..n)]",      "[SUM_8(2..n)]",
    "[XOR_8 (0..n)]",     "[XOR_8 (1..n)]",     "[XOR_8 (2..n)]",
    "[FF - SUM_8(0..n)]", "[FF - SUM_8(1..n)]", "[FF - SUM_8(2..n)]",
};

}  // namespace commands
