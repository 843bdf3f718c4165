#include "signal_watch.h"

#include <signal.h>

namespace runner {

namespace {

sigset_t watchedSignals() {
    sigset_t watched;
    sigemptyset(&watched);
    sigaddset(&watched, SIGINT);
    sigaddset(&watched, SIGTERM);
    // A terminal or ssh session that closes under the run; but a run started by nohup was
    // asked to outlive its terminal, and does.
    struct sigaction hangUp {};
    if (::sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN)
        sigaddset(&watched, SIGHUP);
    return watched;
}

}  // namespace

SignalWatch::SignalWatch() : m_signals(watchedSignals()) {}

}  // namespace runner
