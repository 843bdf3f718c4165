#pragma once

#include <array>
#include <string_view>

namespace help {

constexpr int kHelpLineCount = 12;

// Twelve lines for the help panel, the title first. The blanks are part of the texts.
using HelpText = std::array<std::string_view, kHelpLineCount>;

// What the panel says at start-up, until the pointer first asks for something else.
extern const HelpText kIntroHelp;

}  // namespace help
