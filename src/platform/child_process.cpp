/*
 * Runs a program as a child whose stdin, stdout and stderr are pipes, with non-blocking ends on
 * this side, and whose environment is the runner's own with the given entries replacing those of
 * the same name. start ends any earlier child first and returns 0 or an errno value; exited reaps
 * without blocking and hands back the wait status once; stop closes the pipes, sends SIGTERM,
 * waits up to a grace period, then sends SIGKILL and reaps. reaped clears the pid and pidfd, so
 * later calls find no child.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

// The runner's own environment, copied into the child's.
extern char** environ;

namespace platform {
namespace {

// Each end of a pipe closes in the child by itself, at its exec; the three it keeps are
// put in place by posix_spawn.
bool makePipe(UniqueFd& readEnd, UniqueFd& writeEnd) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
    return true;
}

bool nonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// The pointers point into texts, which must outlive them; the null at the end closes the array as
// exec-style calls expect.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> p;
    p.reserve(texts.size() + 1);
    for (std::string& t : texts) p.push_back(t.data());
    p.push_back(nullptr);
    return p;
}

// An entry without '=' is taken as a name whole, since find gives npos and substr takes
// everything.
std::string nameOf(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

// Frees what posix_spawn was given, on every way out.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    bool ready = false;
    SpawnSetup() {
        ready = ::posix_spawn_file_actions_init(&actions) == 0;
        if (ready && ::posix_spawnattr_init(&attributes) != 0) {
            ::posix_spawn_file_actions_destroy(&actions);
            ready = false;
        }
    }
    ~SpawnSetup() {
        if (!ready) return;
        ::posix_spawnattr_destroy(&attributes);
        ::posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

// A start with an empty argv still ends the earlier child and returns EINVAL.
int ChildProcess::start(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    stop();
    if (argv.empty()) return EINVAL;
    UniqueFd childInput, childOutput, childErrors;
    if (!makePipe(childInput, m_input) || !makePipe(m_output, childOutput) ||
        !makePipe(m_errors, childErrors))
        return errno;
    // The ends kept here are non-blocking, so reading or writing them never stalls the caller.
    for (const int fd : {m_input.get(), m_output.get(), m_errors.get()})
        if (!nonBlocking(fd)) return errno;

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        // E.g. a given "LANG=C" drops the inherited "LANG=…"; the given entries are added at the
        // end below.
        for (const std::string& given : environment) replaced = replaced || nameOf(given) == nameOf(entry);
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), environment.begin(), environment.end());
    // A copy, because data() on the const strings of argv gives const pointers.
    std::vector<std::string> args = argv;
    std::vector<char*> argp = pointers(args);
    std::vector<char*> envp = pointers(env);

    SpawnSetup setup;
    if (!setup.ready) return ENOMEM;
    ::posix_spawn_file_actions_adddup2(&setup.actions, childInput.get(), STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&setup.actions, childOutput.get(), STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&setup.actions, childErrors.get(), STDERR_FILENO);
    // What another part of the program opened without O_CLOEXEC does not go with it either.
    ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    // The child starts with no blocked signals, whatever this process blocks.
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&setup.attributes, &none);
    // The runner blocks the stop signals to read them from a descriptor, and a program may
    // ignore SIGPIPE: neither is the child's business.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGCHLD}) sigaddset(&defaults, s);
    ::posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    ::posix_spawnattr_setpgroup(&setup.attributes, 0);
    ::posix_spawnattr_setflags(&setup.attributes,
                               POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    // With setpgroup 0 the child leads a process group of its own.
    pid_t pid = -1;
    const int error = ::posix_spawnp(&pid, args.front().c_str(), &setup.actions, &setup.attributes,
                                     argp.data(), envp.data());
    // On failure no pipe ends stay open here and m_pid is left as stop set it.
    if (error != 0) {
        m_input.reset();
        m_output.reset();
        m_errors.reset();
        return error;
    }
    m_pid = pid;
    // The pidfd becomes readable when the child exits; stop polls it rather than sleeping in
    // steps.
    m_end.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    return 0;
}

// Returns the raw wait status once; after reaped m_pid is -1 and every later call gives nullopt.
std::optional<int> ChildProcess::exited() {
    if (m_pid <= 0) return std::nullopt;
    int status = 0;
    pid_t got = -1;
    do {
        got = ::waitpid(m_pid, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == 0) return std::nullopt;
    // ECHILD: someone else reaped it (a SIGCHLD ignored); it is gone all the same.
    if (got < 0) status = 0;
    reaped();
    return status;
}

// Closing the child's stdin first lets a child reading it see end of input and end by itself.
void ChildProcess::stop(int graceMs) {
    m_input.reset();
    m_output.reset();
    m_errors.reset();
    if (m_pid <= 0) return;
    if (exited()) return;
    ::kill(m_pid, SIGTERM);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(graceMs);
    while (!exited()) {
        // Rounding up keeps 0.4 ms left as 1 ms, so the last wait is not skipped.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        // Without a pidfd the loop checks about once a millisecond.
        if (m_end) {
            pollfd p{m_end.get(), POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(left));
        } else {
            ::poll(nullptr, 0, 1);
        }
    }
    // exited has reaped the child when it ended within the grace period.
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    // A blocking wait: after SIGKILL the child is reaped before stop returns.
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    reaped();
}

void ChildProcess::reaped() {
    m_pid = -1;
    m_end.reset();
}

// E.g. a child ended by SIGKILL gives "остановлена сигналом 9"; a normal exit gives its exit code.
std::string ChildProcess::statusText(int status) {
    if (WIFSIGNALED(status)) return "остановлена сигналом " + std::to_string(WTERMSIG(status));
    return "завершилась с кодом " + std::to_string(WEXITSTATUS(status));
}

}  // namespace platform
