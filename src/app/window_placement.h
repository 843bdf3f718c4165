#pragma once

#include "layout.h"

namespace app {

// How far a window's frame (its borders and title bar) reaches beyond its client area.
struct FrameMargins {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const FrameMargins&, const FrameMargins&) = default;
};

// Where a top-level window stands: the outer bounds of its frame, and its client area,
// which is what the window's own layout sees.
struct WindowPlacement {
    Bounds frame;
    Bounds client;
    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// The part of a screen's available area that a window can fill for certain. Qt gives the
// area and a frame's margins in device-independent pixels, each rounded to the nearest
// whole one: at a fractional scale the screen may end up to a pixel before the area says,
// and a frame reach a pixel further than its margins say, so two pixels at each edge are
// kept free.
Bounds safeArea(const Bounds& available, double scale);

// Where a window designed with a client area of designWidth x designHeight opens in the
// available area of a screen at the given scale (the screen without the desktop's panels;
// all in device-independent pixels). Where the designed size fits with its frame, it keeps
// it; otherwise each side that does not fit is cut to the screen's. Either way the frame is
// centred in the area, never above or left of it, so that the title bar can be reached.
WindowPlacement placeWindow(const Bounds& available, double scale, const FrameMargins& frame, int designWidth,
                            int designHeight);

// Whether r lies whole inside area.
bool liesWithin(const Bounds& r, const Bounds& area);

}  // namespace app
