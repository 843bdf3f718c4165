/*
 * Turns a host and port into TCP addresses, first trying the host as a numeric address on the
 * caller's thread and otherwise running getaddrinfo() on a worker thread. The resolver and the
 * worker share one Shared block through shared_ptr, so a worker that is detached still has the
 * block to finish with. The worker stores its result and sets done under the mutex, then signals
 * the eventfd that the caller polls.
 */
#include "host_resolver.h"

#include <netdb.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "interrupted.h"
#include "unique_fd.h"

namespace platform {

// The event descriptor is set before the worker starts and is not changed after that; done and
// result are touched only under the mutex.
struct HostResolver::Shared {
    mutable std::mutex mutex;
    bool done = false;
    Result result;
    UniqueFd event;
};

namespace {

HostResolver::Result lookUp(const std::string& host, std::uint16_t port, bool numericOnly) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // AI_NUMERICSERV because the port is passed as digits; AI_NUMERICHOST makes getaddrinfo() fail
    // at once for a name rather than ask the name servers.
    hints.ai_flags = AI_NUMERICSERV | (numericOnly ? AI_NUMERICHOST : 0);
    addrinfo* found = nullptr;
    HostResolver::Result result;
    const std::string service = std::to_string(port);
    const int error = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (error != 0) {
        result.error = error;
        result.errorText = ::gai_strerror(error);
        return result;
    }
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        // Entries longer than sockaddr_storage would overflow the copy below, so they are skipped.
        if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
        SocketAddress address;
        std::memcpy(&address.address, a->ai_addr, a->ai_addrlen);
        address.length = a->ai_addrlen;
        address.family = a->ai_family;
        result.addresses.push_back(address);
    }
    ::freeaddrinfo(found);
    // When every entry was skipped, this is reported as a name with no addresses.
    if (result.addresses.empty()) {
        result.error = EAI_NONAME;
        result.errorText = ::gai_strerror(EAI_NONAME);
    }
    return result;
}

}  // namespace

HostResolver::HostResolver(const std::string& host, std::uint16_t port)
    : m_shared(std::make_shared<Shared>()) {
    // An IPv4 or IPv6 literal is resolved here; a name fails with an EAI_ code and goes to the
    // thread.
    HostResolver::Result numeric = lookUp(host, port, true);
    if (numeric.error == 0) {
        m_shared->result = std::move(numeric);
        m_shared->done = true;
        return;
    }
    // The eventfd exists only on the thread path, so readyHandle() stays -1 for a lookup finished
    // at once.
    m_shared->event.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    try {
        startLookUp(host, port);
    } catch (const std::system_error& e) {
        m_shared->result.error = EAI_SYSTEM;
        m_shared->result.errorText = e.what();
        m_shared->done = true;
    }
}

void HostResolver::startLookUp(const std::string& host, std::uint16_t port) {
    // The thread holds its own copy of the shared_ptr and of the host, since the resolver may be
    // gone before the thread finishes.
    m_thread = std::thread([shared = m_shared, host, port] {
        Result found = lookUp(host, port, false);
        const std::lock_guard<std::mutex> lock(shared->mutex);
        shared->result = std::move(found);
        shared->done = true;
        if (shared->event) {
            // Adding 1 makes the eventfd's counter non-zero, so it polls readable.
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written =
                retryOnInterrupt([&] { return ::write(shared->event.get(), &one, sizeof one); });
        }
    });
}

HostResolver::~HostResolver() {
    if (!m_thread.joinable()) return;
    // Once done, the thread has only its last steps left, so joining takes no time; otherwise it
    // is detached to finish on its own.
    if (done()) {
        m_thread.join();
    } else {
        m_thread.detach();
    }
}

int HostResolver::readyHandle() const {
    return m_shared->event.get();
}

bool HostResolver::done() const {
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->done;
}

HostResolver::Result HostResolver::result() const {
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    // Returns a copy, taken under the lock, so it cannot race with the worker's write.
    return m_shared->result;
}

}  // namespace platform
