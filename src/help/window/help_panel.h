#pragma once

#include <QLabel>
#include <QString>
#include <array>

#include "help/help_texts.h"

namespace help {

// The twelve lines beside the macro buttons that explain what lies under the pointer. A
// line is written only when its text changes, so that moving the pointer about does not
// redraw the panel.
class HelpPanel {
public:
    explicit HelpPanel(const std::array<QLabel*, kHelpLineCount>& lines) : m_lines(lines) {}

    void ClearHelp();
    void show(const HelpText& text);
    void OutHelpHelp() { show(kIntroHelp); }
    // Line k (1..12) := text.
    void setLine(int k, const QString& text);

    QLabel& line(int k) const { return *m_lines.at(static_cast<size_t>(k - 1)); }

private:
    std::array<QLabel*, kHelpLineCount> m_lines;
};

}  // namespace help
