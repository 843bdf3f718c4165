#pragma once

#include <poll.h>

#include <algorithm>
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
    bool play(ChildProgram& program, int timeoutMs) { return playAll(program, {this}, timeoutMs); }

    // Plays several devices at once for one program, the same way; eachTurn, when given, is
    // called once a turn, as the program's outputs or a device wake the player.
    static bool playAll(ChildProgram& program, const std::vector<ScriptedDevice*>& devices, int timeoutMs,
                        const std::function<void()>& eachTurn = {}) {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (program.collect()) {
            if (eachTurn) eachTurn();
            const Clock::time_point now = Clock::now();
            if (now >= deadline) return false;
            std::vector<pollfd> fds;
            for (const int fd : program.openOutputs()) fds.push_back({fd, POLLIN, 0});
            const std::size_t first = fds.size();
            Clock::time_point until = deadline;
            for (ScriptedDevice* d : devices) {
                d->noticeOpen(now);
                d->fireDue(now);
                d->m_listening = d->m_opened && !d->m_letGo && d->m_pty.isUp();
                if (d->m_listening) fds.push_back({d->m_pty.masterFd(), POLLIN, 0});
                if (!d->m_due.empty()) until = std::min(until, d->m_due.begin()->first);
                // While the port is not open yet, the master side can only say so at once.
                if (!d->m_opened) until = std::min(until, now + std::chrono::milliseconds(kOpenCheckMs));
            }
            const long long wait = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
            ::poll(fds.data(), fds.size(), static_cast<int>(std::max(0LL, wait)));
            std::size_t k = first;
            for (ScriptedDevice* d : devices) {
                if (!d->m_listening) continue;
                const short events = fds[k++].revents;
                if (events & POLLIN) d->take(d->m_pty.drain(), Clock::now());
                // The program has let the port go.
                if (events & POLLHUP) d->m_letGo = true;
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
    bool m_listening = false;
};

}  // namespace testing_support
