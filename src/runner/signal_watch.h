#pragma once

#include <optional>

#include "platform/signal_fd.h"

namespace runner {

// SIGINT, SIGTERM and SIGHUP as a descriptor to wait on beside the port, so that a signal
// ends a run in order (the port let go, the log file closed, the report written) instead
// of ending the process where it stands. From construction on, the signals no longer end
// the process; one that comes before the run waits for it. A SIGHUP that the process was
// started ignoring (nohup) stays ignored. A second Ctrl+C that waits when the watch goes
// does not end the process after all.
class SignalWatch {
public:
    SignalWatch();

    // Readable once a signal has come; -1 when the system gave no descriptor, and the
    // signals then end the process as before.
    int fd() const { return m_signals.fd(); }
    // The signal that has come, if one has; never waits.
    std::optional<int> take() { return m_signals.take(); }

private:
    platform::SignalFd m_signals;
};

}  // namespace runner
