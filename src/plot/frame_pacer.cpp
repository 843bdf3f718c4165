#include "frame_pacer.h"

#include <algorithm>

namespace plot {

bool FramePacer::due(std::int64_t nowMs, bool busy) const {
    return !busy || m_costMs == 0 || nowMs - m_endMs >= m_costMs * kBusyShare;
}

void FramePacer::drawn(std::int64_t startMs, std::int64_t endMs) {
    m_costMs = std::max<std::int64_t>(0, endMs - startMs);
    m_endMs = endMs;
}

int FramePacer::tickMs() const {
    return int(std::max<std::int64_t>(kTickMs, m_costMs * kIdleShare));
}

}  // namespace plot
