#include "log_format.h"

#include <cstdio>

#include "receive_rules.h"

namespace serial {

std::string timeStamp(const ui::LocalTime& t) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d:%03d", t.hour, t.minute, t.second, t.msec);
    return buf;
}

std::string formatLogLine(Direction direction, std::string_view body, bool withTime, const ui::LocalTime& t) {
    if (!withTime) return std::string(body);
    std::string line = " [ " + timeStamp(t) + (direction == Direction::Sent ? " > ] " : " < ] ");
    line.append(body);
    return line;
}

bool passesFilter(std::string_view line, std::string_view filter) {
    return filter.empty() || line.find(filter) != std::string_view::npos;
}

std::string asciiPacketText(std::string_view packet) {
    std::string out;
    out.reserve(packet.size() + 8);
    for (char c : packet) {
        switch (c) {
            case '\r':
                out += "\r\n";
                break;
            case '\n':
                break;
            case '\0':
                out += "<NULL>";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

std::string hexPacketText(std::string_view packet) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(packet.size() * 3);
    for (char c : packet) {
        const auto b = static_cast<unsigned char>(c);
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
        out.push_back(' ');
    }
    return out;
}

std::string closePacketText(std::string text, bool hex) {
    if (text.empty()) return text;
    if (hex || text.back() == '\n') text.pop_back();
    return text;
}

bool packetDue(std::size_t size, bool hex, bool timeoutExpired) {
    return size > 0 && (hex || timeoutExpired || size > kPacketCutSize);
}

std::optional<std::string> receivedBody(std::string_view packet, bool hex) {
    std::string text = hex ? hexPacketText(packet) : asciiPacketText(packet);
    if (text.empty()) return std::nullopt;
    return closePacketText(std::move(text), hex);
}

std::string windowText(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\r' && i + 1 < line.size() && line[i + 1] == '\n') {
            out.push_back('\n');
            ++i;
        } else if (c != '\r' && c != '\n') {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace serial
