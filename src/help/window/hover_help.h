#pragma once

#include <QObject>
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <unordered_map>

#include "help_panel.h"
#include "help/hover_countdowns.h"
#include "ui/clock.h"

namespace help {

constexpr int kMacroCount = 48;

// Fills the help panel from what the pointer moves over: a control of the help table
// explains itself once the pointer has rested for a second; a macro button (or its edit
// line in the editor) shows the macro's own help lines at once; the log, the bare panels and
// a few buttons empty the panel; every other control leaves it as it is.
class HoverHelp final : public QObject {
    Q_OBJECT
public:
    // The controls are looked up in the window by name; the macro buttons and edit lines
    // come in macro order.
    HoverHelp(QWidget& window, const std::array<QWidget*, kMacroCount>& macroButtons,
              const std::array<QWidget*, kMacroCount>& macroEdits, HelpPanel& panel, const ui::Clock& clock);

    void ClearHelp() { m_panel.ClearHelp(); }
    void OutHelpHelp() { m_panel.OutHelpHelp(); }
    // The text of control k (0-based) of the help tables, unless the control cannot be seen:
    // hidden, or behind a modal dialog whose own lines the panel may be carrying.
    void OutHelp(int k);
    // Macro n (1..48) of the list on the panel: the pointer over its button, over its edit
    // line, or the edit line taking the focus.
    void ButtonCmdHelp(int n) { showMacroHelp(n); }
    void EditCmdHelp(int n) { showMacroHelp(n); }
    void ShowHelpAsFocus(int n) { showMacroHelp(n); }

    // The housekeeping tick's part: counts down and shows the help that is due.
    void countDown();
    // Whether some count is still running, so that the housekeeping must keep ticking.
    bool counting() const { return m_countdowns.counting(); }
    const HoverCountdowns& countdowns() const { return m_countdowns; }

    // Help line j (1..12) of macro n of the list on the panel, in Windows-1251.
    std::function<std::string(int n, int j)> macroHelpLine;
    // A count has started.
    std::function<void()> countStarted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Role { Helped, Emptying, MacroButton, MacroEdit };
    struct Target {
        Role role;
        int index;  // 0-based in the help table; 1-based for a macro
    };

    void watch(QWidget& control, Role role, int index);
    void moved(const Target& target);
    void showMacroHelp(int n);

    HelpPanel& m_panel;
    const ui::Clock& m_clock;
    HoverCountdowns m_countdowns;
    std::array<QWidget*, kAllHelpedControls> m_helped{};
    std::unordered_map<const QObject*, Target> m_targets;
};

}  // namespace help
