/*
 * Listens on a loopback TCP port that has an rfc2217 port name, accepts one client and never sends
 * it a byte. A test can then see how a client behaves when it gets no answer, and check that it
 * closes the connection. accept() must come before peerClosed(), which reads from the accepted
 * socket.
 */
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QtGlobal>
#include <cstdint>
#include <string>

#include "support/ser2net_server.h"

namespace testing_support {

// A server that takes a connection and never answers.
class SilentServer {
public:
    // The port comes from a probe socket that freeLoopbackPort() has already closed; SO_REUSEADDR
    // lets bind take it again.
    SilentServer() : m_port(freeLoopbackPort()) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(m_port);
        const int yes = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_fd, 1) != 0)
            qFatal("cannot listen on the loopback");
    }
    ~SilentServer() {
        if (m_peer >= 0) ::close(m_peer);
        ::close(m_fd);
    }
    std::string portName() const { return "rfc2217://127.0.0.1:" + std::to_string(m_port); }
    bool accept() {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) return false;
        m_peer = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        return m_peer >= 0;
    }
    // Whether the client has closed its side.
    bool peerClosed() {
        pollfd p{m_peer, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) return false;
        char sink[256];
        // Reads away whatever the client sent: a zero-byte read means it closed, while any error,
        // including no more data just now, counts as still open.
        while (true) {
            const ssize_t n = ::recv(m_peer, sink, sizeof sink, MSG_DONTWAIT);
            if (n == 0) return true;
            if (n < 0) return false;
        }
    }

private:
    std::uint16_t m_port;
    int m_fd = -1;
    int m_peer = -1;
};

}  // namespace testing_support
