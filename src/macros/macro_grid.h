#pragma once

namespace macros {

constexpr int kMacroCount = 48;
constexpr int kMacroRows = 8;
constexpr int kMacroColumns = 6;

struct MacroCell {
    int column = 1;  // 1..6
    int row = 1;     // 1..8
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// Where macro button n (1..48) stands on the panel as designed: six columns of eight,
// filled top to bottom; neighbouring rows overlap by one pixel.
MacroCell macroCell(int n);

}  // namespace macros
