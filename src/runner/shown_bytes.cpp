/*
 * Renders received bytes for a terminal or log. Printable ASCII passes through unchanged, and
 * other readable bytes go through the Windows-1251 table into UTF-8. Everything else becomes "$"
 * and two uppercase hex digits. quotedBytes wraps that in quotes, cuts it to maxBytes and names
 * the full size.
 */
#include "shown_bytes.h"

#include "ui/cp1251.h"

namespace runner {
namespace {

// '$' and '"' count as unreadable so they are escaped, and can't be mistaken for an escape or the
// closing quote.
bool readable(unsigned char b) {
    if (b < 0x20 || b == 0x7F) return false;
    // 0x98 has no letter; 0xA0 and 0xAD show as nothing.
    return b != '$' && b != '"' && b != 0x98 && b != 0xA0 && b != 0xAD;
}

// 2 байта, 5 байт, 21 байт, 22 байта.
const char* bytesWord(std::size_t n) {
    // The last digit 2 to 4 takes one form, except for 12 to 14: 22 gives tens 22 and last digit
    // 2, so "байта"; 12 gives "байт".
    const std::size_t tens = n % 100;
    return n % 10 >= 2 && n % 10 <= 4 && (tens < 12 || tens > 14) ? "байта" : "байт";
}

}  // namespace

std::string shownText(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() + 8);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80 && readable(b)) {
            out.push_back(c);
        } else if (readable(b)) {
            // A readable high byte is mapped through Windows-1251 and written as UTF-8.
            out += QString(ui::cp1251ToChar(b)).toStdString();
        } else {
            // For example, 0x0A becomes "$0A" and '$' itself becomes "$24".
            out += '$';
            out += kDigits[b >> 4];
            out += kDigits[b & 0x0F];
        }
    }
    return out;
}

std::string quotedBytes(std::string_view bytes, std::size_t maxBytes) {
    if (bytes.empty()) return "ничего";
    // With maxBytes 3, "ABCDE" shows as the first three bytes, an ellipsis and "(5 байт)".
    if (bytes.size() <= maxBytes) return '"' + shownText(bytes) + '"';
    return '"' + shownText(bytes.substr(0, maxBytes)) + "…\" (" + std::to_string(bytes.size()) + " " +
           bytesWord(bytes.size()) + ")";
}

}  // namespace runner
