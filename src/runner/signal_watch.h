#pragma once

#include <signal.h>

#include <optional>

namespace runner {

// SIGINT, SIGTERM and SIGHUP as a descriptor to wait on beside the port, so that a signal
// ends a run in order (the port let go, the log file closed, the report written) instead
// of ending the process where it stands. From construction on, the signals no longer end
// the process; one that comes before the run waits for it. A SIGHUP that the process was
// started ignoring (nohup) stays ignored.
class SignalWatch {
public:
    SignalWatch();
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // Readable once a signal has come; -1 when the system gave no descriptor, and the
    // signals then end the process as before.
    int fd() const { return m_fd; }
    // The signal that has come, if one has; never waits.
    std::optional<int> take();

private:
    sigset_t m_previous{};
    int m_fd = -1;
};

}  // namespace runner
