#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// One address a host name stands for.
struct SocketAddress {
    sockaddr_storage address{};
    socklen_t length = 0;
    int family = 0;
};

// Looks up the addresses of a host for a TCP port without holding up the caller. The
// system's resolver blocks for as long as the name servers take, so a name is looked up on
// a thread of its own; an address written as numbers needs no lookup and is done at once.
//
// Dropping the resolver before the lookup ends leaves the thread to finish on its own:
// a lookup cannot be stopped, and what it found is then thrown away. Dropped after the
// end, it waits for the thread's last moments, so that nothing of the lookup outlives it.
class HostResolver {
public:
    struct Result {
        std::vector<SocketAddress> addresses{};
        int error = 0;            // the resolver's EAI_ code; 0 when addresses were found
        std::string errorText{};  // the resolver's wording of it
    };

    HostResolver(const std::string& host, std::uint16_t port);
    ~HostResolver();
    HostResolver(const HostResolver&) = delete;
    HostResolver& operator=(const HostResolver&) = delete;

    // Polls readable once the lookup has ended; -1 when it ended at once.
    int readyHandle() const;
    bool done() const;
    // What the lookup found; only once done().
    Result result() const;

private:
    struct Shared;
    void startLookUp(const std::string& host, std::uint16_t port);

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

}  // namespace platform
