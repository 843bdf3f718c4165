#include "signal_watch.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

namespace runner {

SignalWatch::SignalWatch() {
    sigset_t watched;
    sigemptyset(&watched);
    sigaddset(&watched, SIGINT);
    sigaddset(&watched, SIGTERM);
    // A terminal or ssh session that closes under the run; but a run started by nohup was
    // asked to outlive its terminal, and does.
    struct sigaction hangUp {};
    if (::sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN) sigaddset(&watched, SIGHUP);
    if (::sigprocmask(SIG_BLOCK, &watched, &m_previous) != 0) return;
    m_fd = ::signalfd(-1, &watched, SFD_NONBLOCK | SFD_CLOEXEC);
    if (m_fd < 0) ::sigprocmask(SIG_SETMASK, &m_previous, nullptr);
}

SignalWatch::~SignalWatch() {
    if (m_fd < 0) return;
    // A second Ctrl+C that waits here would otherwise end the process once unblocked.
    while (take()) {
    }
    ::close(m_fd);
    ::sigprocmask(SIG_SETMASK, &m_previous, nullptr);
}

std::optional<int> SignalWatch::take() {
    if (m_fd < 0) return std::nullopt;
    signalfd_siginfo info{};
    for (;;) {
        const ssize_t n = ::read(m_fd, &info, sizeof info);
        if (n == static_cast<ssize_t>(sizeof info)) return static_cast<int>(info.ssi_signo);
        if (n < 0 && errno == EINTR) continue;
        return std::nullopt;
    }
}

}  // namespace runner
