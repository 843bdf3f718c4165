#include "runner/session.h"

#include <poll.h>
#include <sys/socket.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "commands/command_file_lines.h"
#include "platform/network_serial_port.h"
#include "platform/rfc2217.h"
#include "platform/telnet_codec.h"
#include "runner/run_plan.h"
#include "runner/shown_bytes.h"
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
        m_results = session.machine().results().front();
        m_result = m_results.front();
        session.close();
        return true;
    }

    const StepResult& result() const { return m_result; }
    const std::vector<StepResult>& results() const { return m_results; }
    // The SET-CONTROL values the server was asked after the open, with the time each came.
    const std::vector<std::pair<std::int64_t, int>>& controls() const { return m_controls; }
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
        // The line's controls asked after the open, each answered as kept, as a server of a
        // port with the lines does.
        const std::string setControl("\xff\xfa\x2c\x05", 4);
        while (open && m_heard.size() >= 7 && m_heard.compare(0, 4, setControl) == 0 &&
               m_heard.compare(5, 2, "\xff\xf0") == 0) {
            const auto value = static_cast<std::uint8_t>(m_heard[4]);
            m_controls.emplace_back(sinceOpen, value);
            m_server.say(platform::TelnetCodec::subnegotiation(
                platform::TelnetCodec::kComPortOption,
                std::string{static_cast<char>(platform::rfc2217::kSetControl + 100), static_cast<char>(value)}));
            m_heard.erase(0, 7);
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
    std::vector<StepResult> m_results;
    std::vector<std::pair<std::int64_t, int>> m_controls;
};

// A device on a port that keeps everything in memory, on the test's clock. Each call on the
// control lines and each write is written down with its time; the device answers every
// command with OK, and, as a board with the usual auto-reset, restarts and says "ready"
// 50 ms after DTR has been high and is low again.
class BoardPort final : public platform::SerialPort {
public:
    explicit BoardPort(const testing_support::FakeClock& clock) : m_clock(clock) {}

    bool keepsDtr = true;  // false: takes DTR quietly and names it as not kept
    QString refuses;       // "dtr", "rts" or "break": that call fails
    QStringList journal;   // "dtr on@150", "write AT$0D@151"
    std::string answer = "OK\r\n";  // said 10 ms after each write

    bool open(const std::string&) override { return m_open = true; }
    bool configure(const platform::LineSettings& s) override {
        if (!m_open) return false;
        if (m_settings != s) journal << QString("line dtr=%1 rts=%2@%3").arg(s.dtr).arg(s.rts).arg(now());
        if (!keepsDtr && s.dtr && !m_settings.dtr) note(platform::LineControl::Dtr);
        m_settings = s;
        m_dtr = s.dtr;
        return true;
    }
    std::vector<platform::LineControl> takeNotKept() override { return std::exchange(m_notKept, {}); }
    bool setDtr(bool high) override {
        if (!control("dtr", high)) return false;
        if (!keepsDtr) {
            note(platform::LineControl::Dtr);
            return true;
        }
        if (m_dtr && !high) say(now() + 50, "boot\r\nready\r\n");
        m_dtr = high;
        return true;
    }
    bool setRts(bool high) override { return control("rts", high); }
    bool setBreak(bool on) override { return control("break", on); }
    void purge() override {}
    std::uint32_t queuedBytes() override { return static_cast<std::uint32_t>(arrived().size()); }
    std::size_t read(std::uint8_t* buffer, std::size_t count) override {
        const std::string ready = arrived();
        const std::size_t n = std::min(count, ready.size());
        std::copy_n(ready.begin(), n, buffer);
        m_readFrom += n;
        return n;
    }
    std::optional<std::size_t> write(const std::uint8_t* data, std::size_t count) override {
        const std::string bytes(reinterpret_cast<const char*>(data), count);
        journal << "write " + QString::fromStdString(runner::shownText(bytes)) + "@" + QString::number(now());
        say(now() + 10, answer);
        return count;
    }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }

    // When the device next says something, if it has anything left to say.
    std::optional<std::int64_t> nextSaying() const {
        for (const auto& [at, bytes] : m_sayings)
            if (at > now()) return at;
        return std::nullopt;
    }

private:
    std::int64_t now() const { return m_clock.steadyMs(); }
    bool control(const char* line, bool on) {
        journal << QString("%1 %2@%3").arg(line, on ? "on" : "off").arg(now());
        return refuses != line;
    }
    void note(platform::LineControl c) {
        if (std::find(m_notKept.begin(), m_notKept.end(), c) == m_notKept.end()) m_notKept.push_back(c);
    }
    void say(std::int64_t at, std::string bytes) { m_sayings.emplace_back(at, std::move(bytes)); }
    // What has come by now and not been read.
    std::string arrived() const {
        std::string all;
        for (const auto& [at, bytes] : m_sayings)
            if (at <= now()) all += bytes;
        return all.substr(std::min(m_readFrom, all.size()));
    }

    const testing_support::FakeClock& m_clock;
    bool m_open = false;
    bool m_dtr = false;
    platform::LineSettings m_settings{};
    std::vector<std::pair<std::int64_t, std::string>>
        m_sayings;  // in the order said, which is time order here
    std::size_t m_readFrom = 0;
    std::vector<platform::LineControl> m_notKept;
};

// sarvik-run's session on the board, on a clock that moves only when the session sleeps:
// by what it asked for, or up to the moment the board next says something.
class BoardRun {
public:
    explicit BoardRun(const QByteArray& file) : m_port(m_clock) {
        m_clock.setWeekMs(0);
        m_options.port = "board";
        commands::CommandFileLines lines;
        lines.separateExpectations();
        lines.feed(file.toStdString());
        lines.finish();
        runner::PlanResult plan = runner::buildPlan("reset.txt", lines);
        if (!plan.plan) qFatal("%s", plan.error.c_str());
        m_plans.push_back(std::move(*plan.plan));
    }

    BoardPort& port() { return m_port; }
    runner::RunOptions& options() { return m_options; }

    // Plays the file; the journal's times count from the open.
    void play() {
        runner::Session session(
            m_options, m_plans,
            {m_port, m_ports, m_clock, [this](pollfd*, nfds_t, int timeoutMs) { return sleep(timeoutMs); }});
        session.notKept = [&](const std::vector<platform::LineControl>& missed) {
            const auto [file, step] = session.machine().position();
            notices << QString::number(m_plans[file].steps[step].line) + ": " +
                           QString::fromStdString(runner::notKeptText(missed));
        };
        runner::SignalWatch stopSignals;
        if (const std::optional<std::string> failed = session.openLog()) qFatal("%s", failed->c_str());
        if (const std::optional<std::string> failed = session.openPort(stopSignals))
            qFatal("%s", failed->c_str());
        for (const platform::LineControl c : session.notKeptAtOpen()) notKeptAtOpen << int(c);
        session.run(stopSignals);
        for (const StepResult& r : session.machine().results().front()) {
            statuses << (r.status == StepResult::Status::Passed ? "PASS" : "NOT");
            if (!r.note.empty()) statuses.back() += ": " + QString::fromStdString(r.note);
        }
        session.close();
    }

    // The time of the first journal entry that reads so after the one at index `after`, and
    // where it stands; -1 for none.
    std::pair<std::int64_t, qsizetype> find(const QString& entry, qsizetype after = -1) const {
        const QStringList& j = m_port.journal;
        for (qsizetype k = after + 1; k < j.size(); ++k) {
            const qsizetype at = j[k].lastIndexOf('@');
            if (j[k].left(at) == entry) return {j[k].mid(at + 1).toLongLong(), k};
        }
        return {-1, -1};
    }
    std::int64_t timeOf(const QString& entry) const { return find(entry).first; }

    QStringList statuses;
    QStringList notices;
    QList<int> notKeptAtOpen;

private:
    int sleep(int timeoutMs) {
        std::int64_t ms = timeoutMs;
        if (const std::optional<std::int64_t> next = m_port.nextSaying())
            ms = std::min<std::int64_t>(ms, *next - m_clock.steadyMs());
        // A session that sleeps no time again and again would never end.
        if (ms == 0 && ++m_idleWakes > 1000) qFatal("the session does not sleep");
        if (ms > 0) m_idleWakes = 0;
        m_clock.advanceMs(static_cast<int>(ms));
        return 0;
    }

    testing_support::FakeClock m_clock;
    BoardPort m_port;
    testing_support::FakePortList m_ports;
    runner::RunOptions m_options;
    std::vector<runner::Plan> m_plans;
    int m_idleWakes = 0;
};

QStringList withoutTimes(const QStringList& journal) {
    QStringList out;
    for (const QString& e : journal) out << e.left(e.lastIndexOf('@'));
    return out;
}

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

    // Over RFC 2217 the actions go out as SET-CONTROL between the commands, each as long as
    // the file says on the session's clock: DTR high then low for a pulse from low, a break
    // on and off, and the command only after them.
    void lineActionsOverTheNetwork() {
        commands::CommandFileLines lines;
        lines.separateExpectations();
        lines.feed("=> pulse dtr 100\n=> break 40\n=> rts on\nAT\n=> contains OK\n");
        lines.finish();
        runner::PlanResult plan = runner::buildPlan("reset.txt", lines);
        QVERIFY(plan.plan);
        NetworkRun run(Server::Answers, plan.plan->steps);
        QVERIFY(run.play());
        QCOMPARE(int(run.results().size()), 4);
        for (const StepResult& r : run.results())
            QCOMPARE(int(r.status), int(StepResult::Status::Passed));
        namespace r = platform::rfc2217;
        std::vector<int> asked;
        for (const auto& [at, value] : run.controls()) asked.push_back(value);
        QCOMPARE(asked, (std::vector<int>{r::kControlDtrOn, r::kControlDtrOff, r::kControlBreakOn,
                                          r::kControlBreakOff, r::kControlRtsOn}));
        const auto& c = run.controls();
        QCOMPARE(c[1].first - c[0].first, std::int64_t(100));
        QCOMPARE(c[3].first - c[2].first, std::int64_t(40));
        QCOMPARE(run.data().size(), size_t(1));
        QCOMPARE(run.data().front().second, std::string("AT\r"));
        QVERIFY(run.data().front().first >= c[4].first);
    }

    // A server that asks the client to hold gets nothing until it lets it go on: the
    // command waits in the sender and goes out whole then, or, held longer than a write may
    // take, is given up as on a local port that takes nothing, and said so.
    // The actions of a command file reach the port between its commands, in the file's
    // order, each as long as it says, on the session's clock: a board is reset, its banner
    // awaited, and checked.
    void lineActionsInOrder_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("dtrAtOpen");
        QTest::addColumn<QStringList>("journal");
        // "ENTRY..ENTRY MS": from one to the next after it, each found after the one before
        QTest::addColumn<QStringList>("spans");
        QTest::newRow("reset, banner, command, break, wait, command")
            << QByteArray(
                   "=> dtr off\n=> pulse dtr 100\n=> await ready\n=> within 500\nAT\n=> contains OK\n=> "
                   "break\n=> wait 500\nATI\n=> contains OK\n")
            << false << QStringList{"line dtr=0 rts=0", "dtr off",  "dtr on",    "dtr off",
                                    "write AT$0D",      "break on", "break off", "write ATI$0D"}
            << QStringList{"dtr on..dtr off 100", "break on..break off 300", "break off..write ATI$0D 500"};
        QTest::newRow("DTR high at open: the pulse takes it low and back")
            << QByteArray("=> pulse dtr 20\nAT\n") << true
            << QStringList{"line dtr=1 rts=0", "dtr off", "dtr on", "write AT$0D"}
            << QStringList{"dtr off..dtr on 20"};
        QTest::newRow("RTS with DTR, as an ESP32's reset")
            << QByteArray("=> dtr off\n=> rts on\n=> wait 100\n=> rts off\n=> break 40\nAT\n") << false
            << QStringList{"line dtr=0 rts=0", "dtr off",   "rts on",     "rts off",
                           "break on",         "break off", "write AT$0D"}
            << QStringList{"rts on..rts off 100", "break on..break off 40", "break off..write AT$0D 0"};
    }
    void lineActionsInOrder() {
        QFETCH(QByteArray, file);
        QFETCH(bool, dtrAtOpen);
        QFETCH(QStringList, journal);
        QFETCH(QStringList, spans);
        BoardRun run(file);
        run.options().dtr = dtrAtOpen;
        run.options().breakMs = 300;
        run.play();
        for (const QString& status : run.statuses) QCOMPARE(status, QString("PASS"));
        QCOMPARE(withoutTimes(run.port().journal), journal);
        qsizetype at = -1;
        for (const QString& span : spans) {
            const qsizetype dots = span.indexOf("..");
            const qsizetype blank = span.lastIndexOf(' ');
            std::int64_t from = 0;
            std::tie(from, at) = run.find(span.left(dots), at);
            const std::int64_t to = run.find(span.mid(dots + 2, blank - dots - 2), at).first;
            QVERIFY2(from >= 0 && to >= 0, qPrintable(span));
            QCOMPARE(QString::number(to - from), span.mid(blank + 1));
        }
        QVERIFY(run.notices.isEmpty());
    }

    // sarvik-run's log ends received lines as the window does under each line end, and its
    // stamps show the 10 ms from a command to its answer when they are the first byte's.
    void logLinesAndStamps_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("lineEnd");
        QTest::addColumn<bool>("firstByte");
        QTest::addColumn<QStringList>("bodies");  // each line of the log after its stamp, without its CR LF
        QTest::addColumn<int>("answerAfterMs");   // from the command's stamp to the answer's
        const int cr = int(serial::LineEnd::Cr), lf = int(serial::LineEnd::Lf),
                  any = int(serial::LineEnd::Any);
        QTest::newRow("LF lines, CR as designed")
            << QByteArray("1 2\n3 4\n") << cr << false << QStringList{"AT\r", "1 23 4"} << 10 + 20 + 1;
        QTest::newRow("LF lines, LF, at the first byte")
            << QByteArray("1 2\n3 4\n") << lf << true << QStringList{"AT\r", "1 2\r\n3 4\r"} << 10;
        QTest::newRow("mixed ends, any") << QByteArray("A\rB\nC\r\n") << any << false
                                         << QStringList{"AT\r", "A\r\nB\r\nC\r"} << 10 + 20 + 1;
        QTest::newRow("CR LF, CR, at the first byte")
            << QByteArray("OK\r\n") << cr << true << QStringList{"AT\r", "OK\r"} << 10;
    }
    void logLinesAndStamps() {
        QFETCH(QByteArray, answer);
        QFETCH(int, lineEnd);
        QFETCH(bool, firstByte);
        QFETCH(QStringList, bodies);
        QFETCH(int, answerAfterMs);
        QTemporaryDir dir;
        BoardRun run("AT\n");
        run.port().answer = answer.toStdString();
        run.options().timeRxMs = 20;
        run.options().timeStamps = true;
        run.options().lineEnd = serial::LineEnd(lineEnd);
        run.options().stamp = firstByte ? serial::RxStamp::FirstByte : serial::RxStamp::Written;
        run.options().logFile = dir.filePath("run.log").toStdString();
        run.play();
        QFile f(dir.filePath("run.log"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray log = f.readAll();
        QVERIFY(log.endsWith("\r\n"));
        QStringList shown;
        QList<int> stampsMs;
        // A line is " [ hh:mm:ss:zzz > ] BODY" and its CR LF; a CR LF inside a body splits it
        // here, and is put back.
        for (const QString& line : QString::fromLatin1(log.chopped(2)).split(QStringLiteral("\r\n"))) {
            if (line.startsWith(QStringLiteral(" [ "))) {
                const QStringList t = line.mid(3, 12).split(':');
                stampsMs << ((t[0].toInt() * 60 + t[1].toInt()) * 60 + t[2].toInt()) * 1000 + t[3].toInt();
                shown << line.mid(20);
            } else {
                shown.back() += "\r\n" + line;
            }
        }
        QCOMPARE(shown, bodies);
        QCOMPARE(stampsMs.size(), 2);
        QCOMPARE(stampsMs[1] - stampsMs[0], answerAfterMs);
        QCOMPARE(run.statuses, QStringList{"PASS"});
    }

    // A device without DTR takes it quietly: what it did not keep is told, at the open and
    // at the action that met it, and the run goes on.
    void deviceWithoutDtr() {
        BoardRun run("=> pulse dtr 100\nAT\n=> contains OK\n=> dtr on\n");
        run.port().keepsDtr = false;
        run.options().dtr = true;
        run.play();
        QCOMPARE(run.notKeptAtOpen, QList<int>{int(platform::LineControl::Dtr)});
        QCOMPARE(run.notices, (QStringList{"1: устройство не поддерживает: DTR; работа идёт без этого",
                                           "4: устройство не поддерживает: DTR; работа идёт без этого"}));
        QCOMPARE(run.statuses, (QStringList{"PASS", "PASS", "PASS"}));
        QCOMPARE(run.timeOf("write AT$0D") - run.timeOf("dtr off"), 100);
    }

    // A device that fails a call on the line is given up as lost, under that step.
    void actionRefused_data() {
        QTest::addColumn<QString>("refuses");
        QTest::addColumn<QString>("note");
        QTest::newRow("a break") << "break"
                                 << "порт потерян: порт не выполнил \"break\"";
        QTest::newRow("a pulse, at its end") << "dtr"
                                             << "порт потерян: порт не выполнил \"pulse dtr 100\"";
    }
    void actionRefused() {
        QFETCH(QString, refuses);
        QFETCH(QString, note);
        BoardRun run(refuses == "dtr" ? "AT\n=> pulse dtr 100\nATI\n" : "AT\n=> break\nATI\n");
        run.port().refuses = refuses;
        run.play();
        QCOMPARE(run.statuses, (QStringList{"PASS", "NOT: " + note, "NOT: не выполнен: " + note}));
        QVERIFY(!run.port().journal.join(' ').contains("ATI"));
    }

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
