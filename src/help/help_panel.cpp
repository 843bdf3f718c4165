/*
 * Writes a twelve-line help text onto the panel's labels, label k from text line k, or blanks them
 * all.
 */
#include "help_panel.h"

namespace help {

void HelpPanel::ClearHelp() {
    for (QLabel* l : m_lines) l->clear();
}

void HelpPanel::show(const HelpText& text) {
    for (size_t k = 0; k < m_lines.size(); ++k) {
        m_lines[k]->setText(QString::fromUtf8(text[k].data(), static_cast<qsizetype>(text[k].size())));
    }
}

}  // namespace help
