#pragma once

#include "ui/win_color.h"

namespace app {

struct ColorScheme {
    ui::WinColor background;
    ui::WinColor text;
    friend bool operator==(const ColorScheme&, const ColorScheme&) = default;
};

constexpr int kColorSchemeCount = 6;

// The scheme that a click on Colors applies when the cycle stands at position p (0..5).
ColorScheme colorScheme(int position);
constexpr int nextColorPosition(int position) { return (position + 1) % kColorSchemeCount; }

constexpr int kMinLogFontSize = 2;
constexpr int kMaxLogFontSize = 100;
constexpr int kDesignLogFontSize = 8;

// One step of the log's font size; the arrows never leave 2..100.
int stepLogFontSize(int size, bool up);

}  // namespace app
