#include "log_format.h"


#include "receive_rules.h"

namespace serial {

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

void appendDecimal(std::string& out, int value, int digits) {
    char buf[8];
    for (int i = digits - 1; i >= 0; --i) {
        buf[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(buf, static_cast<std::size_t>(digits));
}

void appendTimeStamp(std::string& out, const ui::LocalTime& t) {
    appendDecimal(out, t.hour, 2);
    out.push_back(':');
    appendDecimal(out, t.minute, 2);
    out.push_back(':');
    appendDecimal(out, t.second, 2);
    out.push_back(':');
    appendDecimal(out, t.msec, 3);
}

void appendAsciiPacketText(std::string& out, std::string_view packet) {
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
}

void appendHexPacketText(std::string& out, std::string_view packet) {
    for (char c : packet) {
        const auto b = static_cast<unsigned char>(c);
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
        out.push_back(' ');
    }
}

}  // namespace

std::string timeStamp(const ui::LocalTime& t) {
    std::string out;
    appendTimeStamp(out, t);
    return out;
}

std::string formatLogLine(Direction direction, std::string_view body, bool withTime, const ui::LocalTime& t) {
    std::string line;
    formatLogLineInto(line, direction, body, withTime, t);
    return line;
}

void formatLogLineInto(std::string& line, Direction direction, std::string_view body, bool withTime,
                       const ui::LocalTime& t) {
    line.clear();
    if (withTime) {
        line += " [ ";
        appendTimeStamp(line, t);
        line += direction == Direction::Sent ? " > ] " : " < ] ";
    }
    line.append(body);
}

bool passesFilter(std::string_view line, std::string_view filter) {
    return filter.empty() || line.find(filter) != std::string_view::npos;
}

std::string asciiPacketText(std::string_view packet) {
    std::string out;
    out.reserve(packet.size() + 8);
    appendAsciiPacketText(out, packet);
    return out;
}

std::string hexPacketText(std::string_view packet) {
    std::string out;
    out.reserve(packet.size() * 3);
    appendHexPacketText(out, packet);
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
    std::string text;
    if (!receivedBodyInto(text, packet, hex)) return std::nullopt;
    return text;
}

bool receivedBodyInto(std::string& body, std::string_view packet, bool hex) {
    body.clear();
    if (hex)
        appendHexPacketText(body, packet);
    else
        appendAsciiPacketText(body, packet);
    if (body.empty()) return false;
    if (hex || body.back() == '\n') body.pop_back();
    return true;
}

std::string windowText(std::string_view line) {
    std::string out;
    windowTextInto(out, line);
    return out;
}

void windowTextInto(std::string& out, std::string_view line) {
    out.clear();
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\r' && i + 1 < line.size() && line[i + 1] == '\n') {
            out.push_back('\n');
            ++i;
        } else if (c != '\r' && c != '\n') {
            out.push_back(c);
        }
    }
}

}  // namespace serial
