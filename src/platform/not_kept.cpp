#include "not_kept.h"

#include <algorithm>
#include <utility>

namespace platform {

void NotKept::note(LineControl control, bool kept, int asked) {
    // DTR or RTS left low is what a device without the line has anyway, and how the terminal
    // has always opened the port: nothing to tell.
    if ((control == LineControl::Dtr || control == LineControl::Rts) && asked == 0 && !kept) return;
    std::optional<int>& told = m_toldFor[static_cast<std::size_t>(control)];
    if (kept) {
        told.reset();
        return;
    }
    if (told == asked) return;
    told = asked;
    if (std::find(m_untaken.begin(), m_untaken.end(), control) == m_untaken.end())
        m_untaken.push_back(control);
}

std::vector<LineControl> NotKept::take() {
    return std::exchange(m_untaken, {});
}

}  // namespace platform
