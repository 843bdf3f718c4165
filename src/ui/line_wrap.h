#pragma once

#include <array>
#include <cstddef>
#include <string>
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

// A line shown as its plain text followed by its bytes as hexadecimal pairs with a blank
// between them ("< 4F 4B"), kept as the bytes: the shown text is three times longer.
struct HexLine {
    std::string_view plain;
    std::string_view bytes;

    std::size_t shownSize() const { return plain.size() + (bytes.empty() ? 0 : 3 * bytes.size() - 1); }
    unsigned char shownAt(std::size_t i) const;
    // Characters [from, to) of the shown text, after what `out` holds.
    void appendShown(std::size_t from, std::size_t to, std::string& out) const;
};

// The same rows as the shown text wrapped by wrapRows and countRows, without making it. Past
// the row that first begins at a pair, every row holds the same number of pairs whenever the
// sixteen digits are equally wide, so those rows are counted; otherwise they are walked a
// pair at a time.
std::size_t countRows(const HexLine& line, const CharWidths& widths, double width);

// Where rows [first, first + count) of a line begin, and after them where the last of them
// ends (the next row's start, or the end of the text); fewer when the line has fewer rows.
std::vector<std::size_t> rowBounds(std::string_view line, const CharWidths& widths, double width,
                                   std::size_t first, std::size_t count);
std::vector<std::size_t> rowBounds(const HexLine& line, const CharWidths& widths, double width,
                                   std::size_t first, std::size_t count);

}  // namespace ui
