/*
 * Blocks the watched signals in the calling thread and opens a non-blocking signalfd for them,
 * keeping the old mask in m_previous. take() reads one queued signal per call, and the destructor
 * drains the rest before restoring that mask.
 */
#include "signal_fd.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include "interrupted.h"

namespace platform {

namespace {

sigset_t setOf(std::initializer_list<int> watched) {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : watched) sigaddset(&set, signal);
    return set;
}

}  // namespace

SignalFd::SignalFd(std::initializer_list<int> watched) : SignalFd(setOf(watched)) {}

SignalFd::SignalFd(const sigset_t& watched) {
    if (::pthread_sigmask(SIG_BLOCK, &watched, &m_previous) != 0) return;
    m_fd.reset(::signalfd(-1, &watched, SFD_NONBLOCK | SFD_CLOEXEC));
    // Without a descriptor, the old mask goes back, so the signals are delivered as before.
    if (!m_fd) ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

SignalFd::~SignalFd() {
    if (!m_fd) return;
    while (take()) {
    }
    m_fd.reset();
    ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

std::optional<int> SignalFd::take() {
    if (!m_fd) return std::nullopt;
    signalfd_siginfo info{};
    const ssize_t n = retryOnInterrupt([&] { return ::read(m_fd.get(), &info, sizeof info); });
    // With nothing pending, the non-blocking read fails with EAGAIN; that, or any size but one
    // whole record, gives nullopt.
    if (n != static_cast<ssize_t>(sizeof info)) return std::nullopt;
    return static_cast<int>(info.ssi_signo);
}

}  // namespace platform
