/*
 * Maps a position in the six-step color cycle to its background and text colors, and moves the log
 * font size one step, stopping at 2 and at 100.
 */
#include "appearance_rules.h"

#include <array>
#include <cstddef>

namespace app {

ColorScheme colorScheme(int position) {
    namespace c = ui::colors;
    static constexpr std::array<ColorScheme, kColorSchemeCount> kSchemes = {{
        {c::clInactiveBorder, c::clWindowText},
        {c::clMenuBar, c::clWindowText},
        {c::clAqua, c::clWindowText},
        {c::clBlack, c::clLime},
        {c::clRed, c::clBlue},
        {c::clWindow, c::clWindowText},
    }};
    // A position outside 0..5 makes at() throw std::out_of_range instead of reading past the
    // table.
    return kSchemes.at(static_cast<std::size_t>(position));
}

int stepLogFontSize(int size, bool up) {
    if (up && size < kMaxLogFontSize) return size + 1;
    if (!up && size > kMinLogFontSize) return size - 1;
    return size;
}

}  // namespace app
