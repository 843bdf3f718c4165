#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/unique_fd.h"

namespace platform {

// A program started for the terminal, with its standard input, output and error as pipes
// of ours that never block, found in PATH as a shell would find it but started without
// one, so that no word of its arguments is read as anything but itself. It inherits none
// of our descriptors, no blocked signal and no ignored one, and runs in a process group of
// its own, so that a signal meant for us reaches it only through stop().
//
// Whatever way it ends, it is reaped: by exited() once it has, by stop(), at the latest
// when this object goes.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess() { stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts argv[0] with the arguments after it, in our environment with `environment`
    // (NAME=VALUE) put over it. 0, or the system's error: ENOENT when PATH holds no such
    // program.
    int start(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});

    bool running() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    // Our ends of its pipes; -1 once closed.
    int input() const { return m_input.get(); }
    int output() const { return m_output.get(); }
    int errors() const { return m_errors.get(); }
    void closeInput() { m_input.reset(); }
    void closeOutput() { m_output.reset(); }
    void closeErrors() { m_errors.reset(); }
    // Polls readable once it has ended; -1 where the system offers no such descriptor.
    int endHandle() const { return m_end.get(); }

    // Its wait status (as waitpid() gives it) once it has ended, reaping it then; nothing
    // while it runs. Asks without waiting.
    std::optional<int> exited();
    // Ends it: SIGTERM, and SIGKILL if it is still there after graceMs (of real time, which
    // a program that takes its signal needs only a moment of); reaped before this returns.
    // Our ends of its pipes close first, so that it does not wait on them. Nothing when it
    // is not running.
    void stop(int graceMs = kStopGraceMs);

    static constexpr int kStopGraceMs = 100;

    // Its status in words: "завершилась с кодом 1", "остановлена сигналом 15".
    static std::string statusText(int waitStatus);

private:
    void reaped();

    pid_t m_pid = -1;
    UniqueFd m_input;
    UniqueFd m_output;
    UniqueFd m_errors;
    UniqueFd m_end;
};

}  // namespace platform
