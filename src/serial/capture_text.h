#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "line_capture.h"
#include "ui/clock.h"

namespace serial {

// A capture turned back into the log's lines, as the log file has them (each with its
// CR LF): the chunks of one direction one after the other make one line until the line has
// been idle longer than TimeRX, or the other direction has its turn. A received line is
// written as the log writes a packet; a sent one as a command's echo is, its control bytes
// and "$" as $XX (in HEX as received bytes are). Each line is stamped with the time of its
// first byte. A capture keeps no
// cut of a flood that came without a pause, so a packet that the receive path cut for its
// size is one line here.
class CaptureLogText {
public:
    struct Options {
        bool hex = false;
        bool withTime = false;
        std::int32_t timeRxMs = 0;
        // The local time of a moment in microseconds since 1970.
        std::function<ui::LocalTime(std::int64_t us)> localTime;
    };
    explicit CaptureLogText(Options options) : m_options(std::move(options)) {}

    // Appends to out the lines that the chunk ends.
    void add(const CaptureChunk& chunk, std::string& out);
    // Appends the line still being collected.
    void finish(std::string& out);

private:
    void flush(std::string& out);

    Options m_options;
    std::optional<Direction> m_direction;
    std::string m_bytes;
    std::int64_t m_firstUs = 0;
    std::int64_t m_lastUs = 0;
};

// The local time of the system's zone.
ui::LocalTime localTimeOfCapture(std::int64_t us);

}  // namespace serial
