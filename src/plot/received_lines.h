#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace plot {

// Cuts received text into the lines whose numbers are plotted. A line ends at CR or LF, or
// with its packet when the log ends it there too: an ASCII packet that the device had
// finished. A packet cut while more bytes waited, and any HEX-mode packet (cut at every
// poll), leaves its unfinished line to be continued by the next one.
class ReceivedLines {
public:
    using LineSink = std::function<void(std::string_view line)>;

    // An unfinished line longer than this is no line a board prints for plotting: it is
    // taken as it is, so that a stream without line ends cannot grow it for ever.
    static constexpr std::size_t kMaxLine = 4096;

    void take(std::string_view text, bool packetEndsLine, const LineSink& sink);
    // What came last starts no line together with what comes next.
    void clear() { m_partial.clear(); }

private:
    std::string m_partial;
};

}  // namespace plot
