#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace testing_support {

// A program the test starts as a user would: in a folder of its own, with the environment
// the test leaves it, its standard output and error collected. The test waits on its
// outputs beside whatever else it plays (a device), and then for its end.
class ChildProgram {
public:
    struct Setup {
        std::string program;
        std::vector<std::string> arguments{};
        std::string workDir{};                   // empty: the test's own
        std::vector<std::string> unset{};        // variables it does not get
        std::vector<std::string> environment{};  // NAME=VALUE it gets besides
        std::vector<int> ignoredSignals{};       // as nohup starts it with SIGHUP; the stop
                                                 // signals are otherwise as a shell leaves them
    };

    explicit ChildProgram(const Setup& setup) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            bool dropped = false;
            for (const std::string& n : setup.unset) dropped = dropped || n == name;
            for (const std::string& given : setup.environment)
                dropped = dropped || given.substr(0, given.find('=')) == name;
            if (!dropped) env.push_back(entry);
        }
        env.insert(env.end(), setup.environment.begin(), setup.environment.end());
        std::vector<std::string> args{setup.program};
        args.insert(args.end(), setup.arguments.begin(), setup.arguments.end());
        // Built before the fork: the child calls nothing but what is safe there.
        std::vector<char*> argv = pointers(args);
        std::vector<char*> envp = pointers(env);

        int out[2];
        int err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        m_pid = ::fork();
        if (m_pid < 0) throw std::runtime_error("fork");
        if (m_pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            if (!setup.workDir.empty() && ::chdir(setup.workDir.c_str()) != 0) ::_exit(126);
            // Whatever the test itself was started with (a background job, nohup).
            struct sigaction given {};
            given.sa_handler = SIG_DFL;
            for (const int signal : {SIGHUP, SIGINT, SIGTERM}) ::sigaction(signal, &given, nullptr);
            given.sa_handler = SIG_IGN;
            for (const int signal : setup.ignoredSignals) ::sigaction(signal, &given, nullptr);
            ::execve(setup.program.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        m_out = out[0];
        m_err = err[0];
        for (const int fd : {m_out, m_err}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }

    ~ChildProgram() {
        if (!m_status) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        for (const int fd : {m_out, m_err})
            if (fd >= 0) ::close(fd);
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    pid_t pid() const { return m_pid; }

    // Its outputs that are still open, to be waited on.
    std::vector<int> openOutputs() const {
        std::vector<int> fds;
        for (const int fd : {m_out, m_err})
            if (fd >= 0) fds.push_back(fd);
        return fds;
    }
    // Takes what its outputs hold now. False once both have closed, which they do when it
    // ends.
    bool collect() {
        drain(m_out, m_output);
        drain(m_err, m_errors);
        return m_out >= 0 || m_err >= 0;
    }
    // Collects its outputs to their end, at most timeoutMs; false when the time ran out.
    bool finish(int timeoutMs) {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (collect()) {
            const long long left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return false;
            std::vector<pollfd> fds;
            for (const int fd : openOutputs()) fds.push_back({fd, POLLIN, 0});
            ::poll(fds.data(), fds.size(), static_cast<int>(left));
        }
        return true;
    }
    // Waits for its end: its exit status, or 128 and the signal that ended it.
    int wait() {
        if (!m_status) {
            int status = 0;
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return *m_status;
    }

    const std::string& output() const { return m_output; }
    const std::string& errors() const { return m_errors; }

private:
    static std::vector<char*> pointers(std::vector<std::string>& texts) {
        std::vector<char*> p;
        for (std::string& t : texts) p.push_back(t.data());
        p.push_back(nullptr);
        return p;
    }
    static void drain(int& fd, std::string& into) {
        while (fd >= 0) {
            char chunk[4096];
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n > 0) {
                into.append(chunk, static_cast<std::size_t>(n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                ::close(fd);
                fd = -1;
            } else if (errno == EAGAIN) {
                break;
            }
        }
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    std::string m_output;
    std::string m_errors;
    std::optional<int> m_status;
};

}  // namespace testing_support
