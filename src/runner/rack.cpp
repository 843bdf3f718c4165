/*
 * Drives several sessions in one loop. It opens each port in turn and retries a busy port until
 * one deadline shared by all ports. It then turns every playing session and waits on one poll over
 * the signal descriptor and each playing session's two entries. A member is Retrying, Playing or
 * Done. A signal, whether it comes from the watch or during an open, ends every member at once.
 * The callbacks notStarted, waitingForPort and started are set by the caller before run().
 */
#include "rack.h"

#include <algorithm>

#include "platform/poll_set.h"
#include "report_lines.h"
#include "signal_watch.h"

namespace runner {

Rack::Rack(std::vector<Session*> sessions, const ui::Clock& clock, Session::Wait wait)
    : m_clock(clock), m_wait(wait ? std::move(wait) : Session::Wait(platform::waitOn)) {
    for (Session* s : sessions) m_members.push_back({.session = s});
}

bool Rack::stoppedWhileOpening(std::size_t k) const {
    return k < m_members.size() && m_members[k].stoppedWhileOpening;
}

// Returns false only when a signal came while the port was opening; everything is then stopped and
// the caller stops opening. The log opens once per member, so a retry goes straight to the port.
bool Rack::tryOpen(std::size_t k, SignalWatch& stopSignals) {
    Member& m = m_members[k];
    Session& s = *m.session;
    if (!m.logOpen) {
        if (const std::optional<std::string> error = s.openLog()) {
            m.state = State::Done;
            if (notStarted) notStarted(k, *error, true);
            s.machine().stop(m_clock.steadyMs(), StepMachine::Stop::NotStarted, *error);
            return true;
        }
        m.logOpen = true;
    }
    const std::optional<std::string> failure = s.openPort(stopSignals);
    if (const std::optional<int> signal = s.signalWhileOpening()) {
        m.stoppedWhileOpening = true;
        stopAll(*signal);
        return false;
    }
    const Ms now = m_clock.steadyMs();
    if (!failure) {
        m.state = State::Playing;
        m.begun = true;
        // started runs before begin, so the callbacks it installs are in place for the first step.
        if (started) started(k);
        s.begin();
        return true;
    }
    // m_busyUntil is set once in run(). A busy port retries every kBusyRetryMs, but the last retry
    // falls on the deadline itself and never after it.
    if (s.busyAtOpen() && now < m_busyUntil) {
        m.state = State::Retrying;
        m.retryAt = std::min(now + kBusyRetryMs, m_busyUntil);
        // told keeps the waiting notice to one per member.
        if (!m.told && waitingForPort) waitingForPort(k, *failure);
        m.told = true;
        return true;
    }
    m.state = State::Done;
    if (notStarted) notStarted(k, *failure, false);
    s.machine().stop(now, StepMachine::Stop::NotStarted, portNotOpened(*failure));
    return true;
}

// Playing sessions stop themselves. Others are stopped with the signal's reason unless their
// machine has already finished. Every member ends Done.
void Rack::stopAll(int signal) {
    m_signal = signal;
    for (Member& m : m_members) {
        if (m.state == State::Playing) {
            m.session->stopFor(signal);
        } else if (!m.session->machine().finished()) {
            m.session->machine().stop(m_clock.steadyMs(), StepMachine::stopFor(signal));
        }
        m.state = State::Done;
    }
}

// The nearest wake is the soonest of each playing session's own wait and each retry time, capped
// at kLongestWaitMs and never negative, so a retry time already passed polls with 0.
int Rack::waitMs(Ms now) const {
    Ms until = now + Session::kLongestWaitMs;
    for (const Member& m : m_members) {
        if (m.state == State::Playing) until = std::min<Ms>(until, now + m.session->waitMs());
        if (m.state == State::Retrying) until = std::min(until, m.retryAt);
    }
    return static_cast<int>(std::clamp<Ms>(until - now, 0, Session::kLongestWaitMs));
}

void Rack::run(SignalWatch& stopSignals) {
    m_busyUntil = m_clock.steadyMs() + m_busyWaitMs;
    for (std::size_t k = 0; k < m_members.size(); ++k)
        if (!tryOpen(k, stopSignals)) break;
    std::vector<pollfd> waited;
    std::vector<std::size_t> waitedMember;
    while (!m_signal) {
        bool going = false;
        for (std::size_t k = 0; k < m_members.size(); ++k) {
            Member& m = m_members[k];
            if (m.state == State::Retrying && m_clock.steadyMs() >= m.retryAt && !tryOpen(k, stopSignals))
                break;
            if (m.state != State::Playing) {
                // A retrying member keeps the loop going even though it has nothing to poll.
                going = going || m.state == State::Retrying;
                continue;
            }
            m.session->turn();
            if (m.session->finished())
                m.state = State::Done;
            else
                going = true;
        }
        if (m_signal || !going) break;

        // Entry 0 is the signal descriptor. Member w then has its poll entry at 2w+1 and its
        // transfer entry at 2w+2, so two playing members give five entries.
        waited.assign(1, {stopSignals.fd(), POLLIN, 0});
        waitedMember.clear();
        for (std::size_t k = 0; k < m_members.size(); ++k) {
            if (m_members[k].state != State::Playing) continue;
            waited.push_back(m_members[k].session->pollEntry());
            waited.push_back(m_members[k].session->transferEntry());
            waitedMember.push_back(k);
        }
        const int woken = m_wait(waited.data(), waited.size(), waitMs(m_clock.steadyMs()));
        // On a timeout or an error each session is still woken with 0, so it can do its timed
        // work.
        for (std::size_t w = 0; w < waitedMember.size(); ++w)
            m_members[waitedMember[w]].session->woke(woken > 0 ? waited[2 * w + 1].revents : 0);
        if (woken > 0 && waited[0].revents != 0) {
            if (const std::optional<int> signal = stopSignals.take()) stopAll(*signal);
        }
    }
    // Only sessions that began are finished; a session that never opened never ran begin().
    for (Member& m : m_members)
        if (m.begun) m.session->finish();
}

}  // namespace runner
