#pragma once

#include <poll.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_program.h"
#include "support/pty_device.h"

namespace testing_support {

// A device on a pseudo-terminal that follows a script while a program talks to it: it
// answers the commands it knows (each ends with a CR) with packets after the delays given,
// sends a banner once the program has opened the port, may vanish, and keeps every byte
// the program sent. It waits only on its descriptors, with deadlines.
class ScriptedDevice {
public:
    struct Send {
        int afterMs = 0;
        std::string bytes{};
        bool vanish = false;  // instead of sending: the device is gone
    };

    std::string path() const { return m_pty.slavePath(); }
    PtyDevice& pty() { return m_pty; }

    void answer(const std::string& command, std::vector<Send> sends) {
        m_answers[command] = std::move(sends);
    }
    // The answer to every command that has none of its own.
    void answerEvery(std::vector<Send> sends) { m_everyAnswer = std::move(sends); }
    // Sent once the program has the port open.
    void onOpen(std::vector<Send> sends) { m_onOpen = std::move(sends); }
    // Told of each command as it arrives, before it is answered.
    std::function<void(const std::string& command)> heard;

    // Plays the device until the program's outputs close, at most timeoutMs; false when the
    // time ran out first.
    bool play(ChildProgram& program, int timeoutMs) {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (program.collect()) {
            const Clock::time_point now = Clock::now();
            if (now >= deadline) return false;
            noticeOpen(now);
            fireDue(now);
            std::vector<pollfd> fds;
            for (const int fd : program.openOutputs()) fds.push_back({fd, POLLIN, 0});
            const bool listening = m_opened && !m_letGo && m_pty.isUp();
            if (listening) fds.push_back({m_pty.masterFd(), POLLIN, 0});
            Clock::time_point until = deadline;
            if (!m_due.empty()) until = std::min(until, m_due.begin()->first);
            // While the port is not open yet, the master side can only say so at once.
            if (!m_opened) until = std::min(until, now + std::chrono::milliseconds(kOpenCheckMs));
            const long long wait = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
            ::poll(fds.data(), fds.size(), static_cast<int>(std::max(0LL, wait)));
            if (listening) {
                const short events = fds.back().revents;
                if (events & POLLIN) take(m_pty.drain(), Clock::now());
                // The program has let the port go.
                if (events & POLLHUP) m_letGo = true;
            }
        }
        return true;
    }

    // Every byte the program sent, in order.
    const std::string& received() const { return m_received; }
    bool opened() const { return m_opened; }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr int kOpenCheckMs = 5;

    void noticeOpen(Clock::time_point now) {
        if (m_opened || !m_pty.isUp()) return;
        pollfd p{m_pty.masterFd(), POLLIN, 0};
        ::poll(&p, 1, 0);
        if (p.revents & POLLHUP) return;
        m_opened = true;
        schedule(m_onOpen, now);
    }
    void take(const std::string& bytes, Clock::time_point now) {
        m_received += bytes;
        m_line += bytes;
        for (std::size_t cr; (cr = m_line.find('\r')) != std::string::npos;) {
            const std::string command = m_line.substr(0, cr);
            m_line.erase(0, cr + 1);
            if (heard) heard(command);
            if (const auto found = m_answers.find(command); found != m_answers.end())
                schedule(found->second, now);
            else
                schedule(m_everyAnswer, now);
        }
    }
    void schedule(const std::vector<Send>& sends, Clock::time_point from) {
        for (const Send& s : sends) m_due.emplace(from + std::chrono::milliseconds(s.afterMs), s);
    }
    void fireDue(Clock::time_point now) {
        while (!m_due.empty() && m_due.begin()->first <= now) {
            const Send s = m_due.begin()->second;
            m_due.erase(m_due.begin());
            if (!m_pty.isUp()) continue;
            if (s.vanish)
                m_pty.hangUp();
            else
                m_pty.send(s.bytes);
        }
    }

    PtyDevice m_pty;
    std::map<std::string, std::vector<Send>> m_answers;
    std::vector<Send> m_everyAnswer;
    std::vector<Send> m_onOpen;
    std::multimap<Clock::time_point, Send> m_due;
    std::string m_received;
    std::string m_line;
    bool m_opened = false;
    bool m_letGo = false;
};

}  // namespace testing_support
