#include "plot_numbers.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "byte_lanes.h"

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

// Whether each of eight bytes is a unit's, as kClasses has it: a flood's line often ends in a
// long word after its number, and a look-up a byte would cost more than the rest of its reading.
constexpr std::uint64_t unitLanes(std::uint64_t w) {
    using namespace lanes;
    return between(w | 0x20 * kOnes, 'a' - 1, 'z' + 1) | (w & kHigh) | equal(w, '%');
}

static_assert([] {
    for (std::uint64_t c = 0; c < 256; ++c)
        for (std::uint64_t other : {std::uint64_t(0), std::uint64_t('a'), std::uint64_t(0xff)}) {
            // The byte in one lane among others, so that a lane's neighbours cannot sway it.
            const std::uint64_t w = other * lanes::kOnes ^ (other << 24) ^ (c << 24);
            if (((unitLanes(w) >> 31) & 1) != ((kClasses[c] & kUnit) != 0)) return false;
        }
    return true;
}());

const char* skipUnit(const char* p, const char* end) {
#if defined(__GNUC__)
    // Sixteen at a time where the compiler has vectors: a flood's long word goes at a few
    // instructions for sixteen bytes.
    using Bytes = std::uint8_t __attribute__((vector_size(16)));
    if constexpr (lanes::kNative) {
        for (; end - p >= 16; p += 16) {
            Bytes v;
            std::memcpy(&v, p, sizeof v);
            const auto unit = (Bytes(v | 0x20) - 'a' < 26) | (v >= 0x80) | (v == '%');
            std::uint64_t halves[2];
            std::memcpy(halves, &unit, sizeof halves);
            if (~halves[0] != 0) return p + lanes::first(~halves[0]);
            if (~halves[1] != 0) return p + 8 + lanes::first(~halves[1]);
        }
    }
#endif
    if constexpr (lanes::kNative) {
        for (; end - p >= 8; p += 8)
            if (const std::uint64_t other = ~unitLanes(lanes::load(p)) & lanes::kHigh)
                return p + lanes::first(other);
    }
    while (p != end && isUnitChar(*p)) ++p;
    return p;
}

// The digits at p appended to the mantissa, eight at a time where eight follow: the value of
// eight digits in three multiplications, each adding neighbouring lanes pairwise. A mantissa
// that wraps around has more than 19 digits and is read by from_chars instead.
const char* addDigits(const char* p, const char* end, std::uint64_t& mantissa) {
    if constexpr (lanes::kNative) {
        using lanes::kOnes;
        for (; end - p >= 8; p += 8) {
            std::uint64_t w = lanes::load(p);
            if (((w & 0xf0 * kOnes) | (((w + 0x06 * kOnes) & 0xf0 * kOnes) >> 4)) != 0x33 * kOnes) break;
            w -= '0' * kOnes;
            w = (w * 10 + (w >> 8)) & 0x00ff00ff00ff00ff;
            w = (w * 100 + (w >> 16)) & 0x0000ffff0000ffff;
            w = (w * 10000 + (w >> 32)) & 0xffffffff;
            mantissa = mantissa * 100000000 + w;
        }
    }
    while (p != end && isDigit(*p)) mantissa = mantissa * 10 + std::uint64_t(*p++ - '0');
    return p;
}

// Powers of ten a double holds exactly.
constexpr std::array<double, 23> kExactTens = [] {
    std::array<double, 23> t{};
    double v = 1;
    for (double& p : t) {
        p = v;
        v *= 10;
    }
    return t;
}();

// The plain number at p, read in the same pass that finds where it and its unit end: the
// number a board prints most, a few digits with a point, costs no second look at its bytes.
// Its value is exact where its digits and its power of ten are both exact doubles: one
// multiplication or division then rounds once, as from_chars does. Returns where the unit
// ends, or nullptr for what it cannot tell so cheaply (a long mantissa, a large exponent, no
// number at all), which the full reading then decides.
const char* plainNumber(const char* p, const char* end, double& value) {
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    std::uint64_t mantissa = 0;
    const char* const first = p;
    p = addDigits(p, end, mantissa);
    std::ptrdiff_t digits = p - first;
    if (digits == 1 && mantissa == 0 && p != end && (*p == 'x' || *p == 'X')) return nullptr;
    int exponent = 0;
    if (p != end && *p == '.') {
        const char* const fraction = ++p;
        p = addDigits(p, end, mantissa);
        exponent = -int(p - fraction);
        digits += p - fraction;
    }
    if (digits == 0 || digits > 19) return nullptr;
    // An 'e' without digits after it is no exponent but the start of a unit, as for from_chars.
    if (p != end && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        bool below = false;
        if (q != end && (*q == '+' || *q == '-')) below = *q++ == '-';
        const char* const power = q;
        int e = 0;
        while (q != end && isDigit(*q) && q - power < 4) e = e * 10 + (*q++ - '0');
        if (q != power) {
            if (q != end && isDigit(*q)) return nullptr;
            exponent += below ? -e : e;
            p = q;
        }
    }
    if (mantissa > (std::uint64_t(1) << 53) || exponent < -22 || exponent > 22) return nullptr;
    p = skipUnit(p, end);
    const double v = exponent < 0 ? double(mantissa) / kExactTens[std::size_t(-exponent)]
                                  : double(mantissa) * kExactTens[std::size_t(exponent)];
    value = negative ? -v : v;
    return p;
}

// A blank run after a token that ends in a label mark makes the token a label.
bool labelFollows(std::string_view line, std::size_t i) {
    while (i < line.size() && isBlank(line[i])) ++i;
    return i < line.size() && isLabelMark(line[i]);
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

bool parseNumber(std::string_view token, double& value) {
    const char* const tokenEnd = token.data() + token.size();
    double plain = 0;
    if (plainNumber(token.data(), tokenEnd, plain) == tokenEnd) {
        value = plain;
        return true;
    }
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
        // Most tokens of a board's line are a number up to the next separator.
        double value = 0;
        if (const char* at = plainNumber(line.data() + i, line.data() + n, value)) {
            const std::size_t after = std::size_t(at - line.data());
            if (after == n || (isSeparator(line[after]) && !labelFollows(line, after))) {
                put({}, ++position, value);
                i = after;
                continue;
            }
        }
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
