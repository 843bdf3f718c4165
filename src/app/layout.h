#pragma once

#include <map>
#include <string>
#include <vector>

#include "ui/control_row.h"

namespace app {

struct Bounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Bounds&, const Bounds&) = default;
};

// The designed place of every control that moves, and the size of the window they were
// designed for. Taken once, before anything has moved, and never updated: every resize
// starts again from these values, so no rounding accumulates.
struct LayoutBase {
    struct Entry {
        std::string name;
        Bounds designed;
        ui::HRule hrule = ui::HRule::Fixed;
        ui::VRule vrule = ui::VRule::Fixed;
        std::string ref;
        std::string ref2;
        int column = 0;
        int parentDesignedWidth = 0;  // for AlignRight
        std::string parent;
    };
    int clientWidth = 0;
    int clientHeight = 0;
    std::vector<Entry> entries;
};

// The layout base of a design table: every row with a rule, at its designed bounds.
LayoutBase layoutBaseFromTable(const std::vector<ui::ControlRow>& table, int clientWidth, int clientHeight);

// Where every moving control stands in a window whose client area is width x height.
// d is the change of width; one macro column grows by d / 7, truncated toward zero.
// Sizes that the rules would make negative are held at zero.
std::map<std::string, Bounds> computeLayout(const LayoutBase& base, int clientWidth, int clientHeight);

}  // namespace app
