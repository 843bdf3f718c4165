#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "session.h"
#include "ui/clock.h"

namespace runner {

class SignalWatch;

// The sessions of one run, one per port, served by one wait: a single poll() over every
// open port and the signals, woken by whichever port has bytes or whichever session's time
// comes first. Each session does a bounded share of work per turn, so a port that floods
// delays no other port's timing by more than that share.
//
// The ports are opened in turn as the run begins, and those that open play at once. A port
// that another program holds is tried again every kBusyRetryMs, while the others play,
// until it opens or the time given is up; it then plays from its first step.
class Rack {
public:
    static constexpr Ms kBusyRetryMs = 200;

    // The sessions must outlive the rack. With no wait given, it waits as poll() does.
    Rack(std::vector<Session*> sessions, const ui::Clock& clock, Session::Wait wait = {});

    // How long a port that another program holds is tried again; 0: not at all.
    void setBusyWaitMs(Ms ms) { m_busyWaitMs = ms; }

    // Opens the ports and plays every session to its end, or until a signal comes, which
    // ends them all.
    void run(SignalWatch& stopSignals);

    // The session has its port open: its first step is due.
    std::function<void(std::size_t session)> started;
    // Its log file or its port did not open: why, with whether the log was at fault. Its
    // steps are in error.
    std::function<void(std::size_t session, const std::string& why, bool log)> notStarted;
    // Its port is held by another program and will be tried again: why it did not open.
    std::function<void(std::size_t session, const std::string& why)> waitingForPort;

    // The signal that stopped the run, if one did.
    std::optional<int> signal() const { return m_signal; }
    // The signal came while this session's port was opening.
    bool stoppedWhileOpening(std::size_t session) const;

private:
    enum class State { Closed, Retrying, Playing, Done };
    struct Member {
        Session* session = nullptr;
        State state = State::Closed;
        bool logOpen = false;
        bool begun = false;  // its port opened and it played
        bool told = false;   // that its port is waited for
        bool stoppedWhileOpening = false;
        Ms retryAt = 0;
    };

    // Tries the member's port: false when a signal came meanwhile.
    bool tryOpen(std::size_t k, SignalWatch& stopSignals);
    void stopAll(int signal);
    int waitMs(Ms now) const;

    std::vector<Member> m_members;
    const ui::Clock& m_clock;
    Session::Wait m_wait;
    Ms m_busyWaitMs = 0;
    Ms m_busyUntil = 0;
    std::optional<int> m_signal;
};

}  // namespace runner
