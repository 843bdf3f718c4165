/*
 * Finds each control named in the design table once, at construction. On each resize it sets every
 * control's geometry from the layout computed for the new client size.
 */
#include "window_layout.h"

#include "ui/window/widgets.h"

namespace app {

WindowLayout::WindowLayout(QWidget& root, const std::vector<ui::ControlRow>& table, int designClientWidth,
                           int designClientHeight)
    : m_base(layoutBaseFromTable(table, designClientWidth, designClientHeight)) {
    // m_widgets follows the order of m_base.entries, which apply relies on to pair widget and
    // entry by index.
    for (const auto& e : m_base.entries) m_widgets.push_back(&ui::child(root, e.name.c_str()));
}

void WindowLayout::apply(int clientWidth, int clientHeight) {
    const auto placed = computeLayout(m_base, clientWidth, clientHeight);
    for (size_t i = 0; i < m_widgets.size(); ++i) {
        const Bounds& b = placed.at(m_base.entries[i].name);
        m_widgets[i]->setGeometry(b.left, b.top, b.width, b.height);
    }
}

}  // namespace app
