#include "serial/file_transfer.h"

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/network_serial_port.h"
#include "platform/termios_serial_port.h"
#include "serial/link_engine.h"
#include "support/fake_clock.h"
#include "support/fake_port_list.h"
#include "support/hex_bytes.h"
#include "support/lrzsz_receiver.h"
#include "support/pty_device.h"
#include "support/scripted_server.h"
#include "support/ser2net_server.h"
#include "support/test_main.h"

namespace file_transfer_test {

using State = serial::FileTransfer::State;

const char* stateName(State s) {
    switch (s) {
        case State::Idle:
            return "Idle";
        case State::Sending:
            return "Sending";
        case State::Done:
            return "Done";
        case State::Cancelled:
            return "Cancelled";
        case State::Failed:
            return "Failed";
    }
    return "?";
}

std::string randomBytes(std::size_t count, unsigned seed = 7) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xff);
    return bytes;
}

// Where the link's port is: the slave of the pseudo-terminal pair itself, a port on the
// network whose server the test plays, or the slave as ser2net publishes it, opened over
// RFC 2217. With a pseudo-terminal the test plays the device on the master side.
enum class Where { Local, Network, BehindSer2net };

// A link whose port is the slave of a pseudo-terminal pair, on a clock the test moves: the
// test plays the device on the master side and hears what the terminal says. A port on the
// network keeps its deadlines on the same clock.
class PtyLink final : private serial::LinkObserver {
public:
    explicit PtyLink(Where where = Where::Local) : port(makePort(where)), engine(*port, ports, clock, *this) {
        clock.setWeekMs(0);
        if (where == Where::BehindSer2net) {
            server = std::make_unique<testing_support::Ser2netServer>(device.slavePath(),
                                                                      serverDir.path().toStdString());
            server->start();
        }
    }

    bool open(std::uint32_t baud) {
        if (!startOpen(server ? server->portName() : device.slavePath(), baud)) return false;
        return openEnds();
    }
    // Starts opening the named port; one on the network is open only once openEnds().
    bool startOpen(const std::string& name, std::uint32_t baud) {
        const serial::LineChoice choice{
            .portName = name, .baudText = std::to_string(baud), .byteSize = 8, .stopIndex = 0};
        return engine.port().open(choice);
    }
    // Serves the open under way as the window's event loop would, woken by the port's
    // descriptor, until its server has answered or gone.
    bool openEnds(int timeoutMs = 10000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (engine.port().opening() && std::chrono::steady_clock::now() < deadline) {
            pollfd p{engine.port().readyHandle(), POLLIN, 0};
            ::poll(&p, 1, 20);
            engine.port().continueOpen();
        }
        return engine.port().isOpen() && !engine.port().opening();
    }

    std::string writeFile(const std::string& name, const std::string& bytes) const {
        const std::string path = folder.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string pathOf(const std::string& name) const {
        return folder.filePath(QString::fromStdString(name)).toStdString();
    }

    // The clock moves on a millisecond at a time, the engine and the sending polled at each,
    // as the window's ticking poll does; what the device heard is collected.
    void runMs(serial::FileTransfer& transfer, int ms) {
        for (int k = 0; k < ms; ++k) {
            clock.advanceMs(1);
            engine.poll();
            transfer.poll();
            heard += device.drain();
        }
    }

    std::vector<std::string> packets;
    QTemporaryDir lockDir;
    QTemporaryDir folder;
    QTemporaryDir serverDir;
    testing_support::PtyDevice device;
    testing_support::FakeClock clock;
    std::unique_ptr<platform::SerialPort> port;
    testing_support::FakePortList ports;
    serial::LinkEngine engine;
    std::unique_ptr<testing_support::Ser2netServer> server;
    std::string heard;
    int commandsNotSent = 0;

private:
    std::unique_ptr<platform::SerialPort> makePort(Where where) {
        if (where != Where::Local)
            return std::make_unique<platform::NetworkSerialPort>([this] { return clock.steadyMs(); });
        return std::make_unique<platform::TermiosSerialPort>(
            platform::BusyChecks{"/proc", {lockDir.path().toStdString()}});
    }
    void packetReceived(const serial::ReceivedPacket& packet) override { packets.emplace_back(packet.bytes); }
    void commandSent(const serial::SentCommand&) override {}
    void commandNotSent(const serial::CommandNotSent&) override { ++commandsNotSent; }
    void portLost(const serial::PortLoss&) override {}
    void countersChanged(const serial::CountersChange&) override {}
};

// The names of the programs this test has started that are still there, running or not yet
// reaped, as the system lists them.
std::vector<std::string> childNames() {
    std::vector<std::string> names;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return names;
    const std::string parent = std::to_string(::getpid());
    while (const dirent* entry = ::readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid ...
        const std::size_t close = line.rfind(')');
        const std::size_t open = line.find('(');
        if (close == std::string::npos || open == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid == parent) names.push_back(line.substr(open + 1, close - open - 1));
    }
    ::closedir(proc);
    return names;
}

bool hasChild(const std::string& name) {
    const std::vector<std::string> names = childNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Plays the link, the sending and the receiver until `done` says so, at most timeoutMs of
// real time: each round waits for whichever side has something to say, at most 10 ms, and
// then moves the link's clock on by a millisecond.
template <typename Done>
bool playUntil(PtyLink& link, serial::FileTransfer& transfer, testing_support::LrzszReceiver* receiver,
               Done done, int timeoutMs = 20000) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (Clock::now() > deadline) return false;
        pollfd fds[] = {{transfer.readyHandle(), POLLIN, 0},
                        {link.engine.port().readyHandle(), POLLIN, 0},
                        {receiver != nullptr ? receiver->master() : -1, POLLIN, 0},
                        {link.device.masterFd(), POLLIN, 0}};
        ::poll(fds, 4, 10);
        link.clock.advanceMs(1);
        link.engine.continueSending();
        link.engine.poll();
        transfer.poll();
        if (receiver != nullptr) receiver->carry(link.device);
    }
    return true;
}

std::string fileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray all = f.readAll();
    return std::string(all.constData(), static_cast<std::size_t>(all.size()));
}

// At 8N1 a byte takes ten bits of the line.
std::int64_t lineBytesIn(std::int64_t ms, std::uint32_t baud) {
    return ms * (baud / 10) / 1000;
}

// What a protocol's cancel puts on the line.
const std::string kCancel = std::string(10, '\x18') + std::string(10, '\x08');

class FileTransferTest : public QObject {
    Q_OBJECT

    // Opens the link's port on a server the test plays: it offers com port control and
    // acknowledges the settings asked for. What the port said while opening is not kept.
    void openOnScriptedServer(PtyLink& link, testing_support::ScriptedServer& server) {
        QVERIFY(server.listening());
        QVERIFY(link.startOpen(server.portName(), 115200));
        QVERIFY(server.accept());
        server.say(testing_support::hexBytes("ff fd 2c"));
        const std::string request = testing_support::settingsRequest(link.engine.port().lineSettings());
        std::string heard;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (heard.find(request) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{link.engine.port().readyHandle(), POLLIN, 0};
            ::poll(&p, 1, 20);
            link.engine.port().continueOpen();
            heard += server.heardSoFar();
        }
        QVERIFY2(heard.size() >= request.size() &&
                     heard.compare(heard.size() - request.size(), request.size(), request) == 0,
                 testing_support::asHex(heard).constData());
        server.say(testing_support::settingsAnswers(link.engine.port().lineSettings()));
        QVERIFY(link.openEnds());
    }

private slots:
    void rawFileArrivesWholeAndIsCountedAsSentBytes() {
        PtyLink link;
        QVERIFY(link.open(115200));
        const std::string bytes = randomBytes(5000);
        serial::FileTransfer transfer(link.engine, link.clock);
        int told = 0;
        transfer.finished = [&] { ++told; };
        QVERIFY(transfer.start(link.writeFile("blob.bin", bytes), serial::FileProtocol::Raw));
        QCOMPARE(transfer.readyHandle(), -1);
        link.runMs(transfer, 1000);
        QCOMPARE(stateName(transfer.state()), "Done");
        QCOMPARE(told, 1);
        // The pseudo-terminal carries the last of it on its own time.
        link.heard += link.device.receive(bytes.size() - std::min(bytes.size(), link.heard.size()));
        QVERIFY(link.heard == bytes);
        QCOMPARE(link.engine.counters().txBytesTotal(), 5000);
        // A file is no command.
        QCOMPARE(link.engine.counters().sendCount(), 0);
        QCOMPARE(transfer.progress().sent, std::uint64_t{5000});
        QCOMPARE(transfer.nextPollMs(), std::int64_t{-1});
    }

    void rawSendingKeepsToTheLinesPace_data() {
        QTest::addColumn<std::uint32_t>("baud");
        QTest::addColumn<int>("ms");
        QTest::newRow("1200 baud, 2 s") << std::uint32_t{1200} << 2000;
        QTest::newRow("9600 baud, 300 ms") << std::uint32_t{9600} << 300;
        QTest::newRow("115200 baud, 100 ms") << std::uint32_t{115200} << 100;
        QTest::newRow("921600 baud, 20 ms") << std::uint32_t{921600} << 20;
    }
    void rawSendingKeepsToTheLinesPace() {
        QFETCH(std::uint32_t, baud);
        QFETCH(int, ms);
        PtyLink link;
        QVERIFY(link.open(baud));
        serial::FileTransfer transfer(link.engine, link.clock);
        QVERIFY(transfer.start(link.writeFile("big.bin", randomBytes(200000)), serial::FileProtocol::Raw));
        transfer.poll();
        link.heard += link.device.drain();
        link.runMs(transfer, ms);
        const std::int64_t piece = std::max<std::int64_t>(
            serial::FileTransfer::kMinRawPiece, lineBytesIn(serial::FileTransfer::kRawPieceMs, baud));
        const std::int64_t allowed = lineBytesIn(ms, baud);
        const auto sent = static_cast<std::int64_t>(transfer.progress().sent);
        QVERIFY2(sent <= allowed + piece,
                 qPrintable(QString("%1 > %2 + %3").arg(sent).arg(allowed).arg(piece)));
        QCOMPARE(std::int64_t{link.engine.counters().txBytesTotal()}, sent);
        QVERIFY(static_cast<std::int64_t>(link.heard.size()) <= sent);
        // Nor does it fall behind the line: the pseudo-terminal takes all at once.
        QVERIFY2(sent >= allowed - piece,
                 qPrintable(QString("%1 < %2 - %3").arg(sent).arg(allowed).arg(piece)));
        // Nothing is due before the line has carried what went.
        QVERIFY(transfer.nextPollMs() > link.clock.steadyMs());
    }

    // Behind ser2net a file goes as on a local line, at the pace of the line's settings on
    // the link's clock, and the device gets it byte for byte: the 255s that Telnet doubles
    // and the CRs that it would pair with a NUL outside binary mode too.
    void rawFileOverSer2netArrivesWholeAtTheLinesPace() {
        if (!testing_support::Ser2netServer::installed())
            QSKIP("ser2net is not installed (scripts/deps.sh installs it)");
        constexpr std::uint32_t baud = 19200;
        PtyLink link(Where::BehindSer2net);
        QVERIFY(link.open(baud));
        std::string bytes;
        for (int k = 0; k < 4; ++k) bytes += testing_support::allByteValues();
        bytes += std::string(500, '\xff') + std::string(500, '\r') + randomBytes(3000, 3);
        serial::FileTransfer transfer(link.engine, link.clock);
        QVERIFY(transfer.start(link.writeFile("net.bin", bytes), serial::FileProtocol::Raw));
        transfer.poll();
        const std::int64_t piece = std::max<std::int64_t>(
            serial::FileTransfer::kMinRawPiece, lineBytesIn(serial::FileTransfer::kRawPieceMs, baud));
        int ms = 0;
        while (transfer.sending() && ms < 10000) {
            link.runMs(transfer, 250);
            ms += 250;
            const std::int64_t allowed = lineBytesIn(ms, baud);
            const auto sent = static_cast<std::int64_t>(transfer.progress().sent);
            if (transfer.sending()) {
                QVERIFY2(sent <= allowed + piece && sent >= allowed - piece,
                         qPrintable(QString("%1 ms: %2 sent, %3 allowed").arg(ms).arg(sent).arg(allowed)));
            }
            QCOMPARE(std::int64_t{link.engine.counters().txBytesTotal()}, sent);
            QVERIFY(static_cast<std::int64_t>(link.heard.size()) <= sent);
            QVERIFY(link.heard == bytes.substr(0, link.heard.size()));
        }
        QCOMPARE(stateName(transfer.state()), "Done");
        // Done when the last piece went to the server: the device has all of it by then,
        // not before the line's time for it.
        QVERIFY(std::int64_t{ms} >= std::int64_t(bytes.size()) * 10 * 1000 / baud);
        link.heard += link.device.receive(bytes.size() - std::min(bytes.size(), link.heard.size()));
        QCOMPARE(testing_support::asHex(link.heard), testing_support::asHex(bytes));
        QCOMPARE(link.engine.counters().txBytesTotal(), std::int32_t(bytes.size()));
    }

    // On a port on the network a cancel of a file as it stands asks the server to drop what
    // it holds for the device (PURGE-DATA of its transmit buffer). A protocol's cancel cuts
    // no block: the one on its way goes whole and the CANs behind it, where the receiver
    // looks for them.
    void cancelOverTheNetwork_data() {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QString>("tail");  // how the wire ends
        QTest::newRow("as it stands") << int(serial::FileProtocol::Raw) << "ff fa 2c 0c 02 ff f0";
        QTest::newRow("XMODEM") << int(serial::FileProtocol::Xmodem)
                                << "18 18 18 18 18 18 18 18 18 18 08 08 08 08 08 08 08 08 08 08";
    }
    void cancelOverTheNetwork() {
        QFETCH(int, protocol);
        QFETCH(QString, tail);
        testing_support::ScriptedServer server;
        PtyLink link(Where::Network);
        openOnScriptedServer(link, server);
        if (QTest::currentTestFailed()) return;
        std::string bytes;
        while (bytes.size() < 20000) bytes += "0123456789abcdef";
        serial::FileTransfer transfer(link.engine, link.clock);
        QVERIFY(transfer.start(link.writeFile("fw.bin", bytes), serial::FileProtocol(protocol)));
        const bool raw = serial::FileProtocol(protocol) == serial::FileProtocol::Raw;
        std::string wire;
        if (raw) {
            link.runMs(transfer, 100);
        } else {
            // The receiver asks for CRC; the first block starts out, and is never answered.
            server.say("C");
            QVERIFY(playUntil(link, transfer, nullptr, [&] {
                wire += server.heardSoFar();
                return !wire.empty();
            }));
        }
        const std::int32_t sentBefore = link.engine.counters().txBytesTotal();
        QVERIFY(sentBefore > 0);
        transfer.cancel();
        QCOMPARE(stateName(transfer.state()), "Cancelled");
        QVERIFY(!hasChild("sx"));
        QVERIFY(!link.engine.hasByteSink());
        const std::string ending = testing_support::hexBytes(tail.toStdString());
        QVERIFY(playUntil(
            link, transfer, nullptr,
            [&] {
                wire += server.heardSoFar();
                return wire.size() >= ending.size() &&
                       wire.compare(wire.size() - ending.size(), ending.size(), ending) == 0;
            },
            5000));
        // Nothing follows: the loopback has what the port sent as soon as it is sent.
        link.runMs(transfer, 200);
        wire += server.heardSoFar();
        QVERIFY2(wire.size() >= ending.size() &&
                     wire.compare(wire.size() - ending.size(), ending.size(), ending) == 0,
                 testing_support::asHex(wire.substr(wire.size() - std::min<std::size_t>(wire.size(), 64)))
                     .constData());
        std::string before = wire.substr(0, wire.size() - ending.size());
        if (raw) {
            // What went before the purge is what was counted, the file's first bytes.
            QCOMPARE(before.size(), std::size_t(link.engine.counters().txBytesTotal()));
            QVERIFY(before == bytes.substr(0, before.size()));
            return;
        }
        // No purge; one whole block of 128 with its number, its complement and its CRC, whose
        // 255s Telnet doubled.
        QCOMPARE(before.find(testing_support::hexBytes("ff fa 2c 0c")), std::string::npos);
        for (std::size_t at = 0; (at = before.find("\xff\xff", at)) != std::string::npos; ++at)
            before.erase(at, 1);
        QCOMPARE(before.size(), std::size_t{133});
        QCOMPARE(testing_support::asHex(before.substr(0, 3)),
                 testing_support::asHex(std::string("\x01\x01\xfe")));
        QVERIFY(before.substr(3, 128) == bytes.substr(0, 128));
    }

    void rawProgressAndTimeLeft_data() {
        QTest::addColumn<int>("ms");
        QTest::addColumn<qulonglong>("sent");
        QTest::addColumn<qlonglong>("elapsed");
        QTest::addColumn<qlonglong>("left");
        QTest::addColumn<QString>("state");
        // 9600 baud 8N1: 960 bytes a second, in pieces of 9.
        QTest::newRow("at the start") << 0 << 9ULL << 0LL << 991LL << "Sending";
        QTest::newRow("a quarter second") << 250 << 243ULL << 250LL << 747LL << "Sending";
        QTest::newRow("half way") << 500 << 486ULL << 500LL << 494LL << "Sending";
        QTest::newRow("near the end") << 990 << 954ULL << 990LL << 7LL << "Sending";
        QTest::newRow("the end") << 1100 << 960ULL << 994LL << 0LL << "Done";
    }
    void rawProgressAndTimeLeft() {
        QFETCH(int, ms);
        QFETCH(qulonglong, sent);
        QFETCH(qlonglong, elapsed);
        QFETCH(qlonglong, left);
        QFETCH(QString, state);
        PtyLink link;
        QVERIFY(link.open(9600));
        serial::FileTransfer transfer(link.engine, link.clock);
        QVERIFY(transfer.start(link.writeFile("960.bin", randomBytes(960)), serial::FileProtocol::Raw));
        transfer.poll();
        link.runMs(transfer, ms);
        const serial::FileProgress p = transfer.progress();
        QCOMPARE(QString(stateName(transfer.state())), state);
        QCOMPARE(p.total, std::uint64_t{960});
        QCOMPARE(qulonglong(p.sent), sent);
        QCOMPARE(qlonglong(p.elapsedMs), elapsed);
        QCOMPARE(qlonglong(p.leftMs), left);
    }

    void cancelStopsWithinOnePiece() {
        PtyLink link;
        QVERIFY(link.open(9600));
        serial::FileTransfer transfer(link.engine, link.clock);
        int told = 0;
        transfer.finished = [&] { ++told; };
        QVERIFY(transfer.start(link.writeFile("long.bin", randomBytes(10000)), serial::FileProtocol::Raw));
        const std::string bytes = randomBytes(10000);
        link.runMs(transfer, 300);
        const std::int32_t sentBefore = link.engine.counters().txBytesTotal();
        QVERIFY(sentBefore > 0);
        transfer.cancel();
        QCOMPARE(stateName(transfer.state()), "Cancelled");
        QCOMPARE(transfer.message(), std::string("отправка файла отменена"));
        QCOMPARE(told, 1);
        link.runMs(transfer, 1000);
        // Nothing more was handed to the port, and the device heard no more than went.
        QCOMPARE(link.engine.counters().txBytesTotal(), sentBefore);
        QVERIFY(link.heard.size() <= std::size_t(sentBefore));
        QVERIFY(link.heard == bytes.substr(0, link.heard.size()));
        QCOMPARE(transfer.nextPollMs(), std::int64_t{-1});
        QCOMPARE(told, 1);
        // The link goes on as before: the device's answers reach the log.
        link.device.send("ok\r");
        QTRY_VERIFY_WITH_TIMEOUT((link.runMs(transfer, 1), link.packets.size() == 1), 3000);
        QCOMPARE(link.packets.front(), std::string("ok\r"));
    }

    void whatCannotBeSentIsRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("why");
        QTest::newRow("missing") << "missing.bin"
                                 << ": No such file or directory";
        QTest::newRow("folder") << "folder"
                                << ": не обычный файл (устройство, канал или папка)";
        QTest::newRow("pipe") << "pipe"
                              << ": не обычный файл (устройство, канал или папка)";
    }
    void whatCannotBeSentIsRefused() {
        QFETCH(QString, name);
        QFETCH(QString, why);
        PtyLink link;
        QVERIFY(link.open(115200));
        QVERIFY(QDir(link.folder.path()).mkdir("folder"));
        QCOMPARE(::mkfifo(link.pathOf("pipe").c_str(), 0600), 0);
        for (const serial::FileProtocol protocol :
             {serial::FileProtocol::Raw, serial::FileProtocol::Xmodem}) {
            serial::FileTransfer transfer(link.engine, link.clock);
            const std::string path = link.pathOf(name.toStdString());
            QVERIFY(!transfer.start(path, protocol));
            QCOMPARE(QString::fromStdString(transfer.message()), QString::fromStdString(path) + why);
            QCOMPARE(stateName(transfer.state()), "Idle");
            QCOMPARE(transfer.readyHandle(), -1);
        }
    }

    void nothingStartsWithoutAPortOrOverAnotherSending() {
        PtyLink link;
        const std::string path = link.writeFile("a.bin", randomBytes(100));
        serial::FileTransfer transfer(link.engine, link.clock);
        QVERIFY(!transfer.start(path, serial::FileProtocol::Raw));
        QCOMPARE(transfer.message(), std::string("порт не открыт"));
        QVERIFY(link.open(9600));
        QVERIFY(transfer.start(path, serial::FileProtocol::Raw));
        QVERIFY(!transfer.start(path, serial::FileProtocol::Raw));
        QCOMPARE(transfer.message(), "файл уже отправляется: " + path);
        QVERIFY(transfer.sending());
    }

    void aPortLostMidFileFailsIt() {
        PtyLink link;
        QVERIFY(link.open(115200));
        serial::FileTransfer transfer(link.engine, link.clock);
        QVERIFY(transfer.start(link.writeFile("long.bin", randomBytes(20000)), serial::FileProtocol::Raw));
        link.runMs(transfer, 100);
        link.device.hangUp();
        for (int k = 0; k < 100 && transfer.sending(); ++k) {
            link.clock.advanceMs(1);
            transfer.poll();
        }
        QCOMPARE(stateName(transfer.state()), "Failed");
        QVERIFY2(transfer.message().rfind("порт не принял файл целиком: не отправлено ", 0) == 0,
                 transfer.message().c_str());
        QCOMPARE(link.commandsNotSent, 0);
    }

    void aProtocolDeliversTheFileToLrzszsReceiver_data() {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QStringList>("receiver");
        QTest::addColumn<QString>("received");  // the name it writes
        QTest::addColumn<bool>("padded");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("where");
        using P = serial::FileProtocol;
        const int local = int(Where::Local);
        const int network = int(Where::BehindSer2net);
        QTest::newRow("XMODEM, checksum")
            << int(P::Xmodem) << QStringList{"rx", "out.bin"} << "out.bin" << true << "firmware.bin" << local;
        QTest::newRow("XMODEM, CRC") << int(P::Xmodem) << QStringList{"rx", "-c", "out.bin"} << "out.bin"
                                     << true << "firmware.bin" << local;
        QTest::newRow("XMODEM-1K") << int(P::Xmodem1k) << QStringList{"rx", "-c", "out.bin"} << "out.bin"
                                   << true << "firmware.bin" << local;
        QTest::newRow("YMODEM") << int(P::Ymodem) << QStringList{"rb"} << "firmware.bin" << false
                                << "firmware.bin" << local;
        // A name that begins with '-' is no option of the program's.
        QTest::newRow("YMODEM, a name like an option")
            << int(P::Ymodem) << QStringList{"rb"} << "-v.bin" << false << "-v.bin" << local;
        // Over RFC 2217 the blocks' 255s are doubled on the way and the receiver's answers
        // come back among the server's own messages.
        QTest::newRow("XMODEM, checksum, behind ser2net") << int(P::Xmodem) << QStringList{"rx", "out.bin"}
                                                          << "out.bin" << true << "firmware.bin" << network;
        QTest::newRow("XMODEM, CRC, behind ser2net") << int(P::Xmodem) << QStringList{"rx", "-c", "out.bin"}
                                                     << "out.bin" << true << "firmware.bin" << network;
        QTest::newRow("XMODEM-1K, behind ser2net") << int(P::Xmodem1k) << QStringList{"rx", "-c", "out.bin"}
                                                   << "out.bin" << true << "firmware.bin" << network;
        QTest::newRow("YMODEM, behind ser2net")
            << int(P::Ymodem) << QStringList{"rb"} << "firmware.bin" << false << "firmware.bin" << network;
    }
    void aProtocolDeliversTheFileToLrzszsReceiver() {
        QFETCH(int, protocol);
        QFETCH(QStringList, receiver);
        QFETCH(QString, received);
        QFETCH(bool, padded);
        QFETCH(QString, name);
        QFETCH(int, where);
        if (Where(where) == Where::BehindSer2net && !testing_support::Ser2netServer::installed())
            QSKIP("ser2net is not installed (scripts/deps.sh installs it)");
        PtyLink link{Where(where)};
        QVERIFY(link.open(115200));
        QTemporaryDir into;
        std::vector<std::string> argv;
        for (const QString& a : receiver) argv.push_back(a.toStdString());
        testing_support::LrzszReceiver rx(argv, into.path());
        const std::string bytes = randomBytes(5000, 11);
        link.writeFile(name.toStdString(), bytes);
        // The name as the user gave it, relative to the folder the program starts in.
        const QString here = QDir::currentPath();
        QVERIFY(QDir::setCurrent(link.folder.path()));
        serial::FileTransfer transfer(link.engine, link.clock);
        int told = 0;
        transfer.finished = [&] { ++told; };
        const bool started = transfer.start(name.toStdString(), serial::FileProtocol(protocol));
        QDir::setCurrent(here);
        QVERIFY2(started, transfer.message().c_str());
        QVERIFY(transfer.readyHandle() >= 0);
        const bool ended = playUntil(link, transfer, &rx, [&] { return !transfer.sending() && rx.ended(); });
        QVERIFY2(ended, transfer.message().c_str());
        QCOMPARE(stateName(transfer.state()), "Done");
        QCOMPARE(told, 1);
        QCOMPARE(rx.ended().value_or(-1), 0);
        QCOMPARE(transfer.progress().sent, std::uint64_t{5000});
        QCOMPARE(transfer.progress().total, std::uint64_t{5000});
        const std::string got = fileBytes(into.filePath(received));
        if (padded) {
            // XMODEM knows no length: the last block is filled up with SUB.
            QCOMPARE(got.size(), std::size_t{5120});
            QVERIFY(got.substr(0, bytes.size()) == bytes);
            QCOMPARE(got.substr(bytes.size()), std::string(120, '\x1a'));
        } else {
            QVERIFY(got == bytes);
        }
        // What the receiver said went to the program, not to the log; it counts as received.
        QVERIFY(link.packets.empty());
        QVERIFY(link.engine.counters().rxBytesTotal() > 0);
        QVERIFY(link.engine.counters().txBytesTotal() > 5000);
        QVERIFY(!hasChild("sx") && !hasChild("sb"));
        QVERIFY(!link.engine.hasByteSink());
    }

    void aSilentReceiverFailsTheSendingAndTheProgramIsStopped() {
        PtyLink link;
        QVERIFY(link.open(115200));
        serial::FileTransfer transfer(link.engine, link.clock);
        QVERIFY(transfer.start(link.writeFile("fw.bin", randomBytes(3000)), serial::FileProtocol::Xmodem));
        QVERIFY(hasChild("sx"));
        const std::int64_t deadline = link.clock.steadyMs() + serial::FileTransfer::kReceiverSilenceMs;
        QCOMPARE(transfer.nextPollMs(), deadline);
        link.clock.advanceMs(int(serial::FileTransfer::kReceiverSilenceMs) - 1);
        transfer.poll();
        QVERIFY(transfer.sending());
        link.clock.advanceMs(1);
        transfer.poll();
        QCOMPARE(stateName(transfer.state()), "Failed");
        QCOMPARE(transfer.message(), std::string("приёмник не отвечает 60 с"));
        QCOMPARE(transfer.readyHandle(), -1);
        // Reaped: this process has no child left at all.
        errno = 0;
        QCOMPARE(::waitpid(-1, nullptr, WNOHANG), -1);
        QCOMPARE(errno, ECHILD);
        // The receiver, had it been there, is told that the sending is over.
        const std::string cancel = link.device.receive(20);
        QCOMPARE(cancel, std::string(10, '\x18') + std::string(10, '\x08'));
    }

    // Behind ser2net the CANs reach rx in the read of the block they follow, which rx
    // empties after it takes the block: it hears them when they answer what it says next.
    void cancelStopsTheProgramAndTellsTheReceiver_data() {
        QTest::addColumn<int>("where");
        QTest::newRow("local") << int(Where::Local);
        QTest::newRow("behind ser2net") << int(Where::BehindSer2net);
    }
    void cancelStopsTheProgramAndTellsTheReceiver() {
        QFETCH(int, where);
        if (Where(where) == Where::BehindSer2net && !testing_support::Ser2netServer::installed())
            QSKIP("ser2net is not installed (scripts/deps.sh installs it)");
        PtyLink link{Where(where)};
        QVERIFY(link.open(115200));
        QTemporaryDir into;
        testing_support::LrzszReceiver rx({"rx", "-c", "out.bin"}, into.path());
        serial::FileTransfer transfer(link.engine, link.clock);
        QVERIFY(transfer.start(link.writeFile("fw.bin", randomBytes(200000)), serial::FileProtocol::Xmodem));
        QVERIFY(playUntil(link, transfer, &rx, [&] { return transfer.progress().sent >= 1024; }));
        QVERIFY(transfer.progress().leftMs > 0);
        transfer.cancel();
        QCOMPARE(stateName(transfer.state()), "Cancelled");
        QVERIFY(!hasChild("sx"));
        // The receiver gives up on the CANs while they are still answered, not after its own
        // time-outs (some 40 s).
        const std::int64_t answeredUntil = link.clock.steadyMs() + serial::FileTransfer::kCancelAnswerMs;
        QVERIFY(playUntil(link, transfer, &rx,
                          [&] { return rx.ended().has_value() || link.clock.steadyMs() > answeredUntil; }));
        QVERIFY(rx.ended().has_value());
        QVERIFY(rx.ended().value_or(0) != 0);
    }

    // The test plays the receiver: it asks for CRC, takes the first block whole and is told
    // of the cancel behind it. The transfer is left cancelled, its CANs on the line.
    void cancelAfterTheFirstBlock(PtyLink& link, serial::FileTransfer& transfer) {
        QVERIFY(link.open(115200));
        QVERIFY(transfer.start(link.writeFile("fw.bin", randomBytes(3000)), serial::FileProtocol::Xmodem));
        link.device.send("C");
        std::string heard;
        QVERIFY(playUntil(link, transfer, nullptr, [&] {
            heard += link.device.drain();
            return heard.size() >= 133;
        }));
        QCOMPARE(heard.size(), std::size_t{133});
        transfer.cancel();
        QCOMPARE(stateName(transfer.state()), "Cancelled");
        link.engine.continueSending();
        QCOMPARE(link.device.receive(20), std::string(kCancel));
        QCOMPARE(link.engine.fileBytesLeft(), std::size_t{0});
    }
    // Says it as the receiver, and waits until the link's port can read it, so that the
    // link's next poll on the test's clock takes it.
    static void say(PtyLink& link, std::string_view bytes) {
        link.device.send(bytes);
        pollfd p{link.engine.port().readyHandle(), POLLIN, 0};
        QVERIFY(::poll(&p, 1, 3000) == 1);
    }

    // Each time the receiver speaks after the cancel it is told again, the CANs paced apart,
    // until it has been quiet a while and no longer than the limit in all; what it says is
    // the log's. Times are the clock's milliseconds since the cancel; a poll a millisecond
    // after a byte arrives reads it.
    void aCancelledReceiverIsAnsweredWhenItSpeaks_data() {
        QTest::addColumn<QList<int>>("speakAt");
        QTest::addColumn<QByteArray>("said");  // a byte each time
        QTest::addColumn<QList<int>>("answeredAt");
        QTest::addColumn<int>("endsAt");
        using L = QList<int>;
        QTest::newRow("until it is quiet") << L{0, 3000, 9100}
                                           << QByteArray(
                                                  "\x06"
                                                  "C"
                                                  "\x15")
                                           << L{200, 3001} << 9001;
        QTest::newRow("asks close together, one answer")
            << L{0, 100, 250} << QByteArray("\x06\x15\x15") << L{200, 400} << 6251;
        QTest::newRow("a chatty receiver, ten seconds at most")
            << L{1000, 3000, 5000, 7000, 9000, 9998, 10500} << QByteArray("CCCCCCC")
            << L{1001, 3001, 5001, 7001, 9001, 9999} << 10000;
        QTest::newRow("a silent receiver") << L{} << QByteArray() << L{} << 6000;
    }
    void aCancelledReceiverIsAnsweredWhenItSpeaks() {
        QFETCH(QList<int>, speakAt);
        QFETCH(QByteArray, said);
        QFETCH(QList<int>, answeredAt);
        QFETCH(int, endsAt);
        PtyLink link;
        serial::FileTransfer transfer(link.engine, link.clock);
        int told = 0;
        transfer.finished = [&] { ++told; };
        cancelAfterTheFirstBlock(link, transfer);
        if (QTest::currentTestFailed()) return;
        QCOMPARE(told, 1);
        const std::int64_t cancelMs = link.clock.steadyMs();
        const std::int32_t sentBefore = link.engine.counters().txBytesTotal();
        link.heard.clear();
        int answers = 0;
        for (int t = 0; t <= endsAt + 1000; ++t) {
            if (t > 0) link.runMs(transfer, 1);
            if (answeredAt.contains(t)) ++answers;
            QVERIFY2(link.engine.counters().txBytesTotal() == sentBefore + 20 * answers,
                     qPrintable(QString("%1 ms: %2 bytes sent since the cancel, %3 answers due")
                                    .arg(t)
                                    .arg(link.engine.counters().txBytesTotal() - sentBefore)
                                    .arg(answers)));
            if (t == endsAt - 1) QVERIFY(transfer.nextPollMs() > link.clock.steadyMs());
            if (t == endsAt) QCOMPARE(transfer.nextPollMs(), std::int64_t{-1});
            if (const qsizetype k = speakAt.indexOf(t); k >= 0)
                say(link, std::string_view(said.constData() + k, 1));
            if (QTest::currentTestFailed()) return;
        }
        QCOMPARE(link.clock.steadyMs(), cancelMs + endsAt + 1000);
        std::string cancels;
        for (qsizetype a = 0; a < answeredAt.size(); ++a) cancels += kCancel;
        link.heard += link.device.receive(cancels.size() - std::min(cancels.size(), link.heard.size()), 1000);
        QCOMPARE(testing_support::asHex(link.heard), testing_support::asHex(cancels));
        std::string logged;
        for (const std::string& packet : link.packets) logged += packet;
        QCOMPARE(testing_support::asHex(logged), testing_support::asHex(said.toStdString()));
        QCOMPARE(stateName(transfer.state()), "Cancelled");
        QCOMPARE(told, 1);
    }

    // The answering ends at once when the port closes, when the cancel is asked for again
    // and when another sending starts, which hears the receiver in its place.
    void theAnsweringEndsAtOnce_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("port closed") << "close";
        QTest::newRow("cancelled again") << "cancel";
        QTest::newRow("another sending") << "start";
    }
    void theAnsweringEndsAtOnce() {
        QFETCH(QString, how);
        PtyLink link;
        serial::FileTransfer transfer(link.engine, link.clock);
        cancelAfterTheFirstBlock(link, transfer);
        if (QTest::currentTestFailed()) return;
        QVERIFY(transfer.nextPollMs() >= 0);
        link.heard.clear();
        std::string expected;
        if (how == "close") {
            link.engine.port().close();
            QCOMPARE(transfer.nextPollMs(), std::int64_t{-1});
            transfer.poll();
            QVERIFY(link.open(115200));
        } else if (how == "cancel") {
            transfer.cancel();
        } else {
            expected = "hello";
            QVERIFY(transfer.start(link.writeFile("hello.txt", expected), serial::FileProtocol::Raw));
            link.runMs(transfer, 100);
            QCOMPARE(stateName(transfer.state()), "Done");
        }
        QCOMPARE(transfer.nextPollMs(), std::int64_t{-1});
        say(link, "\x15");
        if (QTest::currentTestFailed()) return;
        link.runMs(transfer, 1000);
        link.heard +=
            link.device.receive(expected.size() - std::min(expected.size(), link.heard.size()), 1000);
        QCOMPARE(testing_support::asHex(link.heard), testing_support::asHex(expected));
        QCOMPARE(transfer.nextPollMs(), std::int64_t{-1});
    }

    void aProgramThatIsNotInstalledIsNamedWithItsPackage_data() {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QString>("program");
        QTest::newRow("XMODEM") << int(serial::FileProtocol::Xmodem) << "sx";
        QTest::newRow("XMODEM-1K") << int(serial::FileProtocol::Xmodem1k) << "sx";
        QTest::newRow("YMODEM") << int(serial::FileProtocol::Ymodem) << "sb";
    }
    void aProgramThatIsNotInstalledIsNamedWithItsPackage() {
        QFETCH(int, protocol);
        QFETCH(QString, program);
        PtyLink link;
        QVERIFY(link.open(115200));
        QTemporaryDir empty;
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", empty.path().toLocal8Bit());
        serial::FileTransfer transfer(link.engine, link.clock);
        const bool started = transfer.start(link.writeFile("fw.bin", "x"), serial::FileProtocol(protocol));
        qputenv("PATH", path);
        QVERIFY(!started);
        QCOMPARE(QString::fromStdString(transfer.message()),
                 "не найдена программа " + program + ": установите пакет lrzsz (sudo apt install lrzsz)");
        QCOMPARE(stateName(transfer.state()), "Idle");
        QVERIFY(!link.engine.hasByteSink());
    }

    void aPortClosedMidFileFailsIt() {
        PtyLink link;
        QVERIFY(link.open(9600));
        serial::FileTransfer transfer(link.engine, link.clock);
        QVERIFY(transfer.start(link.writeFile("long.bin", randomBytes(2000)), serial::FileProtocol::Raw));
        link.runMs(transfer, 100);
        link.engine.port().close();
        transfer.poll();
        QCOMPARE(stateName(transfer.state()), "Failed");
        QCOMPARE(transfer.message(), std::string("порт закрыт, отправка файла прервана"));
    }
};

}  // namespace file_transfer_test

using file_transfer_test::FileTransferTest;
SARVIK_TEST_MAIN(FileTransferTest)
#include "file_transfer_test.moc"
