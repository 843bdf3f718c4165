#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTest>
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "platform/rfc2217.h"
#include "platform/telnet_codec.h"
#include "support/hex_bytes.h"

namespace testing_support {

// A serial-port server played by the test on a loopback address: it takes connections and
// says what the test tells it to, and the test reads what the client sent.
class ScriptedServer {
public:
    enum class Loopback { V4, V6 };
    static constexpr int kWaitMs = 5000;

    explicit ScriptedServer(Loopback loopback = Loopback::V4) : m_loopback(loopback) {
        sockaddr_storage address{};
        socklen_t size = 0;
        if (loopback == Loopback::V4) {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
            v4->sin_family = AF_INET;
            v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            size = sizeof(sockaddr_in);
        } else {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
            v6->sin6_family = AF_INET6;
            v6->sin6_addr = in6addr_loopback;
            size = sizeof(sockaddr_in6);
        }
        m_listener = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(m_listener, 4) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            if (m_listener >= 0) ::close(m_listener);
            m_listener = -1;
            return;
        }
        m_port = ntohs(loopback == Loopback::V4 ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                                : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    }
    ~ScriptedServer() {
        if (m_client >= 0) ::close(m_client);
        if (m_listener >= 0) ::close(m_listener);
    }
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    // False where the machine has no such loopback (a host without IPv6).
    bool listening() const { return m_listener >= 0; }
    std::string portName() const {
        const std::string host = m_loopback == Loopback::V4 ? "127.0.0.1" : "[::1]";
        return "rfc2217://" + host + ":" + std::to_string(m_port);
    }
    int listener() const { return m_listener; }
    int connection() const { return m_client; }

    static bool becomesReadable(int fd, int timeoutMs = kWaitMs) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, timeoutMs) == 1;
    }

    bool accept(int timeoutMs = kWaitMs) {
        if (!becomesReadable(m_listener, timeoutMs)) return false;
        m_client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (m_client < 0) return false;
        // Each thing the test says goes out at once, not held back until the client has
        // acknowledged the last.
        const int on = 1;
        ::setsockopt(m_client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return true;
    }
    void say(const std::string& bytes) {
        QCOMPARE(::send(m_client, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                 static_cast<ssize_t>(bytes.size()));
    }
    // What the client sent, once `expected` bytes came or the time is up.
    std::string heard(std::size_t expected, int timeoutMs = kWaitMs) {
        std::string got;
        while (got.size() < expected && becomesReadable(m_client, timeoutMs)) {
            char chunk[4096];
            const ssize_t n = ::recv(m_client, chunk, std::min(sizeof chunk, expected - got.size()), 0);
            if (n <= 0) break;
            got.append(chunk, static_cast<std::size_t>(n));
        }
        return got;
    }
    // What the client has sent so far that was not heard yet; never waits.
    std::string heardSoFar() {
        std::string got;
        char chunk[4096];
        ssize_t n = 0;
        while ((n = ::recv(m_client, chunk, sizeof chunk, MSG_DONTWAIT)) > 0)
            got.append(chunk, static_cast<std::size_t>(n));
        return got;
    }

private:
    Loopback m_loopback;
    int m_listener = -1;
    int m_client = -1;
    std::uint16_t m_port = 0;
};

// What the client offers as it connects.
inline std::string offersOfTheClient() {
    return hexBytes("ff fb 00 ff fb 03 ff fb 2c ff fd 00 ff fd 03");
}

// The line settings as the client asks for them, with the controls and the modem state's
// mask after them.
inline std::string settingsRequest(const platform::LineSettings& settings) {
    std::string all;
    for (const auto& s : std::array<platform::rfc2217::Setting, 4>(*platform::rfc2217::settingsFor(settings)))
        all += platform::rfc2217::command(s.code, s.value);
    return all + platform::rfc2217::controls(settings.flow, settings.dtr, settings.rts) +
           platform::rfc2217::setByte(platform::rfc2217::kSetModemStateMask,
                                      platform::rfc2217::kModemStateMaskAll);
}

// The server's answers to the four settings, each with the value asked for.
inline std::string settingsAnswers(const platform::LineSettings& settings) {
    std::string all;
    for (const auto& s : std::array<platform::rfc2217::Setting, 4>(*platform::rfc2217::settingsFor(settings)))
        all += platform::TelnetCodec::subnegotiation(
            platform::TelnetCodec::kComPortOption, std::string(1, static_cast<char>(s.code + 100)) + s.value);
    return all;
}

}  // namespace testing_support
