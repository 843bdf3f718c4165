#pragma once

#include <array>
#include <string_view>

namespace help {

constexpr int kHelpLineCount = 12;

// Twelve lines for the help panel, the title first. The blanks, the doubled blanks and the
// hyphenations are part of the texts: the panel shows them as they are, in a narrow column.
using HelpText = std::array<std::string_view, kHelpLineCount>;

// What the panel says at start-up, until the pointer first asks for something else.
extern const HelpText kIntroHelp;

// The controls that explain themselves when the pointer rests on them, in the order in
// which their countdowns are looked at.
constexpr int kHelpedControls = 13;

struct ControlHelp {
    const char* control;  // the control's object name
    HelpText text;
};

extern const std::array<ControlHelp, kHelpedControls> kControlHelp;

// The controls added beside the designed ones (the line panel and its opener, the plot and
// the capture, the file sending's opener) explain themselves the same way; their counts
// follow the table above.
constexpr int kLineHelpedControls = 16;
extern const std::array<ControlHelp, kLineHelpedControls> kLineControlHelp;
constexpr int kAllHelpedControls = kHelpedControls + kLineHelpedControls;

// Control k of both tables, kControlHelp's first.
const ControlHelp& helpOf(int k);

}  // namespace help
