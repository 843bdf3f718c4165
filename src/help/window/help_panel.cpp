/*
 * Writes help texts onto the panel's twelve labels, touching a label only when its text differs,
 * so unchanged lines are not redrawn.
 */
#include "help_panel.h"

namespace help {

void HelpPanel::ClearHelp() {
    for (QLabel* l : m_lines)
        if (!l->text().isEmpty()) l->clear();
}

void HelpPanel::show(const HelpText& text) {
    // k runs 1..12 because setLine and line take 1-based line numbers.
    for (int k = 1; k <= kHelpLineCount; ++k) {
        const std::string_view line = text[static_cast<size_t>(k - 1)];
        setLine(k, QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
    }
}

void HelpPanel::setLine(int k, const QString& text) {
    QLabel& l = line(k);
    if (l.text() != text) l.setText(text);
}

}  // namespace help
