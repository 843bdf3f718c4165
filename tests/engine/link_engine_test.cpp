#include "serial/link_engine.h"

#include <QTest>
#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "serial/line_time.h"
#include "serial/log_format.h"
#include "serial/receive_rules.h"
#include "support/fake_clock.h"
#include "support/fake_port_list.h"
#include "support/fake_serial_port.h"
#include "support/test_main.h"

namespace link_engine_test {

const char* causeName(serial::LossCause cause) {
    switch (cause) {
        case serial::LossCause::DeviceGone:
            return "DeviceGone";
        case serial::LossCause::ConnectionClosed:
            return "ConnectionClosed";
        case serial::LossCause::NoAnswer:
            return "NoAnswer";
        case serial::LossCause::SettingsRefused:
            return "SettingsRefused";
    }
    return "?";
}

const char* changeName(serial::LinkCounters::Change change) {
    using Change = serial::LinkCounters::Change;
    switch (change) {
        case Change::Reset:
            return "Reset";
        case Change::Bytes:
            return "Bytes";
        case Change::Sends:
            return "Sends";
        case Change::Reads:
            return "Reads";
        case Change::Gaps:
            return "Gaps";
    }
    return "?";
}

// Control characters as C escapes, so that a table reads them.
QString shown(std::string_view text) {
    QString out;
    for (const char c : text) {
        if (c == '\r')
            out += QStringLiteral("\\r");
        else if (c == '\n')
            out += QStringLiteral("\\n");
        else
            out += QChar::fromLatin1(c);
    }
    return out;
}

// Everything the engine tells, one line each, in the order told. A packet reads
// "packet SIZE BODY" (its bytes shown when short, "-" for a body of nothing), then "more"
// and "before=N" where they apply.
class RecordingObserver final : public serial::LinkObserver {
public:
    QStringList events;
    std::string packetBytes;  // every packet's bytes, one after the other
    bool withCounters = false;
    std::function<void(const serial::ReceivedPacket&)> onPacket;

    void mark(const QString& text) { events << text; }

    void packetReceived(const serial::ReceivedPacket& packet) override {
        packetBytes += packet.bytes;
        QString line = QStringLiteral("packet %1 ").arg(packet.bytes.size());
        if (!packet.body)
            line += QLatin1Char('-');
        else
            line += packet.bytes.size() <= 16 ? shown(*packet.body) : QStringLiteral("*");
        if (packet.moreWaiting) line += QStringLiteral(" more");
        if (packet.beforeCommand > 0) line += QStringLiteral(" before=%1").arg(packet.beforeCommand);
        events << line;
        if (onPacket) onPacket(packet);
    }
    void commandSent(const serial::SentCommand& command) override {
        events << QStringLiteral("sent ") + shown(command.echo);
    }
    void commandNotSent(const serial::CommandNotSent& failure) override {
        events << QStringLiteral("notSent %1/%2").arg(failure.notSent).arg(failure.total);
    }
    void portLost(const serial::PortLoss& loss) override {
        events << QStringLiteral("lost %1 %2").arg(QString::fromStdString(loss.name), causeName(loss.cause));
    }
    void countersChanged(const serial::CountersChange& change) override {
        if (!withCounters) return;
        const serial::LinkCounters::Values& v = change.values;
        QString line = QStringLiteral("counters ") + changeName(change.what);
        using Change = serial::LinkCounters::Change;
        if (change.what == Change::Bytes)
            line += QStringLiteral(" tx=%1 rx=%2").arg(v.txBytesTotal).arg(v.rxBytesTotal);
        if (change.what == Change::Sends) line += QStringLiteral(" %1").arg(v.sendCount);
        if (change.what == Change::Reads) line += QStringLiteral(" %1").arg(v.readCount);
        if (change.what == Change::Gaps)
            line += QStringLiteral(" %1..%2").arg(v.minTimeWaitMs).arg(v.maxTimeWaitMs);
        events << line;
    }
    void portStateChanged() override { events << QStringLiteral("state"); }
    void bytesCollected() override { events << QStringLiteral("collected"); }
};

// Every chunk the line's tap hears: "rx@MS TEXT" or "tx@MS TEXT", MS on the steady clock.
class RecordingTap final : public serial::LineTap {
public:
    QStringList chunks;
    void lineBytes(serial::Direction direction, std::string_view bytes, std::int64_t steadyMs) override {
        chunks << QStringLiteral("%1@%2 %3")
                      .arg(direction == serial::Direction::Sent ? QStringLiteral("tx") : QStringLiteral("rx"))
                      .arg(steadyMs)
                      .arg(shown(bytes));
    }
};

constexpr const char* kPortName = "/dev/fake0";

// A packet as the observer heard of it, its body copied as told.
struct Heard {
    std::string bytes;
    bool moreWaiting = false;
    std::optional<std::string> body;
    bool operator==(const Heard&) const = default;
};

// The packet rule on a driver that is asked for its queue before every read and read no
// further than the packet's free room allows: 32 rounds a poll at most, a round for each
// packet cut for its size while bytes wait; cut for the time-out once the line has been
// idle longer than TimeRX (HEX at any cut), and past 1500 bytes at once.
class QueueRule {
public:
    QueueRule(int timeRx, bool hex) : m_timeRx(timeRx), m_hex(hex) {}
    std::string queue;
    std::vector<Heard> packets;
    int reads = 0;
    // What the device sends while the report of the packet of that index is under way.
    std::map<std::size_t, std::string> sentDuringPacket;

    void poll(int nowMs) {
        for (int round = 0; round < 32; ++round) {
            if (!queue.empty() && m_packet.size() < 2048) {
                const std::size_t n = std::min(queue.size(), 2048 - m_packet.size());
                m_packet += queue.substr(0, n);
                queue.erase(0, n);
                m_lastDataMs = nowMs;
                ++reads;
            }
            const bool idle = nowMs - m_lastDataMs > m_timeRx;
            if (idle && !m_hex) return cut(true);
            const bool large = m_packet.size() > 1500;
            if (idle || large) cut(false);
            if (idle || !large || queue.empty()) return;
        }
    }

private:
    void cut(bool timeout) {
        if (m_packet.empty() || !(m_hex || timeout || m_packet.size() > 1500)) return;
        packets.push_back({m_packet, !queue.empty(), serial::receivedBody(m_packet, m_hex)});
        m_packet.clear();
        if (const auto it = sentDuringPacket.find(packets.size() - 1); it != sentDuringPacket.end())
            queue += it->second;
    }
    int m_timeRx;
    bool m_hex;
    std::string m_packet;
    int m_lastDataMs = 0;
};

}  // namespace link_engine_test

using link_engine_test::Heard;
using link_engine_test::kPortName;
using link_engine_test::QueueRule;
using link_engine_test::RecordingObserver;
using link_engine_test::RecordingTap;
using link_engine_test::shown;

// The link engine alone, on a port the test plays and a clock the test moves: what it cuts,
// sends and notices, as its observer is told.
class LinkEngineTest : public QObject {
    Q_OBJECT

    testing_support::FakeClock m_clock;
    testing_support::FakePortList m_ports;
    testing_support::FakeSerialPort m_port;
    RecordingObserver m_observer;
    std::unique_ptr<serial::LinkEngine> m_engine;

    void openPort() {
        QVERIFY(m_engine->port().open(
            {.portName = kPortName, .baudText = "9600", .byteSize = 8, .stopIndex = 0}));
        QVERIFY(m_engine->port().isOpen());
        m_observer.events.clear();
    }

    // One script step:
    //   "dev:TEXT"        the device sends TEXT
    //   "fill:N:C"        the device sends N bytes C
    //   "+N"              N ms pass (marked in the events)
    //   "+allow:N"        the time a write of N bytes is allowed passes (marked as "+allow")
    //   "poll"            one receive poll
    //   "rest"            what has come is handed over as the last packet
    //   "send:TEXT"       TEXT goes out, with "TEXT" as its echo ("dropped TEXT" if refused)
    //   "cont"            the sender carries on
    //   "check"           marks the counters and whether a command is going out
    //   "close", "open"   the port closes, and opens again
    void play(const QStringList& script) {
        for (const QString& step : script) {
            if (step.startsWith(QLatin1String("dev:"))) {
                m_port.deliver(step.mid(4).toStdString());
            } else if (step.startsWith(QLatin1String("fill:"))) {
                const QStringList parts = step.split(QLatin1Char(':'));
                m_port.deliver(std::string(parts[1].toUInt(), parts[2].at(0).toLatin1()));
            } else if (step.startsWith(QLatin1String("+allow:"))) {
                const std::int64_t allowed =
                    serial::writeAllowanceMs(step.mid(7).toUInt(), m_engine->port().lineSettings());
                m_clock.advanceMs(static_cast<int>(allowed));
                m_observer.mark(QStringLiteral("+allow"));
            } else if (step.startsWith(QLatin1Char('+'))) {
                m_clock.advanceMs(step.mid(1).toInt());
                m_observer.mark(step);
            } else if (step == QLatin1String("poll")) {
                m_engine->poll();
            } else if (step == QLatin1String("rest")) {
                m_engine->handOverRest();
            } else if (step.startsWith(QLatin1String("send:"))) {
                const std::string text = step.mid(5).toStdString();
                if (!m_engine->send({text, text})) m_observer.mark(QStringLiteral("dropped ") + shown(text));
            } else if (step == QLatin1String("close")) {
                m_engine->port().close();
            } else if (step == QLatin1String("open")) {
                QVERIFY(m_engine->port().open(
                    {.portName = kPortName, .baudText = "9600", .byteSize = 8, .stopIndex = 0}));
            } else if (step == QLatin1String("cont")) {
                m_engine->continueSending();
            } else if (step == QLatin1String("check")) {
                const serial::LinkCounters& c = m_engine->counters();
                m_observer.mark(QStringLiteral("tx=%1 sends=%2%3")
                                    .arg(c.txBytesTotal())
                                    .arg(c.sendCount())
                                    .arg(m_engine->sending() ? QStringLiteral(" sending") : QString()));
            } else {
                QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
            }
        }
    }

private slots:
    void init() {
        m_port = testing_support::FakeSerialPort();
        m_observer = RecordingObserver();
        m_clock.setWeekMs(1000);
        m_engine = std::make_unique<serial::LinkEngine>(m_port, m_ports, m_clock, m_observer);
    }
    void cleanup() { m_engine.reset(); }

    void packetsAreCut_data() {
        QTest::addColumn<int>("timeRx");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("events");

        QTest::newRow("cut once the line has been idle longer than TimeRX")
            << 10 << false << QStringList{"dev:OK\r", "poll", "+10", "poll", "+1", "poll"}
            << QStringList{"+10", "+1", "packet 3 OK\\r"};
        QTest::newRow("bytes that keep coming hold the cut off")
            << 10 << false << QStringList{"dev:A", "poll", "+8", "dev:B", "poll", "+8", "poll", "+3", "poll"}
            << QStringList{"+8", "+8", "+3", "packet 2 AB"};
        QTest::newRow("TimeRX 0 cuts at the next millisecond")
            << 0 << false << QStringList{"dev:OK", "poll", "poll", "+1", "poll"}
            << QStringList{"+1", "packet 2 OK"};
        QTest::newRow("past 1500 bytes the packet goes without waiting")
            << 1000 << false << QStringList{"fill:1501:a", "poll"} << QStringList{"packet 1501 *"};
        QTest::newRow("1500 bytes still wait for the time-out")
            << 50 << false << QStringList{"fill:1500:a", "poll", "+51", "poll"}
            << QStringList{"+51", "packet 1500 *"};
        QTest::newRow("a full buffer goes with more waiting; the rest waits for its time-out")
            << 1000 << false << QStringList{"fill:3000:a", "poll", "+1001", "poll"}
            << QStringList{"packet 2048 * more", "+1001", "packet 952 *"};
        QTest::newRow("a flood is read on in the same poll while cuts leave bytes waiting")
            << 1000 << false << QStringList{"fill:6000:a", "poll"}
            << QStringList{"packet 2048 * more", "packet 2048 * more", "packet 1904 *"};
        QTest::newRow("line feeds alone show as nothing")
            << 10 << false << QStringList{"dev:\n\n", "poll", "+11", "poll"}
            << QStringList{"+11", "packet 2 -"};
        QTest::newRow("HEX") << 10 << true << QStringList{"dev:OK\r", "poll", "+11", "poll"}
                             << QStringList{"+11", "packet 3 4F 4B 0D"};
        QTest::newRow("what has come goes as the last packet at the end")
            << 1000 << false << QStringList{"dev:par", "poll", "dev:tial", "rest"}
            << QStringList{"collected", "packet 7 partial"};
        QTest::newRow("nothing come, nothing handed over at the end")
            << 1000 << false << QStringList{"poll", "+2000", "poll", "rest"} << QStringList{"+2000"};
    }
    void packetsAreCut() {
        QFETCH(int, timeRx);
        QFETCH(bool, hex);
        QFETCH(QStringList, script);
        QFETCH(QStringList, events);
        openPort();
        m_engine->setTimeRX(timeRx);
        m_engine->setMode(hex ? serial::OutputMode::Hex : serial::OutputMode::Ascii);
        std::string delivered;
        for (const QString& step : script) {
            if (step.startsWith(QLatin1String("dev:"))) delivered += step.mid(4).toStdString();
            if (step.startsWith(QLatin1String("fill:")))
                delivered += std::string(step.split(QLatin1Char(':'))[1].toUInt(), 'a');
        }
        play(script);
        QCOMPARE(m_observer.events, events);
        // Cut where they may be, the packets together are what the device said.
        if (m_engine->bufferedBytes() == 0) QCOMPARE(m_observer.packetBytes, delivered);
        QCOMPARE(m_engine->counters().rxBytesTotal(),
                 std::int32_t(m_observer.packetBytes.size() + m_engine->bufferedBytes()));
    }

    // The chosen line end makes the bodies; with either end taken, an LF that opens a packet
    // after one that ended in CR is the second half of a CR LF cut apart, not a line.
    void lineEndsMakeTheBodies_data() {
        QTest::addColumn<int>("end");
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("events");
        const int cr = static_cast<int>(serial::LineEnd::Cr);
        const int lf = static_cast<int>(serial::LineEnd::Lf);
        const int any = static_cast<int>(serial::LineEnd::Any);
        const QStringList split{"dev:A\r", "poll", "+11", "poll", "dev:\nB\n", "poll", "+11", "poll"};
        QTest::newRow("CR LF cut apart, CR")
            << cr << split << QStringList{"+11", "packet 2 A\\r", "+11", "packet 3 B"};
        QTest::newRow("CR LF cut apart, LF")
            << lf << split << QStringList{"+11", "packet 2 A", "+11", "packet 3 \\r\\nB\\r"};
        QTest::newRow("CR LF cut apart, any")
            << any << split << QStringList{"+11", "packet 2 A\\r", "+11", "packet 3 B\\r"};
        QTest::newRow("an LF alone after a CR, any: nothing to show")
            << any << QStringList{"dev:A\r", "poll", "+11", "poll", "dev:\n", "poll", "+11", "poll"}
            << QStringList{"+11", "packet 2 A\\r", "+11", "packet 1 -"};
        QTest::newRow("an LF after a packet that ended otherwise, any: an empty line")
            << any << QStringList{"dev:A", "poll", "+11", "poll", "dev:\n", "poll", "+11", "poll"}
            << QStringList{"+11", "packet 1 A", "+11", "packet 1 \\r"};
        QTest::newRow("LF lines, LF") << lf << QStringList{"dev:1 2\n3 4\n", "poll", "+11", "poll"}
                                      << QStringList{"+11", "packet 8 1 2\\r\\n3 4\\r"};
    }
    void lineEndsMakeTheBodies() {
        QFETCH(int, end);
        QFETCH(QStringList, script);
        QFETCH(QStringList, events);
        openPort();
        m_engine->setTimeRX(10);
        m_engine->setLineEnd(static_cast<serial::LineEnd>(end));
        play(script);
        QCOMPARE(m_observer.events, events);
    }

    // A packet carries the time of the poll that took in its first byte, whenever it is cut:
    // after its time-out, for its size, or as the rest at the end.
    void packetsCarryTheirFirstByteTime_data() {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QList<int>>("firstBytesMs");
        QTest::newRow("bytes that keep coming keep the first one's time")
            << QStringList{"+5", "dev:A", "poll", "+8", "dev:B", "poll", "+8", "poll", "+3", "poll"}
            << QList<int>{1005};
        QTest::newRow("the next packet has its own")
            << QStringList{"dev:A", "poll", "+11", "poll", "+40", "dev:B", "poll", "+20", "poll"}
            << QList<int>{1000, 1051};
        QTest::newRow("a packet cut for its size and the rest behind it")
            << QStringList{"+2", "fill:3000:a", "poll", "+7", "poll", "+11", "poll"}
            << QList<int>{1002, 1002};
        QTest::newRow("the rest at the end")
            << QStringList{"dev:par", "poll", "+4", "dev:tial", "rest"} << QList<int>{1000};
    }
    void packetsCarryTheirFirstByteTime() {
        QFETCH(QStringList, script);
        QFETCH(QList<int>, firstBytesMs);
        openPort();
        m_engine->setTimeRX(10);
        QList<int> heard;
        m_observer.onPacket = [&heard](const serial::ReceivedPacket& packet) {
            heard << serial::WeekClockMs(packet.firstByteAt);
        };
        play(script);
        QCOMPARE(heard, firstBytesMs);
    }

    // A closing port purges what its driver holds, and with it what was read ahead of the
    // packet; the packet being collected stays, as it always has.
    void whatWaitedGoesWithAClosedPort() {
        openPort();
        m_engine->setTimeRX(1000);
        play({"fill:5000:a", "send:AT", "close", "open", "dev:B", "poll", "+1001", "poll"});
        QCOMPARE(m_observer.events, (QStringList{"sent AT", "collected", "state", "state",
                                                 "packet 2048 * more before=2048", "+1001", "packet 1 B"}));
    }

    void commandsGoOut_data() {
        QTest::addColumn<QList<int>>("takes");
        QTest::addColumn<bool>("writeFails");
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QByteArray>("written");

        QTest::newRow("taken whole: echoed, then counted")
            << QList<int>{} << false << QStringList{"send:AT\r", "check"}
            << QStringList{"sent AT\\r", "tx=3 sends=1"} << QByteArray("AT\r");
        QTest::newRow("taken in parts: counted as taken, sent once all of it is")
            << QList<int>{2, 0, 1, 0, 5} << false
            << QStringList{"send:HELLO!", "check", "cont", "check", "cont", "check"}
            << QStringList{"sent HELLO!", "state", "tx=2 sends=0 sending", "tx=3 sends=0 sending",
                           "tx=6 sends=1"}
            << QByteArray("HELLO!");
        QTest::newRow("the next waits behind the one going out, and a third is dropped")
            << QList<int>{1, 0} << false
            << QStringList{"send:AB", "send:CD", "send:EF", "check", "cont", "check"}
            << QStringList{"sent AB", "state",       "dropped EF", "tx=1 sends=0 sending",
                           "sent CD", "tx=4 sends=2"}
            << QByteArray("ABCD");
        QTest::newRow("a write the device fails is told with what did not go out")
            << QList<int>{} << true << QStringList{"send:XYZ", "check"}
            << QStringList{"sent XYZ", "notSent 3/3", "tx=0 sends=0"} << QByteArray();
        QTest::newRow(
            "a write the driver does not finish in its time is given up, and the one behind with it")
            << QList<int>{1, 0, 0, 0} << false
            << QStringList{"send:ABCD", "send:EF", "cont", "+allow:4", "cont", "check", "cont", "check"}
            << QStringList{"sent ABCD", "state", "+allow", "notSent 3/4", "tx=1 sends=0", "tx=1 sends=0"}
            << QByteArray("A");
    }
    void commandsGoOut() {
        QFETCH(QList<int>, takes);
        QFETCH(bool, writeFails);
        QFETCH(QStringList, script);
        QFETCH(QStringList, events);
        QFETCH(QByteArray, written);
        openPort();
        for (const int take : takes) m_port.takes.push_back(static_cast<std::size_t>(take));
        m_port.writeFails = writeFails;
        play(script);
        QCOMPARE(m_observer.events, events);
        QCOMPARE(QByteArray::fromStdString(m_port.written), written);
        QVERIFY(!m_engine->sendQueueFull());
    }

    // The tap hears the bytes as they went over the line, both ways, in the order and the
    // pieces they went in, whatever packets and echoes are made of them: a write as far as
    // the driver took it, a read as it came.
    void theLineIsTappedAsItGoes_data() {
        QTest::addColumn<QList<int>>("takes");
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("chunks");
        QTest::newRow("a command and its answer")
            << QList<int>{} << QStringList{"send:AT\r", "+5", "dev:OK\r\n", "poll", "+20", "poll"}
            << QStringList{"tx@0 AT\\r", "rx@5 OK\\r\\n"};
        QTest::newRow("what came before a command is read before it goes")
            << QList<int>{} << QStringList{"dev:early", "+1", "send:X"}
            << QStringList{"rx@1 early", "tx@1 X"};
        QTest::newRow("a write the driver takes in parts, each part when it went")
            << QList<int>{2, 0, 0, 3} << QStringList{"send:HELLO", "+4", "cont", "+3", "cont"}
            << QStringList{"tx@0 HE", "tx@7 LLO"};
        QTest::newRow("a write given up: only what the driver took")
            << QList<int>{1, 0, 0} << QStringList{"send:ABCD", "+allow:4", "cont"} << QStringList{"tx@0 A"};
        QTest::newRow("bytes that make no line of the log are still on the line")
            << QList<int>{} << QStringList{"dev:\n\n", "poll", "+20", "poll"} << QStringList{"rx@0 \\n\\n"};
    }
    void theLineIsTappedAsItGoes() {
        QFETCH(QList<int>, takes);
        QFETCH(QStringList, script);
        QFETCH(QStringList, chunks);
        openPort();
        m_engine->setTimeRX(10);
        for (const int take : takes) m_port.takes.push_back(static_cast<std::size_t>(take));
        RecordingTap tap;
        const std::int64_t start = m_clock.steadyMs();
        m_engine->setCapture(&tap);
        play(script);
        m_engine->setCapture(nullptr);
        play({"send:after", "dev:after", "poll"});
        QStringList relative;
        for (const QString& chunk : tap.chunks) {
            const qsizetype at = chunk.indexOf(QLatin1Char('@'));
            const qsizetype blank = chunk.indexOf(QLatin1Char(' '));
            relative << chunk.left(at + 1) +
                            QString::number(chunk.mid(at + 1, blank - at - 1).toLongLong() - start) +
                            chunk.mid(blank);
        }
        QCOMPARE(relative, chunks);
    }

    // How the port is found gone: a local device wakes its handle with nothing to read or
    // fails the once-a-second probe; a port on the network says itself, and why.
    void portLoss_data() {
        QTest::addColumn<bool>("remote");
        QTest::addColumn<bool>("gone");
        QTest::addColumn<int>("cause");  // the network's platform::RemoteFailure
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("bytesCame");
        QTest::addColumn<int>("afterMs");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<bool>("readyFailed");

        using F = platform::RemoteFailure;
        const QStringList none;
        const QString lost = QStringLiteral("lost ") + kPortName + QLatin1Char(' ');
        QTest::newRow("local device gone: woken for nothing")
            << false << true << int(F::None) << true << false << 0 << QStringList{lost + "DeviceGone"}
            << false;
        QTest::newRow("local device gone: the probe a second later")
            << false << true << int(F::None) << false << false << 1000 << QStringList{lost + "DeviceGone"}
            << false;
        QTest::newRow("local device gone: not before the probe is due")
            << false << true << int(F::None) << false << false << 999 << none << false;
        QTest::newRow("local device still there, woken for nothing: polled instead")
            << false << false << int(F::None) << true << false << 0 << none << true;
        QTest::newRow("local device woken with bytes")
            << false << false << int(F::None) << true << true << 0 << none << false;
        QTest::newRow("network: the server closed the connection")
            << true << true << int(F::ConnectionLost) << true << false << 0
            << QStringList{lost + "ConnectionClosed"} << false;
        QTest::newRow("network: the server stopped answering")
            << true << true << int(F::NoAnswer) << false << false << 0 << QStringList{lost + "NoAnswer"}
            << false;
        QTest::newRow("network: the server refused the settings")
            << true << true << int(F::SettingsRefused) << false << false << 0
            << QStringList{lost + "SettingsRefused"} << false;
        QTest::newRow("network: woken for its protocol, still there")
            << true << false << int(F::None) << true << false << 0 << none << false;
    }
    void portLoss() {
        QFETCH(bool, remote);
        QFETCH(bool, gone);
        QFETCH(int, cause);
        QFETCH(bool, ready);
        QFETCH(bool, bytesCame);
        QFETCH(int, afterMs);
        QFETCH(QStringList, events);
        QFETCH(bool, readyFailed);
        m_port.remote = remote;
        openPort();
        m_engine->startWatching(m_clock.steadyMs());
        if (gone) {
            m_port.present = false;
            m_port.lost = remote;
            m_port.lossCause = static_cast<platform::RemoteFailure>(cause);
        }
        m_clock.advanceMs(afterMs);
        m_engine->watch(ready, bytesCame, m_clock.steadyMs());
        QCOMPARE(m_observer.events, events);
        QCOMPARE(m_engine->readyFailed(), readyFailed);
        // Told once: the caller decides what follows, and is not told again meanwhile.
        m_clock.advanceMs(int(serial::LinkPort::kProbeIntervalMs));
        m_engine->watch(ready, false, m_clock.steadyMs());
        if (!events.isEmpty()) QCOMPARE(m_observer.events, events);
    }

    void aPortOpenedAgainIsToldLostAgain() {
        openPort();
        m_port.present = false;
        QVERIFY(!m_engine->probe());
        QVERIFY(!m_engine->probe());
        m_engine->port().close();
        m_port.present = true;
        QVERIFY(m_engine->port().open(
            {.portName = kPortName, .baudText = "9600", .byteSize = 8, .stopIndex = 0}));
        m_port.present = false;
        QVERIFY(!m_engine->probe());
        const QString lost = QStringLiteral("lost ") + kPortName + QStringLiteral(" DeviceGone");
        QCOMPARE(m_observer.events, (QStringList{lost, "state", "state", lost}));
    }

    // What the device said before a command is taken in as the command starts, and is told
    // apart from the answer; the counters are told as they change, before the packet that
    // they count; the observer may send the next command from inside the packet's report.
    void eventsComeInTheOrderTheyHappen() {
        openPort();
        m_observer.withCounters = true;
        m_observer.onPacket = [this](const serial::ReceivedPacket&) { m_engine->send({"NEXT", "NEXT"}); };
        m_engine->setTimeRX(0);
        play({"dev:early", "send:AT\r", "+5", "dev:OK", "poll", "+1", "poll"});
        QCOMPARE(
            m_observer.events,
            (QStringList{"sent AT\\r", "counters Bytes tx=0 rx=5", "counters Reads 1", "collected",
                         "counters Bytes tx=3 rx=5", "counters Sends 1", "+5", "counters Bytes tx=3 rx=7",
                         "counters Reads 2", "counters Gaps 5..5", "+1", "packet 7 earlyOK before=5",
                         "sent NEXT", "counters Bytes tx=7 rx=7", "counters Sends 2"}));
        QCOMPARE(QByteArray::fromStdString(m_port.written), QByteArray("AT\rNEXT"));
    }

    // However the device's bytes are split between the polls, however much the driver holds
    // at once, and whether more comes in the middle of a poll, the engine cuts the packets
    // that a poll asking for the queue before every read of at most the packet's free room
    // cuts, with the same bodies and the same "more waiting"; the counters count the same.
    void packetsDoNotDependOnHowTheBytesArrive_data() {
        QTest::addColumn<unsigned>("seed");
        QTest::addColumn<int>("timeRx");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<int>("smallestPiece");
        QTest::addColumn<int>("largestPiece");
        QTest::addColumn<int>("longestPauseMs");
        for (const unsigned seed : {1u, 2u, 3u}) {
            const QByteArray s = QByteArray::number(seed);
            QTest::newRow("pieces of 1 to 64 bytes, a poll a piece, " + s)
                << seed << 10 << false << 1 << 64 << 2;
            QTest::newRow("pieces of 1 to 64 bytes, HEX, " + s) << seed << 10 << true << 1 << 64 << 2;
            QTest::newRow("pieces of 1 to 64 bytes, TimeRX 0, " + s) << seed << 0 << false << 1 << 64 << 2;
            QTest::newRow("pieces of 1 to 5000 bytes, " + s) << seed << 5 << false << 1 << 5000 << 8;
            QTest::newRow("pieces of 1 to 5000 bytes, HEX, " + s) << seed << 5 << true << 1 << 5000 << 8;
            QTest::newRow("floods larger than a poll takes, " + s)
                << seed << 20 << false << 20000 << 150000 << 30;
            QTest::newRow("floods larger than a poll takes, HEX, " + s)
                << seed << 20 << true << 20000 << 150000 << 30;
        }
    }
    void packetsDoNotDependOnHowTheBytesArrive() {
        QFETCH(unsigned, seed);
        QFETCH(int, timeRx);
        QFETCH(bool, hex);
        QFETCH(int, smallestPiece);
        QFETCH(int, largestPiece);
        QFETCH(int, longestPauseMs);
        openPort();
        m_engine->setTimeRX(timeRx);
        m_engine->setMode(hex ? serial::OutputMode::Hex : serial::OutputMode::Ascii);
        QueueRule rule(timeRx, hex);
        std::mt19937 random(seed);
        const auto between = [&random](int low, int high) { return std::uniform_int_distribution(low, high)(random); };
        // Bytes a packet's body makes more of or drops, among plain text.
        static constexpr char kBytes[] = "\r\n\0abcdefghijklmnopqrstuvwxyz0123456789";
        const auto piece = [&](int largest) {
            std::string bytes(std::size_t(between(std::min(smallestPiece, largest), largest)), '\0');
            for (char& c : bytes) c = kBytes[between(0, int(sizeof kBytes) - 2)];
            return bytes;
        };
        std::string delivered;
        std::vector<Heard> heard;
        // Now and then the device goes on sending while a packet is being reported, in the
        // middle of a poll.
        m_observer.onPacket = [&](const serial::ReceivedPacket& p) {
            std::optional<std::string> body;
            if (p.body) body = std::string(*p.body);
            heard.push_back({std::string(p.bytes), p.moreWaiting, body});
            if (between(0, 7) > 0) return;
            const std::string more = piece(std::min(largestPiece, 3000));
            m_port.deliver(more);
            rule.sentDuringPacket[heard.size() - 1] = more;
            delivered += more;
        };
        // A few megabytes in all, in a few hundred pieces at most.
        const int steps = std::min(400, 4'000'000 / (smallestPiece + largestPiece));
        for (int step = 0; step < steps; ++step) {
            const std::string next = piece(largestPiece);
            if (between(0, 3) > 0) {
                m_port.deliver(next);
                rule.queue += next;
                delivered += next;
            }
            const int polls = between(1, 3);
            for (int i = 0; i < polls; ++i) {
                m_engine->poll();
                rule.poll(m_clock.weekMs());
                const int pause = between(0, longestPauseMs);
                m_clock.advanceMs(pause);
            }
        }
        // The line goes quiet: what waits is read, and the last packet is cut.
        for (int i = 0; i < 1000 && (m_port.queuedBytes() > 0 || m_engine->bufferedBytes() > 0); ++i) {
            m_clock.advanceMs(timeRx + 1);
            m_engine->poll();
            rule.poll(m_clock.weekMs());
        }
        QCOMPARE(heard.size(), rule.packets.size());
        for (std::size_t i = 0; i < heard.size(); ++i) {
            if (heard[i] == rule.packets[i]) continue;
            QFAIL(qPrintable(QStringLiteral("packet %1: %2 bytes%3, the rule's %4 bytes%5")
                                 .arg(i)
                                 .arg(heard[i].bytes.size())
                                 .arg(heard[i].moreWaiting ? " more" : "")
                                 .arg(rule.packets[i].bytes.size())
                                 .arg(rule.packets[i].moreWaiting ? " more" : "")));
        }
        QCOMPARE(m_engine->bufferedBytes(), std::size_t(0));
        std::string all;
        for (const Heard& h : heard) all += h.bytes;
        QVERIFY(all == delivered);
        QCOMPARE(std::size_t(m_engine->counters().rxBytesTotal()), delivered.size());
        QCOMPARE(m_engine->counters().readCount(), rule.reads);
    }

    // A caller that sleeps between polls polls again when the port's descriptor wakes it
    // (the driver holds bytes) or when a packet waits (its timer). A flood larger than a poll
    // takes is read ahead of the packets, and what waits there must keep the timer going:
    // the driver has nothing left to wake anyone for it.
    void aSleepingCallerGetsEveryByte_data() {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<int>("timeRx");
        QTest::addColumn<int>("size");
        for (const bool hex : {false, true})
            for (const int timeRx : {0, 10})
                for (const int size : {70000, 200000})
                    QTest::newRow(qPrintable(QStringLiteral("%1, TimeRX %2, %3 bytes")
                                                 .arg(hex ? "HEX" : "ASCII")
                                                 .arg(timeRx)
                                                 .arg(size)))
                        << hex << timeRx << size;
    }
    void aSleepingCallerGetsEveryByte() {
        QFETCH(bool, hex);
        QFETCH(int, timeRx);
        QFETCH(int, size);
        openPort();
        m_engine->setTimeRX(timeRx);
        m_engine->setMode(hex ? serial::OutputMode::Hex : serial::OutputMode::Ascii);
        std::string heard;
        m_observer.onPacket = [&](const serial::ReceivedPacket& p) { heard += p.bytes; };
        std::string flood(std::size_t(size), '\0');
        for (std::size_t i = 0; i < flood.size(); ++i) flood[i] = char('a' + i % 26);
        m_port.deliver(flood);
        for (int i = 0; i < 100000; ++i) {
            const bool woken = m_port.queuedBytes() > 0;
            if (!woken && !m_engine->packetWaiting()) break;
            m_engine->poll();
            m_clock.advanceMs(1);
        }
        QCOMPARE(heard.size(), flood.size());
        QVERIFY(heard == flood);
    }

    // At the end of a run every byte taken from the port goes to the log, as many packets as
    // it makes; what the driver still holds stays there.
    void theRestIsEveryByteTakenFromThePort_data() {
        QTest::addColumn<bool>("hex");
        QTest::newRow("ASCII") << false;
        QTest::newRow("HEX") << true;
    }
    void theRestIsEveryByteTakenFromThePort() {
        QFETCH(bool, hex);
        openPort();
        m_engine->setTimeRX(10);
        m_engine->setMode(hex ? serial::OutputMode::Hex : serial::OutputMode::Ascii);
        std::string heard;
        std::size_t largest = 0;
        m_observer.onPacket = [&](const serial::ReceivedPacket& p) {
            heard += p.bytes;
            largest = std::max(largest, p.bytes.size());
        };
        const std::string flood(200000, 'z');
        m_port.deliver(flood);
        m_engine->poll();
        m_engine->handOverRest();
        QCOMPARE(heard.size(), flood.size() - m_port.queuedBytes());
        QVERIFY(m_port.queuedBytes() > 0);
        QVERIFY(largest <= serial::RxBuffer::kCapacity);
        QVERIFY(!m_engine->packetWaiting());
    }

    void openAndCloseAreTold() {
        QVERIFY(m_engine->port().open(
            {.portName = kPortName, .baudText = "9600", .byteSize = 8, .stopIndex = 0}));
        QCOMPARE(m_port.settingsAsked->baudRate, 9600u);
        m_engine->port().close();
        QVERIFY(!m_engine->probe());
        QCOMPARE(m_observer.events, (QStringList{"state", "state"}));
    }
};

SARVIK_TEST_MAIN(LinkEngineTest)
#include "link_engine_test.moc"
