#include "plot_numbers.h"

#include <charconv>
#include <cmath>

namespace plot {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool isSeparator(char c) { return isBlank(c) || c == ',' || c == ';'; }
bool isLabelMark(char c) { return c == ':' || c == '='; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isUnitChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Letters, '%', and the bytes of a degree sign or a Cyrillic unit in any 8-bit text.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '%' || u >= 0x80;
}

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
        while (i < n && !isSeparator(line[i])) {
            if (isLabelMark(line[i]) && mark == std::string_view::npos) mark = i;
            ++i;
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
