#include "shown_bytes.h"

#include "ui/cp1251.h"

namespace runner {
namespace {

bool readable(unsigned char b) {
    if (b < 0x20 || b == 0x7F) return false;
    // 0x98 has no letter; 0xA0 and 0xAD show as nothing.
    return b != '$' && b != '"' && b != 0x98 && b != 0xA0 && b != 0xAD;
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
            out += QString(ui::cp1251ToChar(b)).toStdString();
        } else {
            out += '$';
            out += kDigits[b >> 4];
            out += kDigits[b & 0x0F];
        }
    }
    return out;
}

std::string quotedBytes(std::string_view bytes, std::size_t maxBytes) {
    if (bytes.empty()) return "nothing";
    if (bytes.size() <= maxBytes) return '"' + shownText(bytes) + '"';
    return '"' + shownText(bytes.substr(0, maxBytes)) + "…\" (" + std::to_string(bytes.size()) + " bytes)";
}

}  // namespace runner
