#include "line_speed.h"

// The kernel's own termios. Nothing here may include <termios.h>, whose declarations of the
// same names differ; this file is compiled on its own, never merged with the others.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace platform {

std::optional<std::uint32_t> lineRate(int fd) {
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0) return std::nullopt;
    return t.c_ospeed;
}

int setLineRate(int fd, std::uint32_t rate) {
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0) return errno;
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = rate;
    t.c_ospeed = rate;
    if (::ioctl(fd, TCSETS2, &t) != 0) return errno;
    return 0;
}

}  // namespace platform
