/*
 * Times the next frame from when the last one began and how long it took.
 */
#include "frame_pacer.h"

#include <algorithm>

namespace plot {

bool FramePacer::due(std::int64_t nowMs, bool portHeldMore, std::size_t bytes) const {
    const bool busy = portHeldMore || bytes >= kFloodBytes;
    return nowMs - m_startMs >= m_costMs * (busy ? kBusyShare : kIdleShare);
}

void FramePacer::drawn(std::int64_t startMs, std::int64_t endMs) {
    m_startMs = startMs;
    // A clock stepping back yields zero cost, not a negative one.
    m_costMs = std::max<std::int64_t>(0, endMs - startMs);
}

}  // namespace plot
