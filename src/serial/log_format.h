#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "output_mode.h"
#include "ui/clock.h"

namespace serial {

enum class Direction { Sent, Received };

// "hh:mm:ss:zzz", as log lines carry it.
std::string timeStamp(const ui::LocalTime& t);

// What comes before a log line's body: its time stamp and direction, when time is shown.
void appendLogLinePrefix(std::string& out, Direction direction, bool withTime, const ui::LocalTime& t);

// One log line, exactly as the window and the log file get it.
std::string formatLogLine(Direction direction, std::string_view body, bool withTime, const ui::LocalTime& t);
// The same line in place of what `line` held: a caller that makes a line per packet keeps
// one string and allocates nothing once it has grown.
void formatLogLineInto(std::string& line, Direction direction, std::string_view body, bool withTime,
                       const ui::LocalTime& t);

// A line passes when the filter is empty or occurs in it, time stamp and marker included.
bool passesFilter(std::string_view line, std::string_view filter);

// The body of a received packet, before its closing character is dropped. ASCII: CR
// becomes CR LF, LF is dropped, a zero byte reads "<NULL>". HEX: two digits and a blank
// per byte. Another line end makes its own end CR LF instead: LF alone drops CR, and Any
// makes each CR, LF or CR LF one CR LF.
std::string asciiPacketText(std::string_view packet, LineEnd end = LineEnd::Cr);
std::string hexPacketText(std::string_view packet);

// The last step of making a received body: the closing character goes. In HEX mode that
// is the blank after the last byte, in ASCII mode the LF of the break that a final CR made.
// An ASCII packet that does not end in CR keeps its last character, which is data.
std::string closePacketText(std::string text, bool hex);

// Whether the poll's cut of a packet of `size` bytes makes a log line now: an ASCII packet
// waits for its time-out unless it has grown past kPacketCutSize; a HEX packet goes at any cut.
bool packetDue(std::size_t size, bool hex, bool timeoutExpired);

// The body of a received packet's log line, made by the three steps above; nothing when the
// packet shows as nothing at all (ASCII line feeds only), which is then no answer either.
std::optional<std::string> receivedBody(std::string_view packet, bool hex, LineEnd end = LineEnd::Cr);
// The same body in place of what `body` held; false, and `body` empty, when it shows as
// nothing.
bool receivedBodyInto(std::string& body, std::string_view packet, bool hex, LineEnd end = LineEnd::Cr);

// A log line as the window shows it, display lines joined by LF: only a CR LF pair breaks
// the line, as in the log file; a lone CR or LF (a closing CR, a tail of $0A) shows as
// nothing, so it neither leaves an empty line nor counts as one.
std::string windowText(std::string_view line);
// The same text in place of what `shown` held.
void windowTextInto(std::string& shown, std::string_view line);

// The same display lines one by one, each a view of the line where it holds no lone CR or
// LF inside (a closing one is left off), else of scratch: the window's lines of a flood cost
// no copy of the text.
template <class OnLine>
void forEachWindowLine(std::string_view line, std::string& scratch, OnLine onLine) {
    std::size_t from = 0;
    std::size_t loose = std::string_view::npos;  // the piece's first CR or LF that is no pair
    auto piece = [&](std::size_t to) {
        while (to > from && (line[to - 1] == '\r' || line[to - 1] == '\n')) --to;
        if (loose >= to) {
            onLine(line.substr(from, to - from));
            return;
        }
        scratch.assign(line.data() + from, loose - from);
        for (std::size_t i = loose; i < to; ++i)
            if (line[i] != '\r' && line[i] != '\n') scratch.push_back(line[i]);
        onLine(std::string_view(scratch));
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c != '\r' && c != '\n') continue;
        if (c == '\r' && i + 1 < line.size() && line[i + 1] == '\n') {
            piece(i);
            from = ++i + 1;
            loose = std::string_view::npos;
        } else if (loose == std::string_view::npos) {
            loose = i;
        }
    }
    piece(line.size());
}

}  // namespace serial
