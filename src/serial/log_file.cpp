#include "log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "log_file_name.h"
#include "ui/cp1251.h"
#include "ui/widgets.h"

namespace serial {

LogFile::LogFile(QPushButton& button, QLabel& status, ui::Clock& clock, ui::Dialogs& dialogs, QWidget& owner)
    : m_button(button), m_status(status), m_clock(clock), m_dialogs(dialogs), m_owner(owner) {
    ui::setTag(m_button, 0);
}

LogFile::~LogFile() { close(); }

void LogFile::StartLogClick() {
    if (ui::tag(m_button) != 0) {
        pause();
        return;
    }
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
    const ui::LocalTime now = m_clock.now();
    // Two terminals started in the same second must not share, let alone empty, one file.
    for (int attempt = 1;; ++attempt) {
        const std::string name = logFileName(now, attempt);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            m_fd = fd;
            m_name = name;
            return true;
        }
        if (errno != EEXIST || attempt >= 1000) {
            showError(ui::fromCp1251(name), errno);
            return false;
        }
    }
}

void LogFile::writeLine(const std::string& line) {
    if (m_recording) writeLines(line + "\r\n");
}

void LogFile::writeLines(const std::string& lines) {
    if (m_fd < 0) return;
    const char* p = lines.data();
    size_t left = lines.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            // One message, not one per line: recording pauses until the user resumes it.
            pause();
            showError(ui::fromCp1251(m_name), error);
            return;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    m_dirty = true;
}

void LogFile::sync() {
    if (m_fd >= 0 && m_dirty) {
        // Starts the disk writes without waiting for them: under a flood a second's worth
        // of log is tens of megabytes, and waiting for it would stall the window.
        ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        m_dirty = false;
    }
}

void LogFile::close() {
    if (m_fd < 0) return;
    ::fdatasync(m_fd);
    ::close(m_fd);
    m_fd = -1;
    m_recording = false;
}

void LogFile::showError(const QString& what, int error) {
    m_dialogs.message(&m_owner, what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)));
}

}  // namespace serial
