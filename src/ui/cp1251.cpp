/*
 * Converts between Windows-1251 bytes and Qt text. Bytes below 0x80 map to themselves, 0xC0 to
 * 0xFF are computed as a run starting at U+0410, and 0x80 to 0xBF are looked up in a 64-entry
 * table. The reverse map is built once by running every high byte through the forward conversion,
 * so the two directions always agree.
 */
#include "cp1251.h"

#include <array>
#include <unordered_map>

namespace ui {
namespace {

// Unicode code points of the bytes 0x80 to 0xBF; 0xC0 to 0xFF are the contiguous А..я.
constexpr std::array<char16_t, 64> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

class ReverseTable {
public:
    ReverseTable() {
        for (int b = 0x80; b <= 0xFF; ++b) m_map.emplace(cp1251ToChar(static_cast<unsigned char>(b)).unicode(), b);
    }
    char find(char16_t c) const {
        if (c < 0x80) return static_cast<char>(c);
        auto it = m_map.find(c);
        // A character with no Windows-1251 byte becomes '?', so the output has exactly one byte
        // per UTF-16 unit of input.
        return it == m_map.end() ? '?' : static_cast<char>(it->second);
    }

private:
    std::unordered_map<char16_t, int> m_map;
};

}  // namespace

QChar cp1251ToChar(unsigned char byte) {
    if (byte < 0x80) return QChar(byte);
    // For example, 0xC1 gives 0x0410 + 1 = U+0411.
    if (byte >= 0xC0) return QChar(static_cast<char16_t>(0x0410 + (byte - 0xC0)));
    return QChar(kHighHalf[byte - 0x80]);
}

QString fromCp1251(std::string_view bytes) {
    // Leaving the string uninitialized is enough because the loop writes every slot, one character
    // per byte.
    QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* dst = out.data();
    for (unsigned char b : bytes) *dst++ = cp1251ToChar(b);
    return out;
}

std::string toCp1251(const QString& text) {
    // Built on the first call and shared by every later call.
    static const ReverseTable table;
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (QChar c : text) out.push_back(table.find(c.unicode()));
    return out;
}

}  // namespace ui
