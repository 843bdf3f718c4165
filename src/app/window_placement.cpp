/*
 * Works out where a top-level window opens by fitting each axis on its own. The client length is
 * cut to what the safe area leaves after the frame, and the frame is centred in the whole
 * available area.
 */
#include "window_placement.h"

#include <algorithm>
#include <cmath>

namespace app {
namespace {

// Device-independent pixels kept free at each edge at a fractional scale.
constexpr int kRoundingSlack = 2;

// One axis: the frame's start and length, and the client's length.
struct Span {
    int start = 0;
    int outer = 0;
    int inner = 0;
};

// For example, an area at 0 of length 1000, safe length 996, frame 8+8 and designed 1200 gives
// inner min(1200, 980) = 980, outer 996, and start 0 + (1000-996)/2 = 2. The max(0, …) keeps a
// frame longer than the area from starting before it.
Span fitSpan(int areaStart, int areaLength, int safeLength, int frameBefore, int frameAfter, int designed) {
    const int frame = frameBefore + frameAfter;
    const int inner = std::max(0, std::min(designed, safeLength - frame));
    const int outer = inner + frame;
    return {areaStart + std::max(0, (areaLength - outer) / 2), outer, inner};
}

}  // namespace

Bounds safeArea(const Bounds& available, double scale) {
    // A whole scale such as 1 or 2 rounds nothing, so the area is used as given.
    if (scale == std::floor(scale)) return available;
    return {available.left + kRoundingSlack, available.top + kRoundingSlack,
            std::max(0, available.width - 2 * kRoundingSlack),
            std::max(0, available.height - 2 * kRoundingSlack)};
}

WindowPlacement placeWindow(const Bounds& available, double scale, const FrameMargins& frame, int designWidth,
                            int designHeight) {
    const Bounds safe = safeArea(available, scale);
    const Span h = fitSpan(available.left, available.width, safe.width, frame.left, frame.right, designWidth);
    const Span v =
        fitSpan(available.top, available.height, safe.height, frame.top, frame.bottom, designHeight);
    return {.frame = {h.start, v.start, h.outer, v.outer},
            .client = {h.start + frame.left, v.start + frame.top, h.inner, v.inner}};
}

bool liesWithin(const Bounds& r, const Bounds& area) {
    return r.left >= area.left && r.top >= area.top && r.left + r.width <= area.left + area.width &&
           r.top + r.height <= area.top + area.height;
}

}  // namespace app
