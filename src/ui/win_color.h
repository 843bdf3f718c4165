#pragma once

#include <cstdint>

namespace ui {

// Colours are kept as the 32-bit values that the settings file stores: 0x00BBGGRR for a
// plain colour, 0xFF0000nn for system colour number nn.
using WinColor = std::uint32_t;

namespace colors {
constexpr WinColor clWindow = 0xFF000005;
constexpr WinColor clWindowText = 0xFF000008;
constexpr WinColor clInactiveBorder = 0xFF00000B;
constexpr WinColor clBtnFace = 0xFF00000F;
constexpr WinColor clInfoBk = 0xFF000018;
constexpr WinColor clMenuBar = 0xFF00001E;
constexpr WinColor clBlack = 0x00000000;
constexpr WinColor clWhite = 0x00FFFFFF;
constexpr WinColor clRed = 0x000000FF;
constexpr WinColor clLime = 0x0000FF00;
constexpr WinColor clBlue = 0x00FF0000;
constexpr WinColor clYellow = 0x0000FFFF;
constexpr WinColor clAqua = 0x00FFFF00;
}  // namespace colors

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// What a colour value looks like on this desktop. System colours have no meaning here,
// so each gets the value it has on a default Windows desktop, which the layout was drawn for.
Rgb toRgb(WinColor color);

}  // namespace ui
