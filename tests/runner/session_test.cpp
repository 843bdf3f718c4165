#include "runner/session.h"

#include <poll.h>
#include <sys/socket.h>

#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/network_serial_port.h"
#include "runner/signal_watch.h"
#include "support/fake_clock.h"
#include "support/fake_port_list.h"
#include "support/hex_bytes.h"
#include "support/runner_steps.h"
#include "support/scripted_server.h"
#include "support/test_main.h"

using runner::StepResult;
using testing_support::ScriptedServer;

namespace {

constexpr platform::LineSettings kSession115200_8N1{115200, 8, 0, 0};

// What the server does once the port is open. It answers every command with OK.
enum class Server {
    Answers,
    FallsSilent,  // it answers nothing more, the connection kept
    ClosesAt3s,
    Holds,  // it asks the client to hold its sending, and to go on holdMs later
};

// sarvik-run's session on a port on the network, on a clock that the test moves: between
// the session's sleeps the test plays the server, and each sleep that nothing cuts short
// moves the clock on by what the session asked for. The open itself runs on the real
// connection with the clock standing still.
class NetworkRun {
public:
    NetworkRun(Server behaviour, std::vector<runner::Step> steps, int holdMs = 0)
        : m_behaviour(behaviour), m_holdMs(holdMs), m_port([this] { return m_clock.steadyMs(); }) {
        m_clock.setWeekMs(0);
        m_options.port = m_server.portName();
        m_options.baudRate = kSession115200_8N1.baudRate;
        m_plans.push_back({"check.txt", std::move(steps)});
    }

    // Opens the port and plays the file; false when the port did not open.
    bool play() {
        runner::Session session(m_options, m_plans,
                                {m_port, m_ports, m_clock, [this](pollfd* fds, nfds_t count, int timeoutMs) {
                                     return wait(fds, count, timeoutMs);
                                 }});
        runner::SignalWatch stopSignals;
        m_realStart = std::chrono::steady_clock::now();
        if (session.openPort(stopSignals)) return false;
        m_openedAtMs = m_clock.steadyMs();
        session.run(stopSignals);
        m_result = session.machine().results().front().front();
        session.close();
        return true;
    }

    const StepResult& result() const { return m_result; }
    // When the open ended, on the session's clock.
    std::int64_t openedAtMs() const { return m_openedAtMs; }
    // The sleeps the running session asked for, in milliseconds.
    const std::vector<int>& sleeps() const { return m_sleeps; }
    std::string portName() const { return m_server.portName(); }
    // The data the server got, with the time each piece came.
    const std::vector<std::pair<std::int64_t, std::string>>& data() const { return m_data; }

private:
    static constexpr int kOpenGiveUpMs = 20000;

    int wait(pollfd* fds, nfds_t count, int timeoutMs) {
        serve();
        if (m_port.opening()) {
            // The port's own deadline runs on the test's clock; the test's deadline ends an
            // open that the server never lets finish.
            if (std::chrono::steady_clock::now() - m_realStart > std::chrono::milliseconds(kOpenGiveUpMs))
                m_clock.advanceMs(static_cast<int>(platform::NetworkSerialPort::kOpenTimeoutMs) + 1);
            return ::poll(fds, count, timeoutMs);
        }
        m_sleeps.push_back(timeoutMs);
        const int ready = ::poll(fds, count, 0);
        // A sleep of no time still lets a moment pass, or a session that never sleeps would
        // never reach its end here.
        if (ready == 0) m_clock.advanceMs(std::max(timeoutMs, 1));
        return ready;
    }

    void serve() {
        if (m_server.connection() < 0) {
            if (!m_server.accept(0)) return;
            m_server.say(testing_support::hexBytes("ff fd 2c"));
        }
        if (m_closed) return;
        m_heard += m_server.heardSoFar();
        const bool open = m_openedAtMs >= 0;
        const std::int64_t sinceOpen = open ? m_clock.steadyMs() - m_openedAtMs : -1;
        if (m_behaviour == Server::ClosesAt3s && sinceOpen >= 3000) {
            ::shutdown(m_server.connection(), SHUT_RDWR);
            m_closed = true;
            return;
        }
        if (m_hold == Hold::Holding && sinceOpen >= m_holdMs) {
            m_server.say(flowControl(platform::rfc2217::kFlowControlResume));
            m_hold = Hold::Over;
        }
        const bool answering = !open || m_behaviour != Server::FallsSilent;
        const std::string request = testing_support::settingsRequest(kSession115200_8N1);
        for (std::size_t at; (at = m_heard.find(request)) != std::string::npos;) {
            takeData(m_heard.substr(0, at), answering);
            m_heard.erase(0, at + request.size());
            // Held from the open on, before the first command can go out.
            if (m_behaviour == Server::Holds && m_hold == Hold::NotYet) {
                m_server.say(flowControl(platform::rfc2217::kFlowControlSuspend));
                m_hold = Hold::Holding;
            }
            if (answering) m_server.say(testing_support::settingsAnswers(kSession115200_8N1));
        }
        // What is left is data, unless it may be the start of a request.
        if (open && !m_heard.empty() && m_heard.front() != '\xff') {
            takeData(m_heard, answering);
            m_heard.clear();
        }
    }

    void takeData(const std::string& bytes, bool answering) {
        if (m_openedAtMs < 0 || bytes.empty() || bytes.front() == '\xff') return;
        m_data.emplace_back(m_clock.steadyMs() - m_openedAtMs, bytes);
        if (answering && bytes.find('\r') != std::string::npos) m_server.say("OK\r\n");
    }

    static std::string flowControl(platform::rfc2217::Command code) {
        return platform::TelnetCodec::subnegotiation(platform::TelnetCodec::kComPortOption,
                                                     std::string(1, static_cast<char>(code + 100)));
    }

    enum class Hold { NotYet, Holding, Over };

    Server m_behaviour;
    int m_holdMs;
    testing_support::FakeClock m_clock;
    platform::NetworkSerialPort m_port;
    testing_support::FakePortList m_ports;
    ScriptedServer m_server;
    runner::RunOptions m_options;
    std::vector<runner::Plan> m_plans;
    std::chrono::steady_clock::time_point m_realStart;
    std::int64_t m_openedAtMs = -1;
    std::string m_heard;
    bool m_closed = false;
    Hold m_hold = Hold::NotYet;
    std::vector<int> m_sleeps;
    std::vector<std::pair<std::int64_t, std::string>> m_data;
    StepResult m_result;
};

runner::Step awaitWithin(std::int64_t withinMs) {
    runner::Step step = testing_support::awaitStep(1, "READY");
    step.withinMs = withinMs;
    return step;
}

}  // namespace

class SessionTest : public QObject {
    Q_OBJECT

private slots:
    // The session sleeps between the port's once-a-second probes on a port on the network
    // as on a local one, and the probe tells when the server has gone, whether it closed
    // the connection or stopped answering.
    void networkPortWatched_data() {
        QTest::addColumn<int>("behaviour");
        QTest::addColumn<int>("withinMs");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("note");   // NAME for the port's name
        QTest::addColumn<int>("endedByMs");  // after the open, at the latest
        QTest::newRow("a quiet server that answers: the wait runs out")
            << int(Server::Answers) << 10000 << int(StepResult::Status::Failed) << QString() << 10001;
        QTest::newRow("a server that stops answering")
            << int(Server::FallsSilent) << 20000 << int(StepResult::Status::Error)
            << "порт потерян: NAME пропал: сервер не отвечает больше 3 с" << 5001;
        QTest::newRow("a server that closes the connection")
            << int(Server::ClosesAt3s) << 20000 << int(StepResult::Status::Error)
            << "порт потерян: NAME пропал: соединение с сервером разорвано" << 5001;
    }
    void networkPortWatched() {
        QFETCH(int, behaviour);
        QFETCH(int, withinMs);
        QFETCH(int, status);
        QFETCH(QString, note);
        QFETCH(int, endedByMs);
        NetworkRun run(static_cast<Server>(behaviour), {awaitWithin(withinMs)});
        QVERIFY(run.play());
        QCOMPARE(int(run.result().status), status);
        if (!note.isEmpty()) {
            note.replace("NAME", QString::fromStdString(run.portName()));
            QCOMPARE(QString::fromStdString(run.result().note), note);
        }
        const std::int64_t ended = run.result().endedAt - run.openedAtMs();
        QVERIFY2(ended <= endedByMs, QByteArray::number(qint64(ended)));
        // Nothing is due but the next probe and the end of the wait: the session never
        // sleeps for no time, and wakes only a few times a second.
        int zero = 0;
        for (const int ms : run.sleeps()) zero += ms == 0 ? 1 : 0;
        QCOMPARE(zero, 0);
        const std::size_t seconds =
            static_cast<std::size_t>(run.result().endedAt - run.result().startedAt) / 1000 + 1;
        QVERIFY2(run.sleeps().size() <= 4 * seconds, QByteArray::number(qsizetype(run.sleeps().size())));
    }

    // A server that asks the client to hold gets nothing until it lets it go on: the
    // command waits in the sender and goes out whole then, or, held longer than a write may
    // take, is given up as on a local port that takes nothing, and said so.
    void serverHoldsTheCommand_data() {
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("sent");  // what the server got, "" for nothing
        QTest::newRow("for a moment") << 1500 << int(StepResult::Status::Passed) << QString() << "AT\r";
        QTest::newRow("longer than the write may take")
            << 5000 << int(StepResult::Status::Error)
            << "порт потерян: порт не принял команду целиком: не отправлено 3 из 3 байт"
            << "";
    }
    void serverHoldsTheCommand() {
        QFETCH(int, holdMs);
        QFETCH(int, status);
        QFETCH(QString, note);
        QFETCH(QString, sent);
        runner::Step command = testing_support::commandStep(1, "AT");
        command.texts = {"OK"};
        command.withinMs = 10000;
        NetworkRun run(Server::Holds, {command}, holdMs);
        QVERIFY(run.play());
        QCOMPARE(QString::fromStdString(run.result().note), note);
        QCOMPARE(int(run.result().status), status);
        std::string got;
        for (const auto& [atMs, bytes] : run.data()) {
            QVERIFY2(atMs >= holdMs, QByteArray::number(qint64(atMs)));
            got += bytes;
        }
        QCOMPARE(QString::fromStdString(got), sent);
    }
};

SARVIK_TEST_MAIN(SessionTest)
#include "session_test.moc"
