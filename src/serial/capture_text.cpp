#include "capture_text.h"

#include <ctime>

#include "log_format.h"

namespace serial {

void CaptureLogText::add(const CaptureChunk& chunk, std::string& out) {
    // Idle for longer than TimeRX: the packet was cut at the next millisecond after it.
    const bool idle = (chunk.timeUs - m_lastUs) / 1000 > m_options.timeRxMs;
    const bool sameLine = m_direction == chunk.direction && !idle;
    if (!sameLine) {
        flush(out);
        m_direction = chunk.direction;
        m_firstUs = chunk.timeUs;
    }
    m_bytes += chunk.bytes;
    m_lastUs = chunk.timeUs;
}

void CaptureLogText::finish(std::string& out) {
    flush(out);
}

namespace {

// A command's echo in the log is the command as typed, its control characters written as
// the command line takes them: "$0D" for CR, "$24" for a "$" itself.
std::string sentBody(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && c != '$') {
            text.push_back(c);
        } else {
            text.push_back('$');
            text.push_back(kDigits[b >> 4]);
            text.push_back(kDigits[b & 0xf]);
        }
    }
    return text;
}

}  // namespace

void CaptureLogText::flush(std::string& out) {
    if (!m_direction) return;
    const bool echo = *m_direction == Direction::Sent && !m_options.hex;
    const std::optional<std::string> body =
        echo ? std::optional<std::string>(sentBody(m_bytes)) : receivedBody(m_bytes, m_options.hex);
    if (body) {
        const ui::LocalTime t = m_options.withTime ? m_options.localTime(m_firstUs) : ui::LocalTime{};
        out += formatLogLine(*m_direction, *body, m_options.withTime, t);
        out += "\r\n";
    }
    m_bytes.clear();
    m_direction.reset();
}

ui::LocalTime localTimeOfCapture(std::int64_t us) {
    const std::time_t seconds = static_cast<std::time_t>(us / 1000000);
    std::tm tm{};
    ::localtime_r(&seconds, &tm);
    return {.year = tm.tm_year + 1900,
            .month = tm.tm_mon + 1,
            .day = tm.tm_mday,
            .dayOfWeek = tm.tm_wday == 0 ? 7 : tm.tm_wday,
            .hour = tm.tm_hour,
            .minute = tm.tm_min,
            .second = tm.tm_sec,
            .msec = static_cast<int>(us / 1000 % 1000)};
}

}  // namespace serial
