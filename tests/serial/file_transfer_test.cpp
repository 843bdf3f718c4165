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

#include "platform/termios_serial_port.h"
#include "serial/link_engine.h"
#include "support/fake_clock.h"
#include "support/fake_port_list.h"
#include "support/lrzsz_receiver.h"
#include "support/pty_device.h"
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

// A link whose port is the slave of a pseudo-terminal pair, on a clock the test moves: the
// test plays the device on the master side and hears what the terminal says.
class PtyLink final : private serial::LinkObserver {
public:
    PtyLink() { clock.setWeekMs(0); }

    bool open(std::uint32_t baud) {
        const serial::LineChoice choice{
            .portName = device.slavePath(), .baudText = std::to_string(baud), .byteSize = 8, .stopIndex = 0};
        return engine.port().open(choice);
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
    testing_support::PtyDevice device;
    platform::TermiosSerialPort port{platform::BusyChecks{"/proc", {lockDir.path().toStdString()}}};
    testing_support::FakePortList ports;
    testing_support::FakeClock clock;
    serial::LinkEngine engine{port, ports, clock, *this};
    std::string heard;
    int commandsNotSent = 0;

private:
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

class FileTransferTest : public QObject {
    Q_OBJECT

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
        using P = serial::FileProtocol;
        QTest::newRow("XMODEM, checksum")
            << int(P::Xmodem) << QStringList{"rx", "out.bin"} << "out.bin" << true << "firmware.bin";
        QTest::newRow("XMODEM, CRC") << int(P::Xmodem) << QStringList{"rx", "-c", "out.bin"} << "out.bin"
                                     << true << "firmware.bin";
        QTest::newRow("XMODEM-1K") << int(P::Xmodem1k) << QStringList{"rx", "-c", "out.bin"} << "out.bin"
                                   << true << "firmware.bin";
        QTest::newRow("YMODEM") << int(P::Ymodem) << QStringList{"rb"} << "firmware.bin" << false
                                << "firmware.bin";
        // A name that begins with '-' is no option of the program's.
        QTest::newRow("YMODEM, a name like an option")
            << int(P::Ymodem) << QStringList{"rb"} << "-v.bin" << false << "-v.bin";
    }
    void aProtocolDeliversTheFileToLrzszsReceiver() {
        QFETCH(int, protocol);
        QFETCH(QStringList, receiver);
        QFETCH(QString, received);
        QFETCH(bool, padded);
        QFETCH(QString, name);
        PtyLink link;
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

    void cancelStopsTheProgramAndTellsTheReceiver() {
        PtyLink link;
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
        // The receiver gives up on the CANs.
        QVERIFY(playUntil(link, transfer, &rx, [&] { return rx.ended().has_value(); }));
        QVERIFY(rx.ended().value_or(0) != 0);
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
