/*
 * Forwards each call straight to the system, turning POSIX 0 or -1 into 0 or the errno that was
 * set. The rate calls pass on line_speed.h's results unchanged.
 */
#include "termios_calls.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>

#include "platform/line_speed.h"

namespace platform {

namespace {

int result(int returned) {
    // errno is read at once, before any other call can change it; a nonzero return without errno
    // set gives whatever errno held.
    return returned == 0 ? 0 : errno;
}

}  // namespace

int TermiosCalls::getAttributes(int fd, termios& attributes) {
    return result(::tcgetattr(fd, &attributes));
}

int TermiosCalls::setAttributes(int fd, const termios& attributes) {
    return result(::tcsetattr(fd, TCSANOW, &attributes));
}

int TermiosCalls::modemBits(int fd, unsigned long request, int& bits) {
    return result(::ioctl(fd, request, &bits));
}

int TermiosCalls::breakControl(int fd, unsigned long request) {
    return result(::ioctl(fd, request));
}

std::optional<std::uint32_t> TermiosCalls::lineRate(int fd) {
    return platform::lineRate(fd);
}

int TermiosCalls::setLineRate(int fd, std::uint32_t rate) {
    return platform::setLineRate(fd, rate);
}

// The kernel gives the slaves of Unix 98 pseudo-terminals majors 136 to 143.
bool TermiosCalls::isPseudoTerminal(int fd) {
    struct stat st {};
    // False when fstat fails or the file is not a character device, so only a character device
    // with a major of 136 to 143 counts.
    return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 &&
           major(st.st_rdev) <= 143;
}

}  // namespace platform
