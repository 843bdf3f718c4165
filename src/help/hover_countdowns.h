#pragma once

#include <array>
#include <bitset>

#include "help_texts.h"
#include "ui/clock.h"

namespace help {

// The delay before a control explains itself: one count of housekeeping ticks per control,
// restarted by every movement over it. When a count ends with the pointer exactly where it
// stood at the count's first tick, the control's help is due. Only the screen position
// counts, not the control under the pointer.
class HoverCountdowns {
public:
    static constexpr int kTicks = 100;
    using Due = std::bitset<kAllHelpedControls>;

    // Control k (0-based, in the order of the help tables) was moved over.
    void restart(int k) { m_counts[static_cast<size_t>(k)] = kTicks; }

    // One housekeeping tick: returns the controls whose help is due now. The pointer is
    // read only at the first and the last tick of a count.
    Due tick(const ui::Clock& clock);

    bool counting() const;
    int count(int k) const { return m_counts[static_cast<size_t>(k)]; }

private:
    std::array<int, kAllHelpedControls> m_counts{};
    std::array<ui::ScreenPoint, kAllHelpedControls> m_positions{};
};

}  // namespace help
