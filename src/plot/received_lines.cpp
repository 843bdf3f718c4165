#include "received_lines.h"

namespace plot {

void ReceivedLines::take(std::string_view text, bool packetEndsLine, const LineSink& sink) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        if (m_partial.empty()) {
            if (i > start) sink(text.substr(start, i - start));
        } else {
            m_partial.append(text.substr(start, i - start));
            sink(m_partial);
            m_partial.clear();
        }
        start = i + 1;
    }
    const std::string_view rest = text.substr(start);
    if (packetEndsLine) {
        if (m_partial.empty()) {
            if (!rest.empty()) sink(rest);
        } else {
            m_partial.append(rest);
            sink(m_partial);
            m_partial.clear();
        }
        return;
    }
    m_partial.append(rest);
    if (m_partial.size() > kMaxLine) {
        sink(m_partial);
        m_partial.clear();
    }
}

}  // namespace plot
