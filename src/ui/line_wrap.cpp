#include "line_wrap.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ui {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// Walks the line once and reports every row start after the first, until onRow says stop.
template <class CharAt, class OnRow>
void wrap(std::size_t size, CharAt at, const CharWidths& widths, double width, OnRow onRow) {
    std::size_t rowStart = 0;
    std::size_t breakAfterBlank = 0;  // where the row may end at a word boundary; 0: nowhere yet
    double used = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = at(i);
        if (c == ' ') {
            used += widths[c];
            breakAfterBlank = i + 1;
            continue;
        }
        while (used + widths[c] > width && i > rowStart) {
            const std::size_t next = breakAfterBlank > rowStart ? breakAfterBlank : i;
            if (!onRow(next)) return;
            rowStart = next;
            breakAfterBlank = 0;
            used = 0;
            for (std::size_t j = next; j < i; ++j) used += widths[at(j)];
        }
        used += widths[c];
    }
}

// How many pairs a row that begins at a pair holds, added up as the walk adds them so that
// the sums are the same to the last bit; kNone when the digits differ in width or a pair
// does not fit on a row, where the rows follow no rule and are walked.
std::size_t pairsPerRow(const CharWidths& widths, double width, std::size_t most) {
    if (most == 0) return kNone;
    const double digit = widths[static_cast<unsigned char>('0')];
    for (char c : std::string_view(kHexDigits, 16))
        if (widths[static_cast<unsigned char>(c)] != digit) return kNone;
    const double blank = widths[static_cast<unsigned char>(' ')];
    double used = 0;
    std::size_t pairs = 0;
    for (; pairs < most; ++pairs) {
        if (pairs > 0 && used + digit > width) break;
        used += digit;
        if (used + digit > width) {
            if (pairs == 0) return kNone;
            break;
        }
        used += digit;
        used += blank;
    }
    return pairs;
}

// Where the rows of a HEX line begin, from row `first` on, at most `count` of them.
struct RowSink {
    std::size_t first;
    std::size_t count;
    std::vector<std::size_t>* starts;
    std::size_t rows = 1;

    void add(std::size_t start) {
        if (starts != nullptr && rows >= first && rows - first < count) starts->push_back(start);
        ++rows;
    }
};

bool sixtyFourths(double w) { return std::fabs(w) < 1e9 && w * 64 == std::floor(w * 64); }

// The walk's state between two characters, kept by value so that the hot loop holds it in
// registers.
struct WalkState {
    std::size_t rowStart = 0;
    std::size_t breakAfterBlank = 0;  // as in wrap()
    double used = 0;
};

// wrap()'s step for a character that does not fit: the rows that begin before it.
[[gnu::noinline]] WalkState breakBefore(WalkState s, std::size_t i, double w, const HexLine& line,
                                        const CharWidths& widths, double width, RowSink& sink) {
    while (s.used + w > width && i > s.rowStart) {
        const std::size_t next = s.breakAfterBlank > s.rowStart ? s.breakAfterBlank : i;
        sink.add(next);
        s.rowStart = next;
        s.breakAfterBlank = 0;
        s.used = 0;
        for (std::size_t j = next; j < i; ++j) s.used += widths[line.shownAt(j)];
    }
    return s;
}

// The rows of a HEX line: the walk of wrap() over the shown text, taking the bytes a pair at
// a time instead of making their characters. From the first row that begins at a pair on,
// rows are counted instead when the digits are equally wide. Returns the number of rows.
std::size_t hexRows(const HexLine& line, const CharWidths& widths, double width, RowSink& sink) {
    if (sink.starts != nullptr && sink.first == 0 && sink.count > 0) sink.starts->push_back(0);
    double digit[16];
    for (int d = 0; d < 16; ++d) digit[d] = widths[static_cast<unsigned char>(kHexDigits[d])];
    const double blank = widths[static_cast<unsigned char>(' ')];
    bool digitsAlike = true;
    for (int d = 1; d < 16; ++d) digitsAlike = digitsAlike && digit[d] == digit[0];

    WalkState s;
    const std::size_t plain = line.plain.size();
    for (std::size_t i = 0; i < plain; ++i) {
        const auto c = static_cast<unsigned char>(line.plain[i]);
        if (c == ' ') {
            s.used += blank;
            s.breakAfterBlank = i + 1;
            continue;
        }
        if (s.used + widths[c] > width && i > s.rowStart) s = breakBefore(s, i, widths[c], line, widths, width, sink);
        s.used += widths[c];
    }
    // Widths in whole 64ths of a pixel, as fonts give them, add up without rounding, in any
    // order: a pair that fits is then one addition and one comparison.
    bool exact = sixtyFourths(blank);
    for (double w : digit) exact = exact && sixtyFourths(w);
    const std::size_t pairs = line.bytes.size();
    bool exactUsed = exact && sixtyFourths(s.used);
    for (std::size_t pair = 0; pair < pairs; ++pair) {
        const std::size_t at = plain + 3 * pair;
        const auto b = static_cast<unsigned char>(line.bytes[pair]);
        const double high = digit[b >> 4], low = digit[b & 15];
        if (exactUsed && s.used + (high + low) <= width) {
            s.used += high + low + blank;
            s.breakAfterBlank = at + 3;
            continue;
        }
        if (s.used + high > width && at > s.rowStart) s = breakBefore(s, at, high, line, widths, width, sink);
        s.used += high;
        if (s.used + low > width && at + 1 > s.rowStart) s = breakBefore(s, at + 1, low, line, widths, width, sink);
        s.used += low;
        exactUsed = exact && sixtyFourths(s.used);
        const std::size_t perRow = digitsAlike && s.rowStart == at ? pairsPerRow(widths, width, pairs - pair) : kNone;
        if (perRow != kNone) {
            // This row and every one after it hold perRow pairs, the last what is left.
            const std::size_t steadyFrom = sink.rows - 1;
            const std::size_t steadyRows = (pairs - pair + perRow - 1) / perRow;
            if (sink.starts != nullptr) {
                for (std::size_t r = std::max(sink.first, sink.rows); r < steadyFrom + steadyRows && r - sink.first < sink.count; ++r)
                    sink.starts->push_back(plain + 3 * (pair + perRow * (r - steadyFrom)));
            }
            return steadyFrom + steadyRows;
        }
        s.used += blank;
        s.breakAfterBlank = at + 3;
    }
    return sink.rows;
}

}  // namespace

unsigned char HexLine::shownAt(std::size_t i) const {
    if (i < plain.size()) return static_cast<unsigned char>(plain[i]);
    const std::size_t k = i - plain.size();
    const auto b = static_cast<unsigned char>(bytes[k / 3]);
    switch (k % 3) {
        case 0:
            return static_cast<unsigned char>(kHexDigits[b >> 4]);
        case 1:
            return static_cast<unsigned char>(kHexDigits[b & 15]);
        default:
            return ' ';
    }
}

void HexLine::appendShown(std::size_t from, std::size_t to, std::string& out) const {
    to = std::min(to, shownSize());
    for (; from < to && from < plain.size(); ++from) out += plain[from];
    for (; from < to; ++from) out += static_cast<char>(shownAt(from));
}

std::vector<std::size_t> wrapRows(std::string_view line, const CharWidths& widths, double width) {
    std::vector<std::size_t> rows{0};
    wrap(
        line.size(), [&](std::size_t i) { return static_cast<unsigned char>(line[i]); }, widths, width,
        [&](std::size_t start) {
            rows.push_back(start);
            return true;
        });
    return rows;
}

std::size_t countRows(std::string_view line, const CharWidths& widths, double width) {
    std::size_t rows = 1;
    wrap(
        line.size(), [&](std::size_t i) { return static_cast<unsigned char>(line[i]); }, widths, width,
        [&](std::size_t) {
            ++rows;
            return true;
        });
    return rows;
}

std::size_t countRows(const HexLine& line, const CharWidths& widths, double width) {
    RowSink sink{0, 0, nullptr};
    return hexRows(line, widths, width, sink);
}

std::vector<std::size_t> rowBounds(std::string_view line, const CharWidths& widths, double width,
                                   std::size_t first, std::size_t count) {
    if (count == 0) return {};
    std::vector<std::size_t> bounds;
    if (first == 0) bounds.push_back(0);
    std::size_t row = 0;  // the last row begun
    wrap(
        line.size(), [&](std::size_t i) { return static_cast<unsigned char>(line[i]); }, widths, width,
        [&](std::size_t start) {
            if (++row >= first) bounds.push_back(start);
            return row < first + count;
        });
    if (row < first) return {};
    if (row < first + count) bounds.push_back(line.size());
    return bounds;
}

std::vector<std::size_t> rowBounds(const HexLine& line, const CharWidths& widths, double width,
                                   std::size_t first, std::size_t count) {
    std::vector<std::size_t> starts;
    RowSink sink{first, count + 1, &starts};
    const std::size_t total = hexRows(line, widths, width, sink);
    if (first >= total || count == 0) return {};
    if (first + count >= total) starts.push_back(line.shownSize());
    return starts;
}

}  // namespace ui
