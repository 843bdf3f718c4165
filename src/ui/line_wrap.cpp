#include "line_wrap.h"

namespace ui {
namespace {

// Walks the line once and reports every row start after the first.
template <class OnRow>
void wrap(std::string_view line, const CharWidths& widths, double width, OnRow onRow) {
    std::size_t rowStart = 0;
    std::size_t breakAfterBlank = 0;  // where the row may end at a word boundary; 0: nowhere yet
    double used = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c == ' ') {
            used += widths[c];
            breakAfterBlank = i + 1;
            continue;
        }
        while (used + widths[c] > width && i > rowStart) {
            const std::size_t next = breakAfterBlank > rowStart ? breakAfterBlank : i;
            onRow(next);
            rowStart = next;
            breakAfterBlank = 0;
            used = 0;
            for (std::size_t j = next; j < i; ++j) used += widths[static_cast<unsigned char>(line[j])];
        }
        used += widths[c];
    }
}

}  // namespace

std::vector<std::size_t> wrapRows(std::string_view line, const CharWidths& widths, double width) {
    std::vector<std::size_t> rows{0};
    wrap(line, widths, width, [&](std::size_t start) { rows.push_back(start); });
    return rows;
}

std::size_t countRows(std::string_view line, const CharWidths& widths, double width) {
    std::size_t rows = 1;
    wrap(line, widths, width, [&](std::size_t) { ++rows; });
    return rows;
}

}  // namespace ui
