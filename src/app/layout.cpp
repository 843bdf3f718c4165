/*
 * Works out where each control that has a resize rule stands for a given client size.
 * layoutBaseFromTable keeps every row with a non-Fixed rule, together with its parent's designed
 * width. computeLayout takes the width change d and the height change dh against that base. It
 * then places entries in two passes: first those driven only by d and dh, then those that read
 * another control's bounds, so those reads see positions that have already moved.
 */
#include "layout.h"

#include <algorithm>

namespace app {
namespace {

using ui::HRule;
using ui::VRule;

// True when placing e reads another control's bounds; AlignRight reads its parent's. Such entries
// go in the second pass in table order, so an entry that reads another second-pass entry must come
// after it in the table.
bool refersToOthers(const LayoutBase::Entry& e) {
    switch (e.hrule) {
        case HRule::SameBoundsAs:
        case HRule::WidthOf:
        case HRule::LeftOf:
        case HRule::LeftOfToRightEdgeOf:
        case HRule::AlignRight:
            return true;
        default:
            return e.vrule == VRule::Above;
    }
}

// Where a control that is not part of the rules stands: at its designed place.
Bounds boundsOf(const std::map<std::string, Bounds>& placed, const LayoutBase& base, const std::string& name) {
    // Looks first at the bounds placed during this resize, then at the designed bounds of an entry
    // not yet placed; a name found in neither yields zero Bounds.
    if (auto it = placed.find(name); it != placed.end()) return it->second;
    for (const auto& e : base.entries)
        if (e.name == name) return e.designed;
    return {};
}

}  // namespace

LayoutBase layoutBaseFromTable(const std::vector<ui::ControlRow>& table, int clientWidth, int clientHeight) {
    LayoutBase base;
    base.clientWidth = clientWidth;
    base.clientHeight = clientHeight;
    // Searches the whole table, ruled rows or not, and takes the first row with that name, or 0 if
    // there is none.
    auto widthOf = [&](const std::string& name) {
        for (const auto& s : table)
            if (s.name == name) return s.width;
        return 0;
    };
    for (const ui::ControlRow& s : table) {
        // Rows that never move stay out of the base, so computeLayout returns no bounds for them.
        if (s.hrule == HRule::Fixed && s.vrule == VRule::Fixed) continue;
        base.entries.push_back({.name = s.name,
                                .designed = {s.left, s.top, s.width, s.height},
                                .hrule = s.hrule,
                                .vrule = s.vrule,
                                .ref = s.ref,
                                .ref2 = s.ref2,
                                .column = s.column,
                                .parentDesignedWidth = s.parent.empty() ? clientWidth : widthOf(s.parent),
                                .parent = s.parent});
    }
    return base;
}

std::map<std::string, Bounds> computeLayout(const LayoutBase& base, int clientWidth, int clientHeight) {
    const int d = clientWidth - base.clientWidth;
    const int dh = clientHeight - base.clientHeight;
    const int a = d / 7;  // C++ division truncates toward zero, as the grid rule wants

    std::map<std::string, Bounds> placed;
    auto place = [&](const LayoutBase::Entry& e) {
        Bounds b = e.designed;
        switch (e.hrule) {
            case HRule::Fixed:
                break;
            case HRule::LeftPlusD:
                b.left = e.designed.left + d;
                break;
            case HRule::WidthPlusD:
                b.width = e.designed.width + d;
                break;
            case HRule::MacroColumn:
                b.left = e.designed.left + (e.column - 1) * a;
                // With d = 70, a = 10: a column 3 entry moves right by 20 and widens by 10, and an
                // entry in column 6 or higher widens by 20. With d = -10, a = -1.
                b.width = e.designed.width + (e.column < 6 ? a : 2 * a);
                break;
            case HRule::SameBoundsAs: {
                const Bounds r = boundsOf(placed, base, e.ref);
                b.left = r.left;
                b.width = r.width;
                break;
            }
            case HRule::WidthOf:
                b.width = boundsOf(placed, base, e.ref).width;
                break;
            case HRule::LeftOf:
                b.left = boundsOf(placed, base, e.ref).left;
                break;
            case HRule::LeftOfToRightEdgeOf: {
                const Bounds r2 = boundsOf(placed, base, e.ref2);
                b.left = boundsOf(placed, base, e.ref).left;
                b.width = r2.left + r2.width;
                break;
            }
            case HRule::AlignRight: {
                // A parent without a rule of its own keeps its width.
                int parentWidth = e.parentDesignedWidth;
                if (e.parent.empty()) {
                    parentWidth = clientWidth;
                } else if (auto it = placed.find(e.parent); it != placed.end()) {
                    parentWidth = it->second.width;
                }
                // Shifts by the parent's growth, which keeps the right margin. With the window 70
                // wider, LogPanel widens from 937 to 1007 and PStats moves from 668 to 738.
                b.left = e.designed.left + (parentWidth - e.parentDesignedWidth);
                break;
            }
        }
        switch (e.vrule) {
            case VRule::Fixed:
                break;
            case VRule::StretchHeight:
                b.height = e.designed.height + dh;
                break;
            case VRule::FollowBottom:
                b.top = e.designed.top + dh;
                break;
            case VRule::Above:
                // The bottom edge meets ref's top: with ref's top at 552, a height of 45 gives a
                // top of 507.
                b.top = boundsOf(placed, base, e.ref).top - e.designed.height;
                break;
        }
        // Shrinking below the design can drive these negative, for example a height of 375 with dh
        // = -400.
        b.width = std::max(0, b.width);
        b.height = std::max(0, b.height);
        placed[e.name] = b;
    };

    for (const auto& e : base.entries)
        if (!refersToOthers(e)) place(e);
    for (const auto& e : base.entries)
        if (refersToOthers(e)) place(e);
    return placed;
}

}  // namespace app
