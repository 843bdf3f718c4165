#pragma once

#include <cerrno>

namespace platform {

// Makes a system call again while a signal handler interrupted it before it did anything
// (-1 with EINTR): a handler installed without SA_RESTART, or a call that the kernel never
// restarts, must not look like a failure to the caller. Returns the call's last result,
// with errno as that call left it.
template <typename Call>
auto retryOnInterrupt(Call&& call) {
    for (;;) {
        auto result = call();
        if (!(result == -1 && errno == EINTR)) return result;
    }
}

}  // namespace platform
