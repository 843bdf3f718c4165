#include "plot_numbers.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace plot {
namespace {

// A line is read byte by byte, every byte asked what it is: one look-up in place of a chain
// of comparisons keeps the reading cheap beside the log when a board floods the line.
enum : std::uint8_t { kBlank = 1, kSeparator = 2, kLabelMark = 4, kDigit = 8, kUnit = 16 };

constexpr std::array<std::uint8_t, 256> kClasses = [] {
    std::array<std::uint8_t, 256> t{};
    for (const char c : {' ', '\t', '\r', '\n', '\v', '\f'}) t[std::uint8_t(c)] = kBlank | kSeparator;
    t[std::uint8_t(',')] = t[std::uint8_t(';')] = kSeparator;
    t[std::uint8_t(':')] = t[std::uint8_t('=')] = kLabelMark;
    for (int c = '0'; c <= '9'; ++c) t[std::size_t(c)] = kDigit;
    // Letters, '%', and the bytes of a degree sign or a Cyrillic unit in any 8-bit text.
    for (int c = 'a'; c <= 'z'; ++c) t[std::size_t(c)] = kUnit;
    for (int c = 'A'; c <= 'Z'; ++c) t[std::size_t(c)] = kUnit;
    t[std::uint8_t('%')] = kUnit;
    for (int c = 0x80; c < 0x100; ++c) t[std::size_t(c)] = kUnit;
    return t;
}();

bool is(char c, std::uint8_t classes) { return (kClasses[static_cast<unsigned char>(c)] & classes) != 0; }
bool isBlank(char c) { return is(c, kBlank); }
bool isSeparator(char c) { return is(c, kSeparator); }
bool isLabelMark(char c) { return is(c, kLabelMark); }
bool isDigit(char c) { return is(c, kDigit); }
bool isUnitChar(char c) { return is(c, kUnit); }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

bool parseNumber(std::string_view token, double& value) {
    std::string_view s = token;
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // from_chars also reads "inf" and "nan", which no board means as a reading.
    if (s.empty() || !(isDigit(s.front()) || (s.front() == '.' && s.size() > 1 && isDigit(s[1])))) return false;
    if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) return false;
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (ec != std::errc{} || !std::isfinite(v)) return false;
    for (const char* p = end; p != s.data() + s.size(); ++p)
        if (!isUnitChar(*p)) return false;
    value = negative ? -v : v;
    return true;
}

std::vector<Reading> lineNumbers(std::string_view line) {
    std::vector<Reading> out;
    lineNumbersInto(out, line);
    return out;
}

void lineNumbersInto(std::vector<Reading>& out, std::string_view line) {
    std::size_t count = 0;
    const auto put = [&](std::string_view name, int place, double value) {
        if (count == out.size()) out.emplace_back();
        Reading& r = out[count++];
        if (place > 0) {
            char digits[16];
            const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, place);
            r.series.assign(1, '#');
            r.series.append(digits, end);
        } else {
            r.series.assign(name);
        }
        r.value = value;
    };
    int position = 0;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
        while (i < n && isSeparator(line[i])) ++i;
        if (i == n) break;
        // A token runs to the next separator; blanks next to a label mark belong to it, so
        // that "temp = 21.5" and "temp: 21.5" read as "temp=21.5".
        const std::size_t start = i;
        std::size_t mark = std::string_view::npos;
        while (i < n && !is(line[i], kSeparator | kLabelMark)) ++i;
        if (i < n && isLabelMark(line[i])) {
            mark = i;
            while (i < n && !isSeparator(line[i])) ++i;
        }
        if (mark == std::string_view::npos) {
            std::size_t j = i;
            while (j < n && isBlank(line[j])) ++j;
            if (j < n && isLabelMark(line[j])) {
                mark = j;
                i = j + 1;
                while (i < n && isBlank(line[i])) ++i;
                while (i < n && !isSeparator(line[i])) ++i;
            }
        } else if (mark + 1 == i) {
            while (i < n && isBlank(line[i])) ++i;
            while (i < n && !isSeparator(line[i])) ++i;
        }
        const std::string_view token = line.substr(start, i - start);
        double value = 0;
        if (mark == std::string_view::npos) {
            if (parseNumber(token, value)) put({}, ++position, value);
            continue;
        }
        const std::string_view label = trimmed(token.substr(0, mark - start));
        if (!label.empty() && parseNumber(trimmed(token.substr(mark - start + 1)), value)) {
            ++position;
            put(label, 0, value);
        }
    }
    out.erase(out.begin() + std::ptrdiff_t(count), out.end());
}

}  // namespace plot
