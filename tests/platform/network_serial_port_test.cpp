#include "platform/network_serial_port.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <memory>
#include <string>

#include "platform/open_wait.h"
#include "platform/rfc2217.h"
#include "support/hex_bytes.h"
#include "support/line_controls.h"
#include "support/open_descriptors.h"
#include "support/pty_device.h"
#include "support/scripted_server.h"
#include "support/ser2net_server.h"
#include "support/test_main.h"

using platform::LineSettings;
using platform::NetworkSerialPort;
using platform::RemoteFailure;
using testing_support::offersOfTheClient;
using testing_support::openDescriptors;
using testing_support::PtyDevice;
using testing_support::ScriptedServer;
using testing_support::Ser2netServer;
using testing_support::settingsAnswers;
using testing_support::settingsRequest;

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr LineSettings kNet115200_8N1{115200, 8, 0, 0};
constexpr int kNetWaitMs = 5000;

// Waits on the port's descriptor until the open ends, the test's own deadline bounding
// the wait where the port's clock is the test's.
bool openEnds(NetworkSerialPort& port, int timeoutMs = 20000) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    while (port.opening() && SteadyClock::now() < deadline) {
        pollfd p{port.readyHandle(), POLLIN, 0};
        ::poll(&p, 1, 50);
        port.continueOpen();
    }
    return !port.opening();
}

bool becomesReadable(int fd, int timeoutMs = kNetWaitMs) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 1;
}

void writeAllToNet(NetworkSerialPort& port, const std::string& data) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kNetWaitMs);
    std::size_t done = 0;
    while (done < data.size() && SteadyClock::now() < deadline) {
        const auto taken =
            port.write(reinterpret_cast<const std::uint8_t*>(data.data()) + done, data.size() - done);
        QVERIFY(taken.has_value());
        done += *taken;
        if (*taken == 0) becomesReadable(port.readyHandle(), 50);
    }
    QCOMPARE(done, data.size());
}

// Reads through the port, as the receive poll does (how much waits, then that much),
// until `expected` bytes came or the time is up.
std::string readFromNet(NetworkSerialPort& port, std::size_t expected) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kNetWaitMs);
    std::string got;
    while (got.size() < expected && SteadyClock::now() < deadline) {
        const std::uint32_t waiting = port.queuedBytes();
        if (waiting == 0) {
            becomesReadable(port.readyHandle(), 50);
            continue;
        }
        std::string chunk(std::min<std::size_t>(waiting, 2048), '\0');
        chunk.resize(port.read(reinterpret_cast<std::uint8_t*>(chunk.data()), chunk.size()));
        got += chunk;
    }
    return got;
}

// Whether this kernel keeps the data size of a pseudo-terminal; newer ones pin it to 8.
bool ptyKeepsItsSize() {
    PtyDevice probe;
    const int fd = ::open(probe.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios t{};
    ::tcgetattr(fd, &t);
    t.c_cflag = (t.c_cflag & ~CSIZE) | CS7;
    ::tcsetattr(fd, TCSANOW, &t);
    ::tcgetattr(fd, &t);
    ::close(fd);
    return (t.c_cflag & CSIZE) == CS7;
}

}  // namespace

class NetworkSerialPortTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<PtyDevice> m_device;
    std::unique_ptr<Ser2netServer> m_server;
    std::int64_t m_nowMs = 0;

    NetworkSerialPort::Clock fakeClock() {
        return [this] { return m_nowMs; };
    }

    // Opens the port on ser2net with the settings, as the window does.
    void openOnServer(NetworkSerialPort& port, const LineSettings& settings = kNet115200_8N1) {
        QVERIFY(port.open(m_server->portName()));
        QVERIFY(port.configure(settings));
        QVERIFY(platform::waitForOpen(port));
        QVERIFY(port.isOpen());
        QCOMPARE(port.lastOpenError().remote, RemoteFailure::None);
    }

    // Opens the port on a server the test plays: it offers com port control, hears the
    // client's offers and the settings asked for, and acknowledges them.
    void openOnScriptedServer(ScriptedServer& server, NetworkSerialPort& port) {
        QVERIFY(port.open(server.portName()));
        QVERIFY(port.configure(kNet115200_8N1));
        QVERIFY(server.accept());
        server.say(testing_support::hexBytes("ff fd 2c"));
        openEnds(port, 100);
        QCOMPARE(testing_support::asHex(
                     server.heard(offersOfTheClient().size() + settingsRequest(kNet115200_8N1).size())),
                 testing_support::asHex(offersOfTheClient() + settingsRequest(kNet115200_8N1)));
        server.say(settingsAnswers(kNet115200_8N1));
        QVERIFY(openEnds(port, kNetWaitMs));
        QVERIFY(port.isOpen());
    }

private slots:
    void init() {
        m_folder = std::make_unique<QTemporaryDir>();
        m_device = std::make_unique<PtyDevice>();
        m_server = std::make_unique<Ser2netServer>(m_device->slavePath(), m_folder->path().toStdString());
        if (Ser2netServer::installed()) m_server->start();
        m_nowMs = 0;
    }
    void cleanup() {
        m_server.reset();
        m_device.reset();
    }

    // ---- Against ser2net

    void lineSettingsReachTheDevice_data() {
        QTest::addColumn<quint32>("baud");
        QTest::addColumn<int>("byteSize");
        QTest::addColumn<int>("stopBits");
        QTest::addColumn<quint32>("speed");
        QTest::newRow("1200, 8 bits, 1 stop bit") << 1200u << 8 << 0 << quint32(B1200);
        QTest::newRow("9600, 7 bits, 1.5 stop bits") << 9600u << 7 << 1 << quint32(B9600);
        QTest::newRow("115200, 5 bits, 2 stop bits") << 115200u << 5 << 2 << quint32(B115200);
        QTest::newRow("1000000, 6 bits, 1 stop bit") << 1000000u << 6 << 0 << quint32(B1000000);
    }
    void lineSettingsReachTheDevice() {
        QFETCH(quint32, baud);
        QFETCH(int, byteSize);
        QFETCH(int, stopBits);
        QFETCH(quint32, speed);
        NetworkSerialPort port;
        openOnServer(port,
                     {baud, static_cast<std::uint8_t>(byteSize), 0, static_cast<std::uint8_t>(stopBits)});
        // ser2net acknowledges a setting before the line has it; a byte sent after the
        // settings reaches the device only once they are applied.
        writeAllToNet(port, "x");
        QCOMPARE(m_device->receive(1), std::string("x"));

        const int slave = ::open(m_device->slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(slave >= 0);
        termios t{};
        QCOMPARE(::tcgetattr(slave, &t), 0);
        ::close(slave);
        QCOMPARE(quint32(cfgetospeed(&t)), speed);
        QCOMPARE(quint32(cfgetispeed(&t)), speed);
        QCOMPARE((t.c_cflag & CSTOPB) != 0, stopBits != 0);
        QCOMPARE(t.c_cflag & PARENB, tcflag_t(0));
        QCOMPARE(t.c_cflag & CRTSCTS, tcflag_t(0));
        QCOMPARE(t.c_iflag & (IXON | IXOFF), tcflag_t(0));
        const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
        QCOMPARE(t.c_cflag & CSIZE, ptyKeepsItsSize() ? sizes[byteSize - 5] : tcflag_t(CS8));
    }

    // The parity and the flow control asked reach the pseudo-terminal ser2net serves, as
    // far as one keeps them: the kind of parity and the flow control, never the parity bit.
    void parityAndFlowControlReachTheDevice_data() {
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("flow");
        const int rtsCts = int(platform::FlowControl::RtsCts);
        const int xonXoff = int(platform::FlowControl::XonXoff);
        QTest::newRow("odd, RTS/CTS") << 1 << rtsCts;
        QTest::newRow("even, XON/XOFF") << 2 << xonXoff;
        QTest::newRow("mark, none") << 3 << 0;
        QTest::newRow("space, RTS/CTS") << 4 << rtsCts;
        QTest::newRow("none, XON/XOFF") << 0 << xonXoff;
    }
    void parityAndFlowControlReachTheDevice() {
        QFETCH(int, parity);
        QFETCH(int, flow);
        if (!Ser2netServer::installed()) QSKIP("ser2net is not installed (scripts/deps.sh installs it)");
        NetworkSerialPort port(fakeClock());
        openOnServer(port, {115200, 8, std::uint8_t(parity), 0, platform::FlowControl(flow)});
        writeAllToNet(port, "x");
        QCOMPARE(m_device->receive(1), std::string("x"));
        termios t{};
        QCOMPARE(::tcgetattr(m_device->masterFd(), &t), 0);
        const tcflag_t kinds[] = {0, PARODD, 0, PARODD | CMSPAR, CMSPAR};
        QCOMPARE(t.c_cflag & (PARODD | CMSPAR), kinds[parity]);
        QCOMPARE(t.c_cflag & PARENB, tcflag_t(0));
        QCOMPARE((t.c_cflag & CRTSCTS) != 0, flow == int(platform::FlowControl::RtsCts));
        QCOMPARE((t.c_iflag & (IXON | IXOFF)) != 0, flow == int(platform::FlowControl::XonXoff));
        // What ser2net answers it has set, within the time the port waits for the answers:
        // the data that came back after them shows they are in.
        m_device->send("y");
        QCOMPARE(readFromNet(port, 1), std::string("y"));
        m_nowMs = platform::ComPortSession::kAnswerTimeoutMs + 1;
        const QString notKept = testing_support::controlNames(port.takeNotKept());
        QVERIFY2(
            !notKept.contains(QLatin1String("Parity")) && !notKept.contains(QLatin1String("FlowControl")),
            qPrintable(notKept));
        QVERIFY(port.isOpen());
        QVERIFY(!port.connectionLost());
    }

    void everyByteValueBothWays() {
        NetworkSerialPort port;
        openOnServer(port);
        std::string all;
        for (int i = 0; i < 8; ++i) all += testing_support::allByteValues();

        writeAllToNet(port, all);
        QCOMPARE(testing_support::asHex(m_device->receive(all.size())), testing_support::asHex(all));

        m_device->send(all);
        QCOMPARE(testing_support::asHex(readFromNet(port, all.size())), testing_support::asHex(all));
        QVERIFY(!port.connectionLost());
    }

    void purgeDiscardsWhatWaits() {
        NetworkSerialPort port;
        openOnServer(port);
        const std::string stale = "stale answer\r\n";
        m_device->send(stale);
        const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kNetWaitMs);
        while (port.queuedBytes() < stale.size() && SteadyClock::now() < deadline)
            becomesReadable(port.readyHandle(), 50);
        QCOMPARE(port.queuedBytes(), std::uint32_t(stale.size()));

        port.purge();
        QCOMPARE(port.queuedBytes(), 0u);
        writeAllToNet(port, "AT\r");
        QCOMPARE(m_device->receive(3), std::string("AT\r"));
        m_device->send("OK\r\n");
        QCOMPARE(readFromNet(port, 4), std::string("OK\r\n"));
        // The server's answer to the purge went by without showing as data.
        QVERIFY(port.configure(kNet115200_8N1));
        QCOMPARE(port.queuedBytes(), 0u);
    }

    // The server goes away: the port behaves as a vanished device, so the watchdog closes
    // it; while the server is away the reconnection is refused, and once it is back a new
    // open succeeds. Nothing of the old connections is left open.
    void serverStoppedAndStartedAgain() {
        const int before = openDescriptors();
        NetworkSerialPort port;
        openOnServer(port);
        QVERIFY(openDescriptors() > before);

        m_server->stop();
        QVERIFY(becomesReadable(port.readyHandle()));
        QCOMPARE(port.queuedBytes(), 0u);
        std::uint8_t byte = 0;
        QCOMPARE(port.read(&byte, 1), std::size_t{0});
        QVERIFY(port.connectionLost());
        QCOMPARE(port.lossReason().remote, RemoteFailure::ConnectionLost);
        QVERIFY(!port.configure(kNet115200_8N1));
        QCOMPARE(port.write(&byte, 1), std::nullopt);
        port.close();

        if (port.open(m_server->portName())) {
            QVERIFY(port.configure(kNet115200_8N1));
            QVERIFY(!platform::waitForOpen(port));
        }
        QVERIFY(!port.isOpen());
        QCOMPARE(port.lastOpenError().remote, RemoteFailure::Refused);
        QCOMPARE(port.lastOpenError().systemError, ECONNREFUSED);

        m_server->start();
        openOnServer(port);
        m_device->send("back\r\n");
        QCOMPARE(readFromNet(port, 6), std::string("back\r\n"));
        port.close();
        QCOMPARE(openDescriptors(), before);
    }

    // A server on either loopback, named by its address, opens and carries data both ways.
    void opensOnEitherLoopback_data() {
        QTest::addColumn<int>("loopback");
        QTest::newRow("IPv4") << int(ScriptedServer::Loopback::V4);
        QTest::newRow("IPv6, in brackets") << int(ScriptedServer::Loopback::V6);
    }
    void opensOnEitherLoopback() {
        QFETCH(int, loopback);
        ScriptedServer server(static_cast<ScriptedServer::Loopback>(loopback));
        if (!server.listening()) QSKIP("this machine has no such loopback");
        NetworkSerialPort port(fakeClock());
        openOnScriptedServer(server, port);
        if (QTest::currentTestFailed()) return;
        writeAllToNet(port, "AT\r");
        QCOMPARE(server.heard(3), std::string("AT\r"));
        server.say("OK\r\n");
        QCOMPARE(readFromNet(port, 4), std::string("OK\r\n"));
    }

    // ---- Opens that fail

    void refusedConnection() {
        NetworkSerialPort port;
        const std::string name = "rfc2217://127.0.0.1:" + std::to_string(testing_support::freeLoopbackPort());
        if (port.open(name)) QVERIFY(!platform::waitForOpen(port));
        QVERIFY(!port.isOpen());
        QCOMPARE(port.readyHandle(), -1);
        QCOMPARE(port.lastOpenError().remote, RemoteFailure::Refused);
        QCOMPARE(port.lastOpenError().device, name);
        QVERIFY(!port.lastOpenError().systemText.empty());
    }

    // Looked up without holding the caller; the clock stands still, so only the lookup can
    // end the open.
    void unresolvableName() {
        NetworkSerialPort port(fakeClock());
        const std::string name = "rfc2217://no-such-host.invalid:4000";
        const int before = openDescriptors();
        QVERIFY(port.open(name));
        QVERIFY(port.opening());
        QVERIFY(port.configure(kNet115200_8N1));
        QVERIFY(openEnds(port));
        QVERIFY(!port.isOpen());
        QCOMPARE(port.lastOpenError().remote, RemoteFailure::NotResolved);
        QVERIFY(!port.lastOpenError().systemText.empty());
        QCOMPARE(openDescriptors(), before);
    }

    void notARemoteName() {
        NetworkSerialPort port;
        QVERIFY(!port.open("/dev/ttyS0"));
        QVERIFY(!port.opening());
        QCOMPARE(port.lastOpenError().systemError, EINVAL);
    }

    // A server that takes the connection and says nothing: the open gives up after 3 s of
    // the port's clock, having offered what the client offers.
    void noAnswerWithinThreeSeconds() {
        ScriptedServer server;
        NetworkSerialPort port(fakeClock());
        QVERIFY(port.open(server.portName()));
        QVERIFY(port.configure(kNet115200_8N1));
        QVERIFY(server.accept());
        port.continueOpen();
        QCOMPARE(testing_support::asHex(server.heard(offersOfTheClient().size())),
                 testing_support::asHex(offersOfTheClient()));

        m_nowMs = NetworkSerialPort::kOpenTimeoutMs;
        port.continueOpen();
        QVERIFY(port.opening());
        m_nowMs = NetworkSerialPort::kOpenTimeoutMs + 1;
        port.continueOpen();
        QVERIFY(!port.opening());
        QVERIFY(!port.isOpen());
        QCOMPARE(port.lastOpenError().remote, RemoteFailure::NoAnswer);
    }

    void serverRefusesTheSettings_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("answers");
        const LineSettings slower{9600, 8, 0, 0};
        QTest::newRow("no com port control")
            << QByteArray::fromStdString(testing_support::hexBytes("ff fe 2c")) << QByteArray();
        QTest::newRow("another speed")
            << QByteArray::fromStdString(testing_support::hexBytes("ff fd 2c ff fd 00"))
            << QByteArray::fromStdString(settingsAnswers(slower));
    }
    void serverRefusesTheSettings() {
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, answers);
        ScriptedServer server;
        NetworkSerialPort port(fakeClock());
        QVERIFY(port.open(server.portName()));
        QVERIFY(port.configure(kNet115200_8N1));
        QVERIFY(server.accept());
        server.say(reply.toStdString());
        if (!answers.isEmpty()) {
            openEnds(port, 100);
            server.heard(offersOfTheClient().size() + settingsRequest(kNet115200_8N1).size());
            server.say(answers.toStdString());
        }
        QVERIFY(openEnds(port, kNetWaitMs));
        QVERIFY(!port.isOpen());
        QCOMPARE(port.lastOpenError().remote, RemoteFailure::SettingsRefused);
    }

    // Once open, each configure() asks again; a server that stops answering is a lost
    // connection after 3 s, as a device that has gone.
    void answersThatStopAfterTheOpen() {
        ScriptedServer server;
        NetworkSerialPort port(fakeClock());
        openOnScriptedServer(server, port);
        if (QTest::currentTestFailed()) return;

        m_nowMs = 1000;
        QVERIFY(port.configure(kNet115200_8N1));
        QCOMPARE(testing_support::asHex(server.heard(settingsRequest(kNet115200_8N1).size())),
                 testing_support::asHex(settingsRequest(kNet115200_8N1)));
        m_nowMs = 1000 + NetworkSerialPort::kOpenTimeoutMs;
        QVERIFY(port.configure(kNet115200_8N1));
        QVERIFY(!port.connectionLost());
        m_nowMs += 1;
        QVERIFY(!port.configure(kNet115200_8N1));
        QVERIFY(port.connectionLost());
        QCOMPARE(port.lossReason().remote, RemoteFailure::NoAnswer);
        QVERIFY(becomesReadable(port.readyHandle(), 0));
    }

    // The server asks the client to hold: nothing goes to it, neither data nor the probe's
    // request, and the port takes no data, as a driver whose queue is full; the time held
    // does not count against the server's answers. Once it asks the client to go on, what
    // waited goes out in order, and the answer is waited for from then on.
    void serverHoldsTheClient() {
        ScriptedServer server;
        NetworkSerialPort port(fakeClock());
        openOnScriptedServer(server, port);
        if (QTest::currentTestFailed()) return;
        const auto request = [](platform::rfc2217::Command code) {
            return platform::TelnetCodec::subnegotiation(44, std::string(1, static_cast<char>(code + 100)));
        };
        const std::string command = "AT\r";
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(command.data());

        server.say(request(platform::rfc2217::kFlowControlSuspend));
        QVERIFY(becomesReadable(port.readyHandle()));
        QCOMPARE(port.queuedBytes(), 0u);
        m_nowMs = 1000;
        QCOMPARE(port.write(bytes, command.size()), std::optional<std::size_t>(0));
        QVERIFY(port.configure(kNet115200_8N1));
        m_nowMs = 60000;
        QVERIFY(port.configure(kNet115200_8N1));
        QCOMPARE(port.write(bytes, command.size()), std::optional<std::size_t>(0));
        QVERIFY(!port.connectionLost());
        // Held output does not wake the caller for room in the connection.
        QVERIFY(!becomesReadable(port.readyHandle(), 0));
        QCOMPARE(testing_support::asHex(server.heardSoFar()), QByteArray());

        server.say(request(platform::rfc2217::kFlowControlResume));
        QVERIFY(becomesReadable(port.readyHandle()));
        QCOMPARE(port.queuedBytes(), 0u);
        QCOMPARE(port.write(bytes, command.size()), std::optional<std::size_t>(command.size()));
        const std::string sent = settingsRequest(kNet115200_8N1) + command;
        QCOMPARE(testing_support::asHex(server.heard(sent.size())), testing_support::asHex(sent));
        m_nowMs = 60000 + NetworkSerialPort::kOpenTimeoutMs;
        QVERIFY(port.configure(kNet115200_8N1));
        m_nowMs += 1;
        QVERIFY(!port.configure(kNet115200_8N1));
        QCOMPARE(port.lossReason().remote, RemoteFailure::NoAnswer);
    }

    // A write that the connection cannot take whole takes what it can, even half of an
    // escaped 255, and what follows it goes after the rest of that escape: the server
    // gets every byte once, doubled where it must be.
    void writesTheConnectionTakesInPart() {
        ScriptedServer server;
        NetworkSerialPort port(fakeClock());
        openOnScriptedServer(server, port);
        if (QTest::currentTestFailed()) return;

        std::string data;
        for (std::size_t i = 0; data.size() < (std::size_t{8} << 20); ++i)
            data += i % 3 == 0 ? std::string(7, '\xff') : testing_support::allByteValues();
        std::string expected;
        platform::TelnetCodec::escape(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(),
                                      expected);

        std::size_t done = 0;
        std::size_t shortWrites = 0;
        std::string got;
        const auto deadline = SteadyClock::now() + std::chrono::seconds(30);
        while ((done < data.size() || got.size() < expected.size()) && SteadyClock::now() < deadline) {
            if (done < data.size()) {
                const std::size_t offered = std::min<std::size_t>(data.size() - done, 100000);
                const auto taken =
                    port.write(reinterpret_cast<const std::uint8_t*>(data.data()) + done, offered);
                QVERIFY(taken.has_value());
                if (*taken < offered) ++shortWrites;
                done += *taken;
                // The server reads only once the connection is full.
                if (*taken != 0) continue;
            }
            port.queuedBytes();  // sends on what is held, as the receive poll does
            char chunk[65536];
            const ssize_t n = ::recv(server.connection(), chunk, sizeof chunk, MSG_DONTWAIT);
            if (n > 0) got.append(chunk, static_cast<std::size_t>(n));
        }
        QVERIFY(shortWrites > 0);
        QCOMPARE(got.size(), expected.size());
        QVERIFY(got == expected);
    }

    // The parity, the flow control and DTR and RTS at open go to the server with the other
    // settings, and every modem line's change is asked for; DTR, RTS and a break follow as
    // set, and the probe asks for the lines as they are now. The server's NOTIFY-MODEMSTATE
    // gives the modem lines.
    void lineControlsOnTheWire() {
        ScriptedServer server;
        NetworkSerialPort port(fakeClock());
        const LineSettings settings{115200, 8, 2, 0, platform::FlowControl::XonXoff, true, false};
        QVERIFY(port.open(server.portName()));
        QVERIFY(port.configure(settings));
        QVERIFY(server.accept());
        server.say(testing_support::hexBytes("ff fd 2c"));
        openEnds(port, 100);
        const std::string request = testing_support::hexBytes(
            "ff fa 2c 01 00 01 c2 00 ff f0 ff fa 2c 02 08 ff f0 ff fa 2c 03 03 ff f0 ff fa 2c 04 01 ff f0 "
            "ff fa 2c 05 02 ff f0 ff fa 2c 05 08 ff f0 ff fa 2c 05 0c ff f0 ff fa 2c 0b ff ff ff f0");
        QCOMPARE(testing_support::asHex(server.heard(offersOfTheClient().size() + request.size())),
                 testing_support::asHex(offersOfTheClient() + request));
        QCOMPARE(port.modemLines(), platform::ModemLines{});
        server.say(settingsAnswers(settings) +
                   testing_support::hexBytes("ff fa 2c 69 02 ff f0 ff fa 2c 69 08 ff f0 ff fa 2c 69 0c ff f0 "
                                             "ff fa 2c 6f ff ff ff f0"));
        QVERIFY(openEnds(port, kNetWaitMs));
        QVERIFY(port.isOpen());
        server.say(testing_support::hexBytes("ff fa 2c 6b 90 ff f0") + "z");
        QCOMPARE(readFromNet(port, 1), std::string("z"));
        QCOMPARE(port.modemLines(), (platform::ModemLines{true, false, true, false}));
        m_nowMs = platform::ComPortSession::kAnswerTimeoutMs + 1;
        QCOMPARE(testing_support::controlNames(port.takeNotKept()), QString());

        QVERIFY(port.setDtr(false));
        QVERIFY(port.setRts(true));
        QVERIFY(port.setBreak(true));
        QVERIFY(port.setBreak(false));
        const std::string controls = testing_support::hexBytes(
            "ff fa 2c 05 09 ff f0 ff fa 2c 05 0b ff f0 ff fa 2c 05 05 ff f0 ff fa 2c 05 06 ff f0");
        QCOMPARE(testing_support::asHex(server.heard(controls.size())), testing_support::asHex(controls));
        QVERIFY(port.configure(settings));
        LineSettings now = settings;
        now.dtr = false;
        now.rts = true;
        QCOMPARE(testing_support::asHex(server.heard(settingsRequest(now).size())),
                 testing_support::asHex(settingsRequest(now)));
    }

    // A server that answers the speed, the size and the stop bits opens the port whatever
    // it makes of the rest; what it answers otherwise is told at once, what it leaves
    // unanswered once the wait for it is over, each once.
    void aServerThatDoesNotKeepTheControls_data() {
        QTest::addColumn<QByteArray>("answers");
        QTest::addColumn<QString>("atOnce");
        QTest::addColumn<QString>("later");
        const auto h = [](const char* text) {
            return QByteArray::fromStdString(testing_support::hexBytes(text));
        };
        const QByteArray speedSizeStop =
            h("ff fa 2c 65 00 00 25 80 ff f0 ff fa 2c 66 08 ff f0 ff fa 2c 68 01 ff f0");
        const QByteArray controlsAsAsked =
            h("ff fa 2c 69 03 ff f0 ff fa 2c 69 08 ff f0 ff fa 2c 69 0c ff f0 ff fa 2c 6f ff ff ff f0");
        QTest::newRow("ignores the parity and the controls")
            << speedSizeStop << QString() << "Parity FlowControl Dtr ModemLines";
        QTest::newRow("makes no parity")
            << speedSizeStop + h("ff fa 2c 67 01 ff f0") + controlsAsAsked << "Parity" << QString();
        QTest::newRow("makes no flow control")
            << speedSizeStop + h("ff fa 2c 67 02 ff f0 ff fa 2c 69 01 ff f0 ff fa 2c 69 08 ff f0 "
                                 "ff fa 2c 69 0c ff f0 ff fa 2c 6f ff ff ff f0")
            << "FlowControl" << QString();
        QTest::newRow("ignores DTR and RTS")
            << speedSizeStop + h("ff fa 2c 67 02 ff f0 ff fa 2c 69 03 ff f0 ff fa 2c 6f ff ff ff f0")
            << QString() << "Dtr";
    }
    void aServerThatDoesNotKeepTheControls() {
        QFETCH(QByteArray, answers);
        QFETCH(QString, atOnce);
        QFETCH(QString, later);
        ScriptedServer server;
        NetworkSerialPort port(fakeClock());
        const LineSettings settings{9600, 8, 1, 0, platform::FlowControl::RtsCts, true, false};
        QVERIFY(port.open(server.portName()));
        QVERIFY(port.configure(settings));
        QVERIFY(server.accept());
        server.say(testing_support::hexBytes("ff fd 2c"));
        openEnds(port, 100);
        server.heard(offersOfTheClient().size() + settingsRequest(settings).size());
        server.say(answers.toStdString() + "z");
        QVERIFY(openEnds(port, kNetWaitMs));
        QVERIFY(port.isOpen());
        QCOMPARE(readFromNet(port, 1), std::string("z"));
        QCOMPARE(testing_support::controlNames(port.takeNotKept()), atOnce);
        m_nowMs = platform::ComPortSession::kAnswerTimeoutMs;
        QCOMPARE(testing_support::controlNames(port.takeNotKept()), QString());
        m_nowMs = platform::ComPortSession::kAnswerTimeoutMs + 1;
        QCOMPARE(testing_support::controlNames(port.takeNotKept()), later);
        QVERIFY(port.configure(settings));
        QVERIFY(!port.connectionLost());
        QVERIFY(port.setDtr(false));
    }

    void lineControlsWantAnOpenPort() {
        ScriptedServer server;
        NetworkSerialPort port(fakeClock());
        QVERIFY(!port.setDtr(true));
        QVERIFY(!port.setBreak(true));
        QVERIFY(port.open(server.portName()));
        QVERIFY(port.configure(kNet115200_8N1));
        QVERIFY(port.opening());
        QVERIFY(!port.setDtr(true));
        QVERIFY(!port.setRts(true));
        QVERIFY(!port.setBreak(true));
        QCOMPARE(port.modemLines(), platform::ModemLines{});
        QCOMPARE(testing_support::controlNames(port.takeNotKept()), QString());
    }

    void closeCancelsAnOpen() {
        ScriptedServer server;
        const int before = openDescriptors();
        NetworkSerialPort port(fakeClock());
        QVERIFY(port.open(server.portName()));
        QVERIFY(server.accept());
        QVERIFY(port.opening());
        port.close();
        QVERIFY(!port.opening());
        QVERIFY(!port.isOpen());
        QCOMPARE(port.readyHandle(), -1);
        // The server's end of the connection is the one descriptor more.
        QCOMPARE(openDescriptors(), before + 1);
    }
};

SARVIK_TEST_MAIN(NetworkSerialPortTest)
#include "network_serial_port_test.moc"
