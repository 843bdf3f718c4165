#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace testing_support {

// A pseudo-terminal pair playing a serial device: the terminal opens the slave by its path,
// the test speaks for the device through the master.
//
// The slave is not kept open here, so that the terminal is its only holder, as with a real
// device. The kernel reports EIO on the master while no one has the slave open, so the
// device's reads take EIO for "nothing yet".
class PtyDevice {
public:
    PtyDevice() {
        int slave = -1;
        if (::openpty(&m_master, &slave, nullptr, nullptr, nullptr) != 0) {
            throw std::system_error(errno, std::generic_category(), "openpty");
        }
        char name[128] = {};
        termios attributes{};
        const bool ready =
            ::ptsname_r(m_master, name, sizeof name) == 0 && ::tcgetattr(slave, &attributes) == 0;
        // Raw from the start, so that bytes exchanged before the terminal configures the line
        // pass unchanged. The master side is created raw by the kernel.
        if (ready) cfmakeraw(&attributes);
        const bool raw = ready && ::tcsetattr(slave, TCSANOW, &attributes) == 0;
        ::close(slave);
        const int flags = ::fcntl(m_master, F_GETFL);
        // A program the test starts must not inherit the device's side: holding it, the
        // program would be a port emulator of its own, and a hang-up would never reach it.
        const bool ownSide = ::fcntl(m_master, F_SETFD, FD_CLOEXEC) == 0;
        if (!raw || !ownSide || flags < 0 || ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK) != 0) {
            ::close(m_master);
            throw std::runtime_error("cannot prepare the pseudo-terminal");
        }
        m_slavePath = name;
    }

    ~PtyDevice() { hangUp(); }

    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    std::string slavePath() const { return m_slavePath; }

    // Device to terminal.
    void send(std::string_view bytes) {
        std::size_t done = 0;
        while (m_master >= 0 && done < bytes.size()) {
            const ssize_t put = ::write(m_master, bytes.data() + done, bytes.size() - done);
            if (put > 0) {
                done += static_cast<std::size_t>(put);
                continue;
            }
            if (put < 0 && errno == EINTR) continue;
            pollfd p{m_master, POLLOUT, 0};
            if ((put < 0 && errno != EAGAIN) || ::poll(&p, 1, kSendTimeoutMs) <= 0) {
                throw std::runtime_error("the device could not send");
            }
        }
    }

    // Terminal to device: waits until `expected` bytes came or the time is up, and returns
    // what came. Reads no further than `expected`, so later bytes stay for the next call.
    std::string receive(std::size_t expected, int timeoutMs = 3000) {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string got;
        while (m_master >= 0 && got.size() < expected) {
            char chunk[4096];
            const ssize_t n = ::read(m_master, chunk, std::min(sizeof chunk, expected - got.size()));
            if (n > 0) {
                got.append(chunk, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            const int readError = n < 0 ? errno : 0;
            const long long left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) break;
            if (readError == EAGAIN) {
                pollfd p{m_master, POLLIN, 0};
                ::poll(&p, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
            } else {
                // No one has the slave open just now. poll() would report that as a hang-up
                // at once, so it cannot wait for the terminal to come back: ask again shortly.
                ::poll(nullptr, 0, static_cast<int>(std::min<long long>(left, kNoSlaveRetryMs)));
            }
        }
        return got;
    }

    // Whatever the terminal has sent and the device has not taken yet; never waits.
    std::string drain() {
        std::string got;
        while (m_master >= 0) {
            char chunk[4096];
            const ssize_t n = ::read(m_master, chunk, sizeof chunk);
            if (n > 0) {
                got.append(chunk, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                break;
            }
        }
        return got;
    }

    // The device vanishes: the terminal's side of the pair is hung up.
    // The device goes, and the names it was published under go with it, as a port emulator
    // removes its links when it ends: a link left behind would lead to whatever pseudo-
    // terminal takes the same number next, another test's perhaps.
    void hangUp() {
        for (const std::string& link : m_links) {
            // Only a link that still leads here: another device may have taken the name.
            char target[4096];
            const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
            if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == m_slavePath) ::unlink(link.c_str());
        }
        m_links.clear();
        if (m_master < 0) return;
        ::close(m_master);
        m_master = -1;
    }

    bool isUp() const { return m_master >= 0; }

    // The device's side: line requests on it read the terminal's line, as the device would
    // see it (stty's view of the slave); -1 once hung up.
    int masterFd() const { return m_master; }

    // Publishes the slave under another name, as a port emulator does; the link goes with
    // the device.
    void linkAs(const std::string& linkPath) {
        if (::unlink(linkPath.c_str()) != 0 && errno != ENOENT) {
            throw std::system_error(errno, std::generic_category(), "unlink " + linkPath);
        }
        if (::symlink(m_slavePath.c_str(), linkPath.c_str()) != 0) {
            throw std::system_error(errno, std::generic_category(), "symlink " + linkPath);
        }
        m_links.push_back(linkPath);
    }

private:
    static constexpr int kSendTimeoutMs = 3000;
    static constexpr int kNoSlaveRetryMs = 10;

    int m_master = -1;
    std::string m_slavePath;
    std::vector<std::string> m_links;
};

}  // namespace testing_support
