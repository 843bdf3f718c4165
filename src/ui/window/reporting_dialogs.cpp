/*
 * Forwards each dialog call to the wrapped dialogs until setUnattended is called. From then on,
 * messages go to the report function, modal dialogs and file choosers are skipped, and every
 * question is answered Yes.
 */
#include "reporting_dialogs.h"

#include <cstdio>

namespace ui {

ReportingDialogs::ReportingDialogs(Dialogs& shown, std::function<void(const QString&)> report)
    : m_shown(shown), m_report(std::move(report)) {
    // Without a report function, each message goes to stderr, prefixed "sarvik:" and flushed at
    // once so it is not lost if the program ends.
    if (!m_report) {
        m_report = [](const QString& text) {
            std::fprintf(stderr, "sarvik: %s\n", text.toLocal8Bit().constData());
            std::fflush(stderr);
        };
    }
}

void ReportingDialogs::message(QWidget* parent, const QString& text) {
    if (m_unattended)
        m_report(text);
    else
        m_shown.message(parent, text);
}

void ReportingDialogs::runModal(QDialog& dialog) {
    if (!m_unattended) m_shown.runModal(dialog);
}

std::optional<QString> ReportingDialogs::openFileName(QWidget* parent) {
    // Unattended, the caller gets the same result as a file dialog closed with no name chosen.
    if (m_unattended) return std::nullopt;
    return m_shown.openFileName(parent);
}

Answer ReportingDialogs::askYesNoCancel(QWidget* parent, const QString& question) {
    if (m_unattended) return Answer::Yes;
    const Answer answer = m_shown.askYesNoCancel(parent, question);
    // A signal that came while the question was open closed it: nobody is there to answer.
    return m_unattended ? Answer::Yes : answer;
}

}  // namespace ui
