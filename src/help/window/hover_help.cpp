#include "hover_help.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>

#include "ui/cp1251.h"
#include "ui/window/widgets.h"

namespace help {
namespace {

// Moving over these empties the panel: the log and the frozen copy over it, the bare
// background of the three panels, and the buttons that have no help of their own.
constexpr std::array kEmptyingControls = {
    "MainWindow",     "SecondWindow", "Panel1",  "MainPanel", "LogPanel", "ButtonSend", "SendStart",
    "ButtonReadFile", "EditAllCmd",   "DelList", "ListDec",   "ListInc",  "LinePanel"};

}  // namespace

HoverHelp::HoverHelp(QWidget& window, const std::array<QWidget*, kMacroCount>& macroButtons,
                     const std::array<QWidget*, kMacroCount>& macroEdits, HelpPanel& panel,
                     const ui::Clock& clock)
    : m_panel(panel), m_clock(clock) {
    for (int k = 0; k < kAllHelpedControls; ++k) {
        m_helped[static_cast<size_t>(k)] = &ui::child(window, helpOf(k).control);
        watch(*m_helped[static_cast<size_t>(k)], Role::Helped, k);
    }
    for (const char* name : kEmptyingControls) watch(ui::child(window, name), Role::Emptying, 0);
    for (int n = 1; n <= kMacroCount; ++n) {
        watch(*macroButtons[static_cast<size_t>(n - 1)], Role::MacroButton, n);
        watch(*macroEdits[static_cast<size_t>(n - 1)], Role::MacroEdit, n);
    }
}

// A scrolled view gets the pointer's moves on its viewport. Without tracking, a control
// hears of moves only while a mouse button is held.
void HoverHelp::watch(QWidget& control, Role role, int index) {
    QWidget* target = &control;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(&control)) target = area->viewport();
    target->setMouseTracking(true);
    target->installEventFilter(this);
    m_targets.emplace(target, Target{role, index});
}

bool HoverHelp::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::FocusIn) return false;
    const auto it = m_targets.find(watched);
    if (it == m_targets.end()) return false;
    const Target& target = it->second;
    if (type == QEvent::FocusIn) {
        // The focus coming back with the window (after the macro editor dialog, say) is not
        // the user moving to the line; the panel may be carrying what the dialog typed.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        const bool returning = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
        if (target.role == Role::MacroEdit && !returning) ShowHelpAsFocus(target.index);
        return false;
    }
    // A child that does not want a move passes it up to its parent; that is a move over
    // the child, not over the parent's bare background.
    const auto& widget = static_cast<const QWidget&>(*watched);
    if (widget.childAt(static_cast<QMouseEvent*>(event)->position().toPoint()) != nullptr) return false;
    moved(target);
    return false;
}

void HoverHelp::moved(const Target& target) {
    switch (target.role) {
        case Role::Helped:
            ClearHelp();
            m_countdowns.restart(target.index);
            if (countStarted) countStarted();
            break;
        case Role::Emptying:
            ClearHelp();
            break;
        case Role::MacroButton:
            ButtonCmdHelp(target.index);
            break;
        case Role::MacroEdit:
            EditCmdHelp(target.index);
            break;
    }
}

void HoverHelp::OutHelp(int k) {
    const QWidget& control = *m_helped[static_cast<size_t>(k)];
    const QWidget* modal = QApplication::activeModalWidget();
    if (!control.isVisible() || (modal != nullptr && modal != control.window())) return;
    m_panel.show(helpOf(k).text);
}

void HoverHelp::countDown() {
    const HoverCountdowns::Due due = m_countdowns.tick(m_clock);
    if (due.none()) return;
    for (int k = 0; k < kAllHelpedControls; ++k)
        if (due.test(static_cast<size_t>(k))) OutHelp(k);
}

void HoverHelp::showMacroHelp(int n) {
    if (!macroHelpLine) return;
    for (int j = 1; j <= kHelpLineCount; ++j) m_panel.setLine(j, ui::fromCp1251(macroHelpLine(n, j)));
}

}  // namespace help
