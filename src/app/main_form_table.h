#pragma once

#include <vector>

#include "ui/control_row.h"

namespace app {

// The main window as designed: every control, its place, caption, hint, font, initial
// state and the rule by which it follows the window's width. Client area 951 x 763.
std::vector<ui::ControlRow> mainFormTable();

constexpr int kDesignClientWidth = 951;
constexpr int kDesignClientHeight = 763;
// The window frame the design was drawn with; the designed outer size is 959 x 790.
constexpr int kDesignFrameWidth = 8;
constexpr int kDesignFrameHeight = 27;

// The line panel stands under the designed panels, which end at 749; while it is shown the
// client area grows by its height and the gap above it, and the designed controls keep
// their places.
constexpr int kLinePanelTop = 751;
constexpr int kLinePanelHeight = 25;
constexpr int kLinePanelRoom = kLinePanelTop - 749 + kLinePanelHeight;

}  // namespace app
