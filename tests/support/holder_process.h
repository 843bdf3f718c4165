#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>

namespace testing_support {

// Another program, played by a child process: it opens a device and keeps it open until the
// test ends it (or the fixture goes). It can also make a pseudo-terminal of its own and hold
// both of its sides, as a port emulator such as socat does.
//
// The child starts with none of the test's descriptors, so that it holds exactly what it is
// told to: a master side inherited from the test would make it an emulator.
class HolderProcess {
public:
    struct Plan {
        std::string open{};              // a path to keep open; empty: none
        bool ownPseudoTerminal = false;  // make a pseudo-terminal and keep both sides open
        const char* name = "holder";     // the command name the system shows for it
    };

    explicit HolderProcess(const Plan& plan) {
        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        m_pid = ::fork();
        if (m_pid < 0) throw std::runtime_error("fork");
        if (m_pid == 0) runChild(plan, report[1]);
        ::close(report[1]);
        m_reportText = readReport(report[0]);
        ::close(report[0]);
        if (m_reportText.rfind("ok ", 0) != 0) {
            end();
            throw std::runtime_error("the holder could not start: " + m_reportText);
        }
        m_slavePath = m_reportText.substr(3);
    }

    // A process that has come and gone: its PID names no process any more.
    static int vanishedPid() {
        const pid_t pid = ::fork();
        if (pid == 0) ::_exit(0);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return pid;
    }

    ~HolderProcess() { end(); }
    HolderProcess(const HolderProcess&) = delete;
    HolderProcess& operator=(const HolderProcess&) = delete;

    int pid() const { return m_pid; }
    // The slave of its own pseudo-terminal.
    const std::string& slavePath() const { return m_slavePath; }

    void end() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }

private:
    [[noreturn]] static void runChild(const Plan& plan, int reportFd) {
        if (reportFd != 3 && ::dup2(reportFd, 3) < 0) ::_exit(1);
        ::close_range(4, ~0U, 0);
        ::prctl(PR_SET_NAME, plan.name);
        std::string report = "ok ";
        if (plan.ownPseudoTerminal) {
            int master = -1;
            int slave = -1;
            char name[128] = {};
            if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) fail("openpty");
            report += name;
        }
        if (!plan.open.empty() && ::open(plan.open.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK) < 0) fail("open");
        report += '\n';
        if (::write(3, report.data(), report.size()) < 0) ::_exit(1);
        for (;;) ::pause();
    }

    [[noreturn]] static void fail(const char* what) {
        const std::string text = std::string(what) + " failed\n";
        if (::write(3, text.data(), text.size()) < 0) ::_exit(1);
        ::_exit(1);
    }

    static std::string readReport(int fd) {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
        std::string text;
        while (text.empty() || text.back() != '\n') {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd p{fd, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
            char chunk[256];
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n <= 0) break;
            text.append(chunk, static_cast<std::size_t>(n));
        }
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    pid_t m_pid = -1;
    std::string m_reportText;
    std::string m_slavePath;
};

}  // namespace testing_support
