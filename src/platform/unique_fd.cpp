#include "unique_fd.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

void UniqueFd::reset(int fd) noexcept {
    if (m_fd >= 0 && m_fd != fd) {
        // Nothing can be done about a failure here; a caller that cares calls close().
        const int saved = errno;
        ::close(m_fd);
        errno = saved;
    }
    m_fd = fd;
}

int UniqueFd::close() noexcept {
    if (m_fd < 0) return 0;
    const int fd = release();
    return ::close(fd) == 0 ? 0 : errno;
}

}  // namespace platform
