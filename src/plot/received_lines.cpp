#include "received_lines.h"

#include <algorithm>
#include <cstring>

namespace plot {
namespace {

// Where the next CR and the next LF stand, each found by memchr and looked for again only
// once passed: a flood's text is read at the speed of memory rather than byte by byte.
class LineEnds {
public:
    explicit LineEnds(std::string_view text) : m_text(text), m_cr(find('\r', 0)), m_lf(find('\n', 0)) {}
    std::size_t next(std::size_t from) {
        if (m_cr < from) m_cr = find('\r', from);
        if (m_lf < from) m_lf = find('\n', from);
        return std::min(m_cr, m_lf);
    }

private:
    std::size_t find(char c, std::size_t from) const {
        if (from >= m_text.size()) return m_text.size();
        const void* at = std::memchr(m_text.data() + from, c, m_text.size() - from);
        return at == nullptr ? m_text.size() : std::size_t(static_cast<const char*>(at) - m_text.data());
    }
    std::string_view m_text;
    std::size_t m_cr;
    std::size_t m_lf;
};

}  // namespace

void ReceivedLines::take(std::string_view text, bool packetEndsLine, const LineSink& sink) {
    std::size_t start = 0;
    LineEnds ends(text);
    for (std::size_t i = ends.next(0); i < text.size(); i = ends.next(start)) {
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
