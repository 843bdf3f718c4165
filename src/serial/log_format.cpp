#include "log_format.h"

#include <cstdio>

#include "receive_rules.h"

namespace serial {

std::string timeStamp(const ui::LocalTime& t) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d:%03d", t.hour, t.minute, t.second, t.msec);
    return buf;
}

void appendLogLinePrefix(std::string& out, Direction direction, bool withTime, const ui::LocalTime& t) {
    if (!withTime) return;
    out += " [ ";
    out += timeStamp(t);
    out += direction == Direction::Sent ? " > ] " : " < ] ";
}

std::string formatLogLine(Direction direction, std::string_view body, bool withTime, const ui::LocalTime& t) {
    std::string line;
    appendLogLinePrefix(line, direction, withTime, t);
    line.append(body);
    return line;
}

bool passesFilter(std::string_view line, std::string_view filter) {
    return filter.empty() || line.find(filter) != std::string_view::npos;
}

std::string asciiPacketText(std::string_view packet) {
    std::string out;
    out.reserve(packet.size() + 8);
    // Runs of ordinary characters go in whole; only the three that change stop the copy.
    std::size_t run = 0;
    for (std::size_t i = 0; i < packet.size(); ++i) {
        const char c = packet[i];
        if (c != '\r' && c != '\n' && c != '\0') continue;
        out.append(packet.data() + run, i - run);
        run = i + 1;
        if (c == '\r') out += "\r\n";
        if (c == '\0') out += "<NULL>";
    }
    out.append(packet.data() + run, packet.size() - run);
    return out;
}

std::string hexPacketText(std::string_view packet) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out(packet.size() * 3, ' ');
    char* to = out.data();
    for (char c : packet) {
        const auto b = static_cast<unsigned char>(c);
        to[0] = kDigits[b >> 4];
        to[1] = kDigits[b & 0x0F];
        to += 3;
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
    std::string scratch;
    bool first = true;
    forEachWindowLine(line, scratch, [&](std::string_view shown) {
        if (!first) out.push_back('\n');
        first = false;
        out.append(shown);
    });
    return out;
}

}  // namespace serial
