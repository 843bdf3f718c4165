#pragma once

#include <optional>
#include <string>
#include <vector>

#include "win_color.h"

namespace ui {

// One row of a window's design table: what the control is, where it stands, what it says
// and how it moves when the window is resized. Windows are built from these tables, and
// the resize rules read the same rows, so the two can never disagree.

enum class Kind { Panel, Button, Edit, Memo, LineView, ListBox, ComboBox, CheckBox, RadioButton, Label, StaticText, UpDown, Picture };

enum class Border { None, Sunken, Raised };

enum class TextAlign { Left, Center };

// How a control follows a change d of the window's width.
enum class HRule {
    Fixed,
    LeftPlusD,            // left = designed left + d
    WidthPlusD,           // width = designed width + d
    MacroColumn,          // one column of the macro grid (see `column`)
    SameBoundsAs,         // left and width of `ref`
    WidthOf,              // width of `ref`
    LeftOf,               // left of `ref`
    LeftOfToRightEdgeOf,  // left of `ref`, width = right edge of `ref2`
    AlignRight,           // stays against its parent's right edge
};

// How a control follows a change of the window's height.
enum class VRule {
    Fixed,
    StretchHeight,  // top stays, the bottom keeps its distance to the window's bottom
    FollowBottom,   // keeps its distance to the window's bottom
    Above,          // stands directly on top of `ref`
};

struct FontStyle {
    int pixelSize = 0;  // 0: the window's own size
    bool bold = false;
    std::string family{};  // empty: the window's own family
};

struct ControlRow {
    std::string name{};
    Kind kind = Kind::Label;
    std::string parent{};  // empty: the window itself
    int left = 0;
    int top = 0;
    int width = 0;  // 0 with a label: sized to its caption
    int height = 0;
    std::string caption{};  // UTF-8
    std::string hint{};
    // What a screen reader calls the control, where its caption does not say (UTF-8).
    std::string accessibleName{};
    bool showHint = true;
    FontStyle font{};
    bool visible = true;
    bool enabled = true;
    bool checked = false;
    bool readOnly = false;
    int maxLength = 0;  // 0: no limit
    Border border = Border::None;
    TextAlign align = TextAlign::Left;
    std::optional<WinColor> background{};
    std::optional<WinColor> textColor{};
    std::vector<std::string> items{};
    int itemIndex = -1;
    HRule hrule = HRule::Fixed;
    std::string ref{};
    std::string ref2{};
    int column = 0;
    VRule vrule = VRule::Fixed;
};

}  // namespace ui
