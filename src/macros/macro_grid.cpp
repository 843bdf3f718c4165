/*
 * Places macro button n on the grid. Macro 9 is column 2, row 1, at left 96, top 72, while buttons
 * in the last column are 201 wide.
 */
#include "macro_grid.h"

namespace macros {

MacroCell macroCell(int n) {
    MacroCell c;
    c.column = (n - 1) / kMacroRows + 1;
    c.row = (n - 1) % kMacroRows + 1;
    c.left = 8 + (c.column - 1) * 88;
    c.top = 72 + (c.row - 1) * 24;
    c.width = c.column < kMacroColumns ? 89 : 201;
    c.height = 25;
    return c;
}

}  // namespace macros
