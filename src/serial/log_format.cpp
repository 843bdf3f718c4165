/*
 * Turns received packets and sent commands into log line text and window text. A line is an
 * optional time-and-direction prefix followed by a body. A received body is made by the ASCII or
 * HEX appender and then loses its closing character. The Into variants overwrite a caller's
 * string, so repeated calls reuse its storage.
 */
#include "log_format.h"

#include "receive_rules.h"

namespace serial {

namespace {

// Writes exactly `digits` characters from the lowest digit up, so higher digits are dropped. For
// example, 7 with 3 digits gives "007", and 1234 with 3 digits gives "234". `digits` must not
// exceed 8, and `value` must not be negative.
void appendDecimal(std::string& out, int value, int digits) {
    char text[8];
    for (int k = digits - 1; k >= 0; --k) {
        text[k] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(text, static_cast<std::size_t>(digits));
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

// CR or LF characters that do not end a line are dropped, because the run restarts past them. For
// "a\r\nb": with Cr, the CR becomes CR LF and the LF goes; with Lf, the CR goes and the LF becomes
// CR LF; with Any, the CR becomes CR LF and the paired LF goes. Each case gives "a\r\nb".
void appendAsciiPacketText(std::string& out, std::string_view packet, LineEnd end) {
    // Runs of ordinary characters go in whole; only the three that change stop the copy.
    std::size_t run = 0;
    for (std::size_t i = 0; i < packet.size(); ++i) {
        const char c = packet[i];
        if (c != '\r' && c != '\n' && c != '\0') continue;
        out.append(packet.data() + run, i - run);
        run = i + 1;
        if (c == '\0') {
            out += "<NULL>";
            continue;
        }
        const bool ends = end == LineEnd::Any ? !(c == '\n' && i > 0 && packet[i - 1] == '\r')
                                              : c == (end == LineEnd::Cr ? '\r' : '\n');
        if (ends) out += "\r\n";
    }
    // Copies the ordinary characters after the last special one.
    out.append(packet.data() + run, packet.size() - run);
}

void appendHexPacketText(std::string& out, std::string_view packet) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const std::size_t at = out.size();
    // The blanks filled in here stay as every third character. For example, "A\x01" gives "41 01
    // ".
    out.resize(at + packet.size() * 3, ' ');
    char* to = out.data() + at;
    for (char c : packet) {
        const auto b = static_cast<unsigned char>(c);
        to[0] = kDigits[b >> 4];
        to[1] = kDigits[b & 0x0F];
        to += 3;
    }
}

}  // namespace

std::string timeStamp(const ui::LocalTime& t) {
    std::string text;
    appendTimeStamp(text, t);
    return text;
}

void appendLogLinePrefix(std::string& out, Direction direction, bool withTime, const ui::LocalTime& t) {
    if (!withTime) return;
    out += " [ ";
    appendTimeStamp(out, t);
    out += direction == Direction::Sent ? " > ] " : " < ] ";
}

std::string formatLogLine(Direction direction, std::string_view body, bool withTime, const ui::LocalTime& t) {
    std::string line;
    formatLogLineInto(line, direction, body, withTime, t);
    return line;
}

void formatLogLineInto(std::string& line, Direction direction, std::string_view body, bool withTime,
                       const ui::LocalTime& t) {
    line.clear();
    appendLogLinePrefix(line, direction, withTime, t);
    line.append(body);
}

bool passesFilter(std::string_view line, std::string_view filter) {
    return filter.empty() || line.find(filter) != std::string_view::npos;
}

std::string asciiPacketText(std::string_view packet, LineEnd end) {
    std::string out;
    out.reserve(packet.size() + 8);
    appendAsciiPacketText(out, packet, end);
    return out;
}

std::string hexPacketText(std::string_view packet) {
    std::string out;
    appendHexPacketText(out, packet);
    return out;
}

std::string closePacketText(std::string text, bool hex) {
    if (text.empty()) return text;
    // In HEX mode the last character is always the trailing blank. In ASCII mode only a final LF
    // is dropped.
    if (hex || text.back() == '\n') text.pop_back();
    return text;
}

bool packetDue(std::size_t size, bool hex, bool timeoutExpired) {
    // For example, a 5-byte ASCII packet before its time-out is not due, while a 5-byte HEX packet
    // is due at any cut.
    return size > 0 && (hex || timeoutExpired || size > kPacketCutSize);
}

std::optional<std::string> receivedBody(std::string_view packet, bool hex, LineEnd end) {
    std::string body;
    if (!receivedBodyInto(body, packet, hex, end)) return std::nullopt;
    return body;
}

bool receivedBodyInto(std::string& body, std::string_view packet, bool hex, LineEnd end) {
    body.clear();
    if (hex)
        appendHexPacketText(body, packet);
    else
        appendAsciiPacketText(body, packet, end);
    // For example, the ASCII packet "\n\n" with LineEnd::Cr drops both bytes, so it is empty and
    // no body is made.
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
    std::string scratch;
    bool first = true;
    forEachWindowLine(line, scratch, [&](std::string_view shown) {
        // Display lines are joined by LF, with none after the last.
        if (!first) out.push_back('\n');
        first = false;
        out.append(shown);
    });
}

}  // namespace serial
