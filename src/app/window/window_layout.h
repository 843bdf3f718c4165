#pragma once

#include <QWidget>
#include <vector>

#include "app/layout.h"
#include "ui/control_row.h"

namespace app {

// Moves and stretches the controls of a window by its design table's rules.
class WindowLayout {
public:
    // The controls must stand at their designed bounds, as the table gives them.
    WindowLayout(QWidget& root, const std::vector<ui::ControlRow>& table, int designClientWidth,
                 int designClientHeight);

    void apply(int clientWidth, int clientHeight);

    const LayoutBase& base() const { return m_base; }

private:
    LayoutBase m_base;
    std::vector<QWidget*> m_widgets;  // in the order of m_base.entries
};

}  // namespace app
