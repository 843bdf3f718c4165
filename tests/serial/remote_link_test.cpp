#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <chrono>
#include <memory>
#include <string>

#include <qcustomplot.h>

#include "app/window/main_form.h"
#include "plot/window/plot_window.h"
#include "platform/network_serial_port.h"
#include "platform/rfc2217.h"
#include "platform/telnet_codec.h"
#include "platform/switching_serial_port.h"
#include "platform/termios_serial_port.h"
#include "serial/window/connection_control.h"
#include "serial/window/port_driver.h"
#include "serial/window/receive_assembly.h"
#include "serial/window/send_pipeline.h"
#include "serial/window/statistics.h"
#include "support/form_fixture.h"
#include "support/open_descriptors.h"
#include "support/pty_device.h"
#include "support/scripted_server.h"
#include "support/ser2net_server.h"
#include "support/hex_bytes.h"
#include "support/silent_server.h"
#include "support/test_main.h"
#include "ui/window/widgets.h"

using testing_support::FormFixture;
using testing_support::PtyDevice;
using testing_support::Ser2netServer;
using testing_support::SilentServer;
using testing_support::openDescriptors;

namespace {

using SteadyClock = std::chrono::steady_clock;

}  // namespace

// Ports on the network in the window: typed into the port list, opened without freezing
// the window, remembered, reconnected by the watchdog, and their failures told.
class RemoteLinkTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FormFixture> m_fx;
    std::unique_ptr<platform::SwitchingSerialPort> m_port;
    std::unique_ptr<PtyDevice> m_device;
    std::unique_ptr<QTemporaryDir> m_serverDir;
    std::unique_ptr<Ser2netServer> m_server;
    std::unique_ptr<app::TForm1> m_form;

    QWidget& w(const char* name) { return ui::child(*m_form, name); }
    QComboBox& comPort() { return static_cast<QComboBox&>(w("ComPort")); }
    QString text(const char* name) { return ui::caption(w(name)); }

    void makeForm() {
        m_form.reset();
        m_form = std::make_unique<app::TForm1>(
            app::Services{m_fx->clock, m_fx->dialogs, *m_port, m_fx->ports, ui::TimerDrive::Manual});
        m_form->attachDialogs({m_fx->editHelpCmd, m_fx->info, m_fx->openPortError});
    }

    void typePortName(const std::string& name) {
        QLineEdit& edit = *comPort().lineEdit();
        edit.selectAll();
        edit.insert(QString::fromStdString(name));
    }

    void clickConnect() { QTest::mouseClick(&w("BTConnect"), Qt::LeftButton); }

    // Keys as the keyboard gives them: to the window, which hands them to its focus widget.
    void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(m_form->windowHandle(), key, modifiers);
    }
    void typeKeys(const QString& text) {
        for (const QChar c : text) QTest::keyClick(m_form->windowHandle(), c.toLatin1());
    }
    // The user clicks into the port list's field, which hands the focus to the list.
    bool clickIntoPortList() {
        m_form->show();
        if (!QTest::qWaitForWindowActive(m_form.get())) return false;
        QTest::mouseClick(comPort().lineEdit(), Qt::LeftButton);
        return QApplication::focusWidget() == &comPort();
    }

    // One turn of the window's receive poll, woken by the port's descriptor or after ms.
    void pollOnce(int ms) {
        pollfd p{m_form->port().readyHandle(), POLLIN, 0};
        ::poll(&p, 1, ms);
        m_form->RxTimerTimer();
    }

    // Serves the window as its event loop would while a network port opens: the poll runs
    // whenever the port's descriptor says so, until the open has ended.
    bool openEnds() {
        const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
        while (m_form->port().opening() && SteadyClock::now() < deadline) {
            pollfd p{m_form->port().readyHandle(), POLLIN, 0};
            ::poll(&p, 1, 50);
            m_form->RxTimerTimer();
        }
        return !m_form->port().opening();
    }

    // The device's side: what the window sent reaches the pseudo-terminal.
    std::string deviceReads(std::size_t count) {
        std::string got;
        const auto deadline = SteadyClock::now() + std::chrono::seconds(5);
        while (got.size() < count && SteadyClock::now() < deadline) {
            pollfd p{m_device->masterFd(), POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char chunk[256];
            const ssize_t n = ::read(m_device->masterFd(), chunk, sizeof chunk);
            if (n > 0) got.append(chunk, static_cast<std::size_t>(n));
        }
        return got;
    }

private slots:
    void init() {
        m_fx = std::make_unique<FormFixture>();
        auto local = std::make_unique<platform::TermiosSerialPort>(
            platform::BusyChecks{"/proc", {m_fx->lockDir.path().toStdString()}});
        // The port's deadlines run on the test's clock.
        auto remote = std::make_unique<platform::NetworkSerialPort>([this] { return m_fx->clock.steadyMs(); });
        m_port = std::make_unique<platform::SwitchingSerialPort>(std::move(local), std::move(remote));
        m_device = std::make_unique<PtyDevice>();
        m_serverDir = std::make_unique<QTemporaryDir>();
        m_server = std::make_unique<Ser2netServer>(m_device->slavePath(), m_serverDir->path().toStdString());
        m_server->start();
        m_fx->ports.names = {"ttyS0"};
        makeForm();
    }
    void cleanup() {
        m_form.reset();
        m_server.reset();
        m_device.reset();
        m_port.reset();
        m_fx.reset();
    }

    // Over RFC 2217 the panel's lines are the server's: the modem state it reports shows on
    // the watchdog's tick, and a box toggled while connected goes out as SET-CONTROL.
    void lineControlsOverTheNetwork() {
        testing_support::ScriptedServer server;
        typePortName(server.portName());
        m_form->BTLineClick();
        clickConnect();
        QVERIFY(server.accept());
        server.say(testing_support::hexBytes("ff fd 2c"));
        const platform::LineSettings settings = m_form->port().lineSettings();
        const std::string request = testing_support::settingsRequest(settings);
        std::string heard;
        const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
        while (m_form->port().opening() && SteadyClock::now() < deadline) {
            pollOnce(20);
            heard += server.heardSoFar();
            if (const std::size_t at = heard.find(request); at != std::string::npos) {
                heard.erase(0, at + request.size());
                server.say(testing_support::settingsAnswers(settings));
            }
        }
        QVERIFY(m_form->port().PortOpen());
        namespace r = platform::rfc2217;
        const auto subnegotiation = [](std::uint8_t code, std::uint8_t value) {
            return platform::TelnetCodec::subnegotiation(
                platform::TelnetCodec::kComPortOption,
                std::string{static_cast<char>(code), static_cast<char>(value)});
        };
        // CTS and DSR high, DCD and RI low, as the server's NOTIFY-MODEMSTATE tells.
        server.say(subnegotiation(r::kNotifyModemState + 100, 0x30));
        for (int k = 0; k < 50 && m_form->port().link().modemLines().cts != true; ++k) pollOnce(20);
        QCOMPARE(ui::caption(w("STCts")), QStringLiteral("CTS: ?"));  // not before the watchdog's tick
        m_form->CheckConnectTimer();
        QCOMPARE(ui::caption(w("STCts")), QStringLiteral("CTS: 1"));
        QCOMPARE(ui::caption(w("STDsr")), QStringLiteral("DSR: 1"));
        QCOMPARE(ui::caption(w("STDcd")), QStringLiteral("DCD: 0"));
        QCOMPARE(ui::caption(w("STRi")), QStringLiteral("RI: 0"));
        QCOMPARE(w("STCts").accessibleDescription(), QStringLiteral("CTS: есть"));

        heard += server.heardSoFar();
        static_cast<QCheckBox&>(w("CBDtr")).click();
        const std::string dtrOn = subnegotiation(r::kSetControl, r::kControlDtrOn);
        for (int k = 0; k < 10 && heard.find(dtrOn) == std::string::npos; ++k) heard += server.heard(dtrOn.size(), 500);
        QVERIFY(heard.find(dtrOn) != std::string::npos);
    }

    // A network port's name typed into the list is taken, joins the list after the local
    // ports, and opens: the window serves its events meanwhile, and the button already
    // offers to cancel.
    void typedNetworkPortOpens() {
        const std::string name = m_server->portName();
        typePortName(name);
        clickConnect();
        QVERIFY(m_form->port().opening());
        QCOMPARE(text("BTConnect"), QStringLiteral("Disconnect"));
        QVERIFY(!w("ComPort").isEnabled());
        QVERIFY(openEnds());
        QVERIFY(m_form->port().PortOpen());
        QCOMPARE(ui::background(w("ComPort")), ui::colors::clLime);
        QCOMPARE(comPort().count(), 2);
        QCOMPARE(comPort().itemText(0), QStringLiteral("ttyS0"));
        QCOMPARE(comPort().itemText(1), QString::fromStdString(name));
        QCOMPARE(comPort().currentIndex(), 1);
        QVERIFY(m_fx->dialogs.messages().isEmpty());

        m_form->sendPipeline().SendPortData("AT");
        m_form->RxTimerTimer();
        QCOMPARE(QString::fromStdString(deviceReads(3)), QStringLiteral("AT\r"));
    }

    // The plot takes its numbers from a port on the network as from a local one.
    void plotOverTheNetwork() {
        m_fx->clock.setWeekMs(10 * 3600000);
        typePortName(m_server->portName());
        clickConnect();
        QVERIFY(openEnds());
        QVERIFY(m_form->port().PortOpen());
        m_form->BTPlotClick();
        QVERIFY(m_form->plotWindow() != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(m_form->plotWindow()));
        const std::string said = "t:1.5 h=40\rt:-2 h=41\r";
        QCOMPARE(::write(m_device->masterFd(), said.data(), said.size()), ssize_t(said.size()));
        const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
        while (m_form->statistics().rxBytesTotal() < std::int32_t(said.size()) && SteadyClock::now() < deadline)
            pollOnce(50);
        QCOMPARE(m_form->statistics().rxBytesTotal(), std::int32_t(said.size()));
        m_fx->clock.advanceMs(m_form->receive().TimeRX() + 1);
        m_form->RxTimerTimer();
        m_form->plotWindow()->FrameTimerTimer();
        QCustomPlot& view = m_form->plotWindow()->view();
        QStringList drawn;
        for (int k = 0; k < view.graphCount(); ++k) {
            QStringList values;
            for (auto it = view.graph(k)->data()->constBegin(); it != view.graph(k)->data()->constEnd(); ++it)
                values << QString::number(it->value);
            drawn << view.graph(k)->name() + "=" + values.join(' ');
        }
        QCOMPARE(drawn, (QStringList{"t=1.5 -2", "h=40 41"}));
    }

    // Enter in the port list, pressed as a user presses it: the list holds the focus and
    // passes the key on to its field. A network port's name, typed or among the items,
    // opens as on Connect, and the next key goes to the button that now offers Disconnect;
    // on a local port Enter does nothing.
    void enterInThePortList_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("key");
        QTest::newRow("typed, Return") << "typed" << int(Qt::Key_Return);
        QTest::newRow("typed, keypad Enter") << "typed" << int(Qt::Key_Enter);
        QTest::newRow("used before, typed whole") << "remembered" << int(Qt::Key_Return);
        QTest::newRow("a local port") << "local" << int(Qt::Key_Return);
    }
    void enterInThePortList() {
        QFETCH(QString, chosen);
        QFETCH(int, key);
        const QString name = QString::fromStdString(m_server->portName());
        PtyDevice local;
        if (chosen == "remembered") m_form->port().setRemotePorts({m_server->portName()});
        if (chosen == "local") {
            m_fx->ports.names = {local.slavePath()};
            m_form->port().ScanComPorts(true);
        }
        QVERIFY(clickIntoPortList());
        if (chosen != "local") {
            pressKey(Qt::Key_A, Qt::ControlModifier);
            typeKeys(name);
            QCOMPARE(comPort().currentText(), name);
        }
        pressKey(Qt::Key(key));
        if (chosen == "local") {
            QVERIFY(!m_form->port().PortOpen());
            QCOMPARE(text("BTConnect"), QStringLiteral("Connect"));
            QCOMPARE(QApplication::focusWidget(), &comPort());
            QVERIFY(m_fx->dialogs.messages().isEmpty());
            return;
        }
        QVERIFY(m_form->port().opening());
        QCOMPARE(text("BTConnect"), QStringLiteral("Disconnect"));
        QCOMPARE(QApplication::focusWidget(), &w("BTConnect"));
        QVERIFY(openEnds());
        QVERIFY(m_form->port().PortOpen());
        QCOMPARE(ui::background(w("ComPort")), ui::colors::clLime);
        QCOMPARE(comPort().count(), 2);
        QCOMPARE(comPort().itemText(1), name);
        QCOMPARE(comPort().currentIndex(), 1);
        QVERIFY(m_fx->dialogs.messages().isEmpty());
    }

    // Typing completes a local port's name to the one listed, as before; a network port's
    // name stays as typed, also when it begins a longer one listed, and is what Enter opens.
    void typedNetworkNameIsNotCompleted() {
        PtyDevice local;
        m_fx->ports.names = {local.slavePath()};
        m_form->port().ScanComPorts(true);
        m_form->port().setRemotePorts({m_server->portName()});
        QVERIFY(clickIntoPortList());
        const QString localName = QString::fromStdString(local.slavePath());
        pressKey(Qt::Key_A, Qt::ControlModifier);
        typeKeys(localName.chopped(1));
        QCOMPARE(comPort().currentText(), localName);
        QCOMPARE(comPort().currentIndex(), 0);

        // Another server: its TCP port has one digit fewer than the listed one's.
        const QString typed = QString::fromStdString(m_server->portName()).chopped(1);
        pressKey(Qt::Key_A, Qt::ControlModifier);
        typeKeys(typed);
        QCOMPARE(comPort().currentText(), typed);
        pressKey(Qt::Key_Return);
        QCOMPARE(QString::fromStdString(m_form->port().PortName()), typed);
        QVERIFY(openEnds());
    }

    // The list is too narrow for a network port's name: while the user holds the port
    // (opening, open, lost) the window's title and the list's tooltip give it whole, and
    // both are as designed again once he has let it go.
    void theHeldNetworkPortIsNamed() {
        const QString name = QString::fromStdString(m_server->portName());
        const QString named = name + QStringLiteral(" — Sarvik v1.08");
        typePortName(m_server->portName());
        clickConnect();
        QVERIFY(m_form->port().opening());
        QCOMPARE(m_form->windowTitle(), named);
        QCOMPARE(w("ComPort").toolTip(), name);
        QVERIFY(openEnds());
        QVERIFY(m_form->port().PortOpen());
        QCOMPARE(m_form->windowTitle(), named);

        m_server->stop();
        const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
        while (m_form->port().PortOpen() && SteadyClock::now() < deadline) {
            pollfd p{m_form->port().readyHandle(), POLLIN, 0};
            ::poll(&p, 1, 50);
            m_form->RxTimerTimer();
            m_form->CheckConnectTimer();
        }
        QCOMPARE(ui::background(w("ComPort")), ui::colors::clRed);
        QCOMPARE(m_form->windowTitle(), named);
        QCOMPARE(w("ComPort").toolTip(), name);

        clickConnect();
        QCOMPARE(text("BTConnect"), QStringLiteral("Connect"));
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Sarvik v1.08"));
        QCOMPARE(w("ComPort").toolTip(), QStringLiteral("Port"));
    }

    // Local names still come from the scan only: typed text that names no network port is
    // not taken.
    void typedLocalNameIsNotTaken() {
        typePortName("/dev/ttyUSB9");
        clickConnect();
        QVERIFY(!m_form->port().opening());
        QCOMPARE(comPort().count(), 1);
        QCOMPARE(m_fx->dialogs.messages(), QStringList{QStringLiteral("Выбери порт!")});
    }

    // What went wrong is said in the remote's own words; the button goes back to Connect.
    void failuresAreTold_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing listens") << "refused" << "%1 не принимает соединение: сервер портов там не "
                                                         "запущен или слушает другой порт.";
        QTest::newRow("unknown host") << "unresolved" << "Имя no-such-host.invalid не найдено";
        QTest::newRow("no answer in 3 s") << "silent" << "Сервер %1 не ответил за 3 с.";
    }
    void failuresAreTold() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        SilentServer silent;
        std::string name = "rfc2217://127.0.0.1:" + std::to_string(testing_support::freeLoopbackPort());
        if (kind == "unresolved") name = "rfc2217://no-such-host.invalid:2000";
        if (kind == "silent") name = silent.portName();
        m_fx->clock.setWeekMs(1000);
        typePortName(name);
        clickConnect();
        if (kind == "silent") {
            QVERIFY(silent.accept());
            m_form->RxTimerTimer();
            QVERIFY(m_form->port().opening());
            m_fx->clock.advanceMs(platform::NetworkSerialPort::kOpenTimeoutMs + 1);
        }
        QVERIFY(openEnds());
        QVERIFY(!m_form->port().PortOpen());
        QCOMPARE(m_fx->dialogs.messages().size(), 1);
        const QString address = QString::fromStdString(name.substr(std::string("rfc2217://").size()));
        QVERIFY2(m_fx->dialogs.messages().front().startsWith(message.arg(address)),
                 qPrintable(m_fx->dialogs.messages().front()));
        QCOMPARE(text("BTConnect"), QStringLiteral("Connect"));
        QVERIFY(w("ComPort").isEnabled());
        QCOMPARE(ui::background(w("ComPort")), ui::colors::clWindow);
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Sarvik v1.08"));
        QCOMPARE(w("ComPort").toolTip(), QStringLiteral("Port"));
    }

    // Disconnect while the server has not answered yet ends the open, and the connection.
    void disconnectCancelsAnOpen() {
        SilentServer silent;
        typePortName(silent.portName());
        clickConnect();
        QVERIFY(silent.accept());
        QVERIFY(m_form->port().opening());
        clickConnect();
        QVERIFY(!m_form->port().opening());
        QVERIFY(!m_form->port().PortOpen());
        QCOMPARE(text("BTConnect"), QStringLiteral("Connect"));
        QVERIFY(silent.peerClosed());
        m_form->connection().openEnded();
        QVERIFY(m_fx->dialogs.messages().isEmpty());
    }

    // The server goes and comes back: the watchdog sees the connection gone, and with
    // AutoConnect opens it again, without leaving a descriptor behind.
    void serverRestartedWithAutoConnect() {
        static_cast<QCheckBox&>(w("AutoConnect")).setChecked(true);
        typePortName(m_server->portName());
        clickConnect();
        QVERIFY(openEnds());
        QVERIFY(m_form->port().PortOpen());
        const int descriptors = openDescriptors();

        m_server->stop();
        const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
        while (m_form->port().PortOpen() && SteadyClock::now() < deadline) {
            pollfd p{m_form->port().readyHandle(), POLLIN, 0};
            ::poll(&p, 1, 50);
            m_form->RxTimerTimer();
            m_form->CheckConnectTimer();
        }
        QVERIFY(!m_form->port().PortOpen());
        m_form->CheckConnectTimer();  // the server is still away: the open fails
        openEnds();
        QCOMPARE(ui::background(w("ComPort")), ui::colors::clYellow);

        m_server->start();
        m_form->CheckConnectTimer();
        QVERIFY(openEnds());
        QVERIFY(m_form->port().PortOpen());
        QCOMPARE(ui::background(w("ComPort")), ui::colors::clLime);
        QCOMPARE(text("BTConnect"), QStringLiteral("Disconnect"));
        QCOMPARE(openDescriptors(), descriptors);
        QVERIFY(m_fx->dialogs.messages().isEmpty());
    }

    // The network ports used come back after a restart, after the local ones, the most
    // recent first and at most eight; the last one used is chosen again.
    void usedNetworkPortsAreRemembered() {
        std::vector<std::string> used;
        for (int k = 0; k < 9; ++k) used.push_back("rfc2217://lab" + std::to_string(k) + ":" + std::to_string(2000 + k));
        std::vector<std::string> remembered(used.begin(), used.end());
        m_form->port().setRemotePorts(remembered);
        typePortName(m_server->portName());
        clickConnect();
        QVERIFY(openEnds());
        QVERIFY(m_form->port().PortOpen());
        m_form->close();

        makeForm();
        QStringList expected{QStringLiteral("ttyS0"), QString::fromStdString(m_server->portName())};
        for (int k = 0; k < 7; ++k) expected << QString::fromStdString(used[static_cast<std::size_t>(k)]);
        QStringList listed;
        for (int i = 0; i < comPort().count(); ++i) listed << comPort().itemText(i);
        QCOMPARE(listed, expected);
        QCOMPARE(comPort().currentText(), QString::fromStdString(m_server->portName()));
        QCOMPARE(comPort().currentIndex(), 1);
    }
};

SARVIK_TEST_MAIN(RemoteLinkTest)
#include "remote_link_test.moc"
