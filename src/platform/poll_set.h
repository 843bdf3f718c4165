#pragma once

#include <poll.h>

#include <cstddef>
#include <vector>

namespace platform {

// Descriptors to wait on together, each for its own events, and what each had to say when
// the wait ended. A descriptor of -1 takes its place in the set and never fires, so that a
// caller can add what may not exist without keeping count of what it left out.
// The wait of PollSet on descriptors a caller keeps itself, for a caller that hands its
// wait on as a function (a test then waits in its place).
int waitOn(pollfd* fds, nfds_t count, int timeoutMs);

class PollSet {
public:
    // Adds a descriptor with the events it is waited on for (POLLIN, POLLOUT); returns its
    // place, which fired() takes.
    std::size_t add(int fd, short events = POLLIN);
    void clear() { m_fds.clear(); }
    bool empty() const { return m_fds.empty(); }

    // Waits until one of the descriptors fires, at most timeoutMs (0 looks without waiting,
    // a negative one waits without end). A signal that interrupts the wait does not end it
    // early: the wait goes on for the time that is left. Returns how many fired (0 when the
    // time ran out), or -1 with errno set.
    int wait(int timeoutMs);

    // What the last wait found on the descriptor at this place: some of its events, and
    // POLLHUP, POLLERR or POLLNVAL, which come unasked.
    short fired(std::size_t at) const { return m_fds[at].revents; }
    // Whether a read of it would not wait: bytes have come, the other end has gone, or the
    // descriptor failed; each is for the read to tell apart.
    bool readable(std::size_t at) const { return (fired(at) & (POLLIN | POLLHUP | POLLERR)) != 0; }

private:
    std::vector<pollfd> m_fds;
};

}  // namespace platform
