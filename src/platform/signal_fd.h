#pragma once

#include <signal.h>

#include <initializer_list>
#include <optional>

#include "unique_fd.h"

namespace platform {

// Signals taken out of the way they are delivered and read from a descriptor instead, which
// a loop waits on beside its others: from construction on they are blocked in the calling
// thread (and in the threads it starts afterwards) and wait for take(). When it goes, those
// that came and were not taken are taken and dropped, so that unblocking them does not
// deliver them after all, and the mask is what it was before.
class SignalFd {
public:
    explicit SignalFd(std::initializer_list<int> watched);
    explicit SignalFd(const sigset_t& watched);
    ~SignalFd();
    SignalFd(const SignalFd&) = delete;
    SignalFd& operator=(const SignalFd&) = delete;

    // Readable once a signal has come; -1 when the system gave no descriptor, and then
    // nothing is blocked either: the signals are delivered as before.
    int fd() const { return m_fd.get(); }
    bool valid() const { return m_fd.valid(); }
    // The signal that has come, if one has; never waits.
    std::optional<int> take();

private:
    sigset_t m_previous{};
    UniqueFd m_fd;
};

}  // namespace platform
