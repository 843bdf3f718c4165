#include "log_recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "log_file_name.h"

namespace serial {

LogRecorder::~LogRecorder() { close(); }

int LogRecorder::create(const ui::LocalTime& now) {
    close();
    // Two terminals started in the same second must not share, let alone empty, one file.
    for (int attempt = 1;; ++attempt) {
        m_name = logFileName(now, attempt);
        const int fd = ::open(m_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            m_fd = fd;
            return 0;
        }
        if (errno != EEXIST || attempt >= 1000) return errno;
    }
}

int LogRecorder::createAt(const std::string& path) {
    close();
    m_name = path;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) return errno;
    m_fd = fd;
    return 0;
}

int LogRecorder::writeLines(std::string_view lines) {
    if (m_fd < 0) return 0;
    const char* p = lines.data();
    size_t left = lines.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : ENOSPC;
        p += n;
        left -= static_cast<size_t>(n);
    }
    m_dirty = true;
    return 0;
}

void LogRecorder::sync() {
    if (m_fd >= 0 && m_dirty) {
        // Starts the disk writes without waiting for them: under a flood a second's worth
        // of log is tens of megabytes, and waiting for it would stall the window.
        ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        m_dirty = false;
    }
}

void LogRecorder::close() {
    if (m_fd < 0) return;
    ::fdatasync(m_fd);
    ::close(m_fd);
    m_fd = -1;
}

}  // namespace serial
