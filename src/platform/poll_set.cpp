/*
 * Gathers descriptors into a pollfd vector and waits on them through waitOn, which calls poll
 * again after each interrupt with only the time left before a deadline fixed once at the start.
 */
#include "poll_set.h"

#include <chrono>

#include "interrupted.h"

namespace platform {

std::size_t PollSet::add(int fd, short events) {
    m_fds.push_back(pollfd{fd, events, 0});
    return m_fds.size() - 1;
}

int PollSet::wait(int timeoutMs) {
    return waitOn(m_fds.data(), m_fds.size(), timeoutMs);
}

int waitOn(pollfd* fds, nfds_t count, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    return retryOnInterrupt([&] {
        int left = timeoutMs;
        if (timeoutMs > 0) {
            // Rounding up keeps 0.4 ms left from turning into a zero timeout that returns at once.
            const auto rest = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            left = rest > 0 ? static_cast<int>(rest) : 0;
        }
        for (nfds_t k = 0; k < count; ++k) fds[k].revents = 0;
        return ::poll(fds, count, left);
    });
}

}  // namespace platform
