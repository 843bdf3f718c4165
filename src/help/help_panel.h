#pragma once

#include <QLabel>
#include <array>

#include "help_texts.h"

namespace help {

// The twelve lines beside the macro buttons that explain what lies under the pointer.
class HelpPanel {
public:
    explicit HelpPanel(const std::array<QLabel*, kHelpLineCount>& lines) : m_lines(lines) {}

    void ClearHelp();
    void show(const HelpText& text);
    void OutHelpHelp() { show(kIntroHelp); }

    QLabel& line(int k) const { return *m_lines.at(static_cast<size_t>(k - 1)); }

private:
    std::array<QLabel*, kHelpLineCount> m_lines;
};

}  // namespace help
