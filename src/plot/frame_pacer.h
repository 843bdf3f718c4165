#pragma once

#include <cstdint>

namespace plot {

// When the plot draws its next frame, on the caller's steady clock. A frame's drawing runs
// on the thread that reads the port: while the line floods, every frame is time the receive
// path loses, so frames then come so far apart that drawing takes about a fortieth of the
// thread; once the flood is over they come again as often as a tenth allows, so that a
// slow stream is watched live.
class FramePacer {
public:
    // The shortest time between frame ticks: about 30 frames a second.
    static constexpr int kTickMs = 33;
    // The thread's time per frame's time while the receive path is idle, and while it is busy.
    static constexpr int kIdleShare = 10;
    static constexpr int kBusyShare = 40;

    // busy: the port held more than the receive path had taken since the last tick.
    bool due(std::int64_t nowMs, bool busy) const;
    // A frame was drawn between these times.
    void drawn(std::int64_t startMs, std::int64_t endMs);
    // How far apart the ticks come, so that an idle stream's frames take a tenth at most.
    int tickMs() const;

private:
    std::int64_t m_costMs = 0;
    std::int64_t m_endMs = 0;
};

}  // namespace plot
