#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QString>
#include <cerrno>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/pty_device.h"

extern char** environ;

namespace testing_support {

// lrzsz's receiving side run by the test as the device, in a folder of its own; the test
// carries the bytes between it and the link's pseudo-terminal. Its standard input and output
// are one end of a socket pair and not a terminal: lrzsz empties a terminal's queues as it
// leaves, and on a pseudo-terminal, which has no wire to drain into, that throws away its
// last answer before the test has read it.
class LrzszReceiver {
public:
    LrzszReceiver(const std::vector<std::string>& argv, const QString& folder) {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            throw std::runtime_error("socketpair");
        m_master = ends[0];
        const int slave = ends[1];
        m_slave = slave;
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, slave, 0);
        ::posix_spawn_file_actions_adddup2(&actions, slave, 1);
        ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addchdir_np(&actions, folder.toLocal8Bit().constData());
        std::vector<std::string> args = argv;
        std::vector<char*> argp;
        for (std::string& a : args) argp.push_back(a.data());
        argp.push_back(nullptr);
        const int error =
            ::posix_spawnp(&m_pid, args.front().c_str(), &actions, nullptr, argp.data(), environ);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(m_slave);
        m_slave = -1;
        if (error != 0) throw std::runtime_error("posix_spawnp " + args.front());
    }
    ~LrzszReceiver() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_master);
        if (m_slave >= 0) ::close(m_slave);
    }
    LrzszReceiver(const LrzszReceiver&) = delete;
    LrzszReceiver& operator=(const LrzszReceiver&) = delete;

    // Carries what each side has said to the other; never waits. What comes for a receiver
    // that has gone is dropped, as a line with nobody on it drops it.
    void carry(PtyDevice& device) {
        const std::string toReceiver = device.drain();
        std::size_t done = 0;
        while (done < toReceiver.size()) {
            const ssize_t put =
                ::send(m_master, toReceiver.data() + done, toReceiver.size() - done, MSG_NOSIGNAL);
            if (put > 0) {
                done += static_cast<std::size_t>(put);
            } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
                break;
            } else {
                pollfd p{m_master, POLLOUT, 0};
                ::poll(&p, 1, 100);
            }
        }
        char chunk[4096];
        for (ssize_t got; (got = ::read(m_master, chunk, sizeof chunk)) > 0;)
            device.send(std::string_view(chunk, static_cast<std::size_t>(got)));
    }
    int master() const { return m_master; }

    // Its exit status once it has ended; nothing while it runs.
    std::optional<int> ended() {
        if (m_status) return m_status;
        int status = 0;
        if (m_pid > 0 && ::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return m_status;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

}  // namespace testing_support
