/*
 * Drives a log recorder from one button whose tag holds the state. At tag 0 the button shows "Go
 * Log", and a press starts or resumes recording. At tag 1 it shows "Pause Log", and a press
 * pauses. The file is created only at the first start and reused while it stays open. A write
 * error pauses recording and shows one message with the system's error text.
 */
#include "log_file.h"

#include <cstring>

#include "ui/cp1251.h"
#include "ui/window/widgets.h"

namespace serial {

LogFile::LogFile(QPushButton& button, QLabel& status, ui::Clock& clock, ui::Dialogs& dialogs, QWidget& owner)
    : m_button(button), m_status(status), m_clock(clock), m_dialogs(dialogs), m_owner(owner) {
    ui::setTag(m_button, 0);
}

LogFile::~LogFile() { close(); }

void LogFile::StartLogClick() {
    // A nonzero tag means recording, so this press pauses.
    if (ui::tag(m_button) != 0) {
        pause();
        return;
    }
    // If the create fails, the tag stays 0 and recording stays off.
    if (!LogFileOpen() && !create()) return;
    ui::setTag(m_button, 1);
    m_button.setText(QStringLiteral("Pause Log"));
    m_recording = true;
    m_status.setText(QStringLiteral("Лог записывается в файл ") + ui::fromCp1251(m_name));
}

void LogFile::pause() {
    ui::setTag(m_button, 0);
    m_button.setText(QStringLiteral("Go Log"));
    m_status.setText(QStringLiteral("Запись в файл лога приостановлена (") + ui::fromCp1251(m_name) +
                     QStringLiteral(")"));
    m_recording = false;
}

bool LogFile::create() {
    // The error is an errno value for strerror, zero on success; the failed name comes from the
    // recorder, and m_name is left unchanged.
    if (const int error = m_recorder.create(m_clock.now())) {
        showError(ui::fromCp1251(m_recorder.name()), error);
        return false;
    }
    m_name = m_recorder.name();
    return true;
}

void LogFile::writeLine(const std::string& line) {
    // Lines written while paused are dropped, not kept for later.
    if (m_recording) writeLines(line + "\r\n");
}

void LogFile::writeLines(const std::string& lines) {
    if (const int error = m_recorder.writeLines(lines)) {
        // One message, not one per line: recording pauses until the user resumes it.
        pause();
        showError(ui::fromCp1251(m_name), error);
    }
}

void LogFile::sync() { m_recorder.sync(); }

void LogFile::close() {
    m_recorder.close();
    // Only the flag is cleared; the button's text and tag stay as they were.
    m_recording = false;
}

void LogFile::showError(const QString& what, int error) {
    m_dialogs.message(&m_owner, what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)));
}

}  // namespace serial
