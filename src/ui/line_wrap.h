#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace ui {

// How wide each of the 256 Windows-1251 characters is drawn, in pixels.
using CharWidths = std::array<double, 256>;

// Where the rows of a line begin when it is wrapped to a width: at a word boundary where a
// word fits on a row, anywhere inside a word longer than a row. Blanks at the end of a row
// may hang past the edge, as in a text editor. Every row holds at least one character;
// an empty line is one empty row. The first row begins at 0.
std::vector<std::size_t> wrapRows(std::string_view line, const CharWidths& widths, double width);

// The number of rows wrapRows would give, without building them.
std::size_t countRows(std::string_view line, const CharWidths& widths, double width);

}  // namespace ui
