#pragma once

#include <cstddef>
#include <cstdint>

namespace plot {

// When the plot draws its next frame, on the caller's steady clock. A frame's drawing runs
// on the thread that reads the port: a frame comes no sooner than ten times its drawing's
// time after the last one began, so that drawing takes a tenth of the thread at most; while
// the port floods, forty times, so that the receive path hardly feels it. A flood's end is
// seen at the next tick, which draws as soon as the tenth allows: a slow stream stays live.
class FramePacer {
public:
    // The ticks that read what came and may draw: about 30 a second.
    static constexpr int kTickMs = 33;
    // The time from one frame's start to the next one's, per the frame's drawing time.
    static constexpr int kIdleShare = 10;
    static constexpr int kBusyShare = 40;
    // Bytes in one tick that no UART delivers (2 MB/s): the port floods even when every poll
    // takes all it holds, as HEX-mode polls do.
    static constexpr std::size_t kFloodBytes = 64 * 1024;

    // portHeldMore: a packet since the last tick was cut while the port held more;
    // bytes: what came since the last tick.
    bool due(std::int64_t nowMs, bool portHeldMore, std::size_t bytes) const;
    // A frame was drawn between these times.
    void drawn(std::int64_t startMs, std::int64_t endMs);

private:
    std::int64_t m_startMs = 0;
    std::int64_t m_costMs = 0;
};

}  // namespace plot
