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

}  // namespace app
