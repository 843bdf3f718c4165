/*
 * Runs the per-control hover counts one tick at a time and reports those that reached zero with
 * the pointer unmoved.
 */
#include "hover_countdowns.h"

#include <algorithm>

namespace help {

HoverCountdowns::Due HoverCountdowns::tick(const ui::Clock& clock) {
    Due due;
    for (size_t k = 0; k < m_counts.size(); ++k) {
        int& count = m_counts[k];
        if (count == kTicks) m_positions[k] = clock.pointerPos();
        // A count at zero is idle; the step from 1 to 0 fires only if the pointer stands where it
        // stood at the count's first tick.
        if (count > 0 && --count == 0 && clock.pointerPos() == m_positions[k]) due.set(k);
    }
    return due;
}

bool HoverCountdowns::counting() const {
    return std::any_of(m_counts.begin(), m_counts.end(), [](int count) { return count > 0; });
}

}  // namespace help
