#include <poll.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QRegularExpression>
#include <QTest>
#include <csignal>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "app/window/termination.h"
#include "platform/line_speed.h"
#include "serial/window/connection_control.h"
#include "serial/line_time.h"
#include "serial/window/log_file.h"
#include "serial/window/log_view.h"
#include "serial/window/port_driver.h"
#include "serial/window/receive_assembly.h"
#include "serial/window/send_pipeline.h"
#include "serial/window/statistics.h"
#include "support/form_fixture.h"
#include "support/holder_process.h"
#include "support/pty_device.h"
#include "support/test_main.h"
#include "ui/window/line_view.h"
#include "ui/window/widgets.h"

using testing_support::FormFixture;
using testing_support::HolderProcess;
using testing_support::PtyDevice;
namespace c = ui::colors;

namespace {

// A port that lets a test look at the terminal at the moment bytes are written.
// It can also play a driver that cannot run its line faster than a given speed: it keeps
// that one, as real drivers do.
class SpyPort final : public platform::SerialPort {
public:
    explicit SpyPort(platform::SerialPort& real) : m_real(real) {}
    bool open(const std::string& name) override {
        ++opens;
        return m_real.open(name);
    }
    platform::OpenError lastOpenError() const override { return m_real.lastOpenError(); }
    bool configure(const platform::LineSettings& s) override {
        m_refusal.reset();
        if (fastest == 0 || s.baudRate <= fastest) return m_real.configure(s);
        m_refusal = platform::RateRefusal{s.baudRate, fastest};
        return false;
    }
    std::optional<platform::RateRefusal> rateRefusal() const override {
        return m_refusal ? m_refusal : m_real.rateRefusal();
    }
    void purge() override { m_real.purge(); }
    std::uint32_t queuedBytes() override { return m_real.queuedBytes(); }
    std::size_t read(std::uint8_t* b, std::size_t n) override { return m_real.read(b, n); }
    std::optional<std::size_t> write(const std::uint8_t* data, std::size_t count) override {
        if (onWrite) onWrite();
        return m_real.write(data, count);
    }
    void close() override { m_real.close(); }
    bool isOpen() const override { return m_real.isOpen(); }
    std::function<void()> onWrite;
    int opens = 0;
    std::uint32_t fastest = 0;  // 0: as fast as the real port goes

private:
    platform::SerialPort& m_real;
    std::optional<platform::RateRefusal> m_refusal;
};

}  // namespace

// The whole serial link of the main window against a pseudo-terminal that plays the device.
class LinkTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FormFixture> m_fx;
    std::unique_ptr<PtyDevice> m_device;
    std::unique_ptr<app::TForm1> m_form;

    QWidget& w(const char* name) { return ui::child(*m_form, name); }
    QString text(const char* name) { return ui::caption(w(name)); }

    void advance(int ms) { m_fx->clock.advanceMs(ms); }

    bool waitQueued(std::uint32_t n) { return m_fx->waitQueued(n); }

    void connectToDevice() { QVERIFY(m_fx->connect(*m_form, m_device->slavePath())); }

    // The window talks to the device through the spy.
    void useSpy(SpyPort& spy) {
        m_form.reset();
        m_form = std::make_unique<app::TForm1>(
            app::Services{m_fx->clock, m_fx->dialogs, spy, m_fx->ports, ui::TimerDrive::Manual});
    }

    // Types into a list's edit field over what it showed, as the user does (QTest has keys
    // for Latin letters only).
    void typeInto(const char* list, const QString& typed) {
        auto& combo = static_cast<QComboBox&>(w(list));
        combo.lineEdit()->selectAll();
        combo.lineEdit()->insert(typed);
        QCOMPARE(combo.currentText(), typed);
    }

    QStringList logLines() {
        m_form->logView().flush();
        const QString all = static_cast<ui::LineView&>(w("MainWindow")).toPlainText();
        return all.isEmpty() ? QStringList() : all.split(QChar('\n'));
    }

    void send(const char* command) {
        static_cast<QLineEdit&>(w("MainStrCmd")).setText(QString::fromUtf8(command));
        QTest::mouseClick(&w("ButtonSend"), Qt::LeftButton);
    }

    // The device answers; polls run on the test clock until the packet has gone to the log.
    void answer(const QByteArray& bytes) {
        m_device->send(bytes.toStdString());
        QVERIFY(waitQueued(static_cast<std::uint32_t>(bytes.size())));
        m_form->RxTimerTimer();
        advance(m_form->receive().TimeRX() + 1);
        m_form->RxTimerTimer();
    }

    // Connects through a link that outlives the device, with AutoConnect and the send on
    // connection on; returns the link.
    std::string connectWithAutoConnect() {
        const std::string link = m_fx->workDir.filePath(QStringLiteral("ttyV0")).toStdString();
        m_device->linkAs(link);
        m_fx->ports.names = {link};
        static_cast<QCheckBox&>(w("AutoConnect")).setChecked(true);
        static_cast<QCheckBox&>(w("SendAsReconn")).setChecked(true);
        static_cast<QLineEdit&>(w("MainStrCmd")).setText(QStringLiteral("AT"));
        QTest::mouseClick(&w("BTRescan"), Qt::LeftButton);
        QTest::mouseClick(&w("BTConnect"), Qt::LeftButton);
        if (m_device->receive(3) != "AT\r") qWarning("the send on connection did not come");
        return link;
    }

private slots:
    void init() {
        m_fx = std::make_unique<FormFixture>();
        m_device = std::make_unique<PtyDevice>();
        m_fx->clock.setWeekMs(10 * 3600000);
        m_form = m_fx->makeForm();
    }
    void cleanup() {
        m_form.reset();
        m_device.reset();
        m_fx.reset();
    }

    void connectAndDisconnect() {
        connectToDevice();
        QCOMPARE(text("BTConnect"), QStringLiteral("Disconnect"));
        QCOMPARE(ui::background(w("ComPort")), c::clLime);
        for (const char* name : {"ComPort", "BaudRate", "BTRescan", "ComBits", "ComStopBits"})
            QVERIFY2(!w(name).isEnabled(), name);
        QVERIFY(w("BTConnect").isEnabled());
        // A local port's name is short enough for the list: the window keeps its designed look.
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Sarvik v1.08"));
        QCOMPARE(w("ComPort").toolTip(), QStringLiteral("Port"));

        QTest::mouseClick(&w("BTConnect"), Qt::LeftButton);
        QVERIFY(!m_form->port().PortOpen());
        QCOMPARE(text("BTConnect"), QStringLiteral("Connect"));
        QCOMPARE(ui::background(w("ComPort")), c::clWindow);
        for (const char* name : {"ComPort", "BaudRate", "BTRescan", "ComBits", "ComStopBits"})
            QVERIFY2(w(name).isEnabled(), name);
        QVERIFY(m_fx->dialogs.shown().empty());
    }

    // The keyboard alone: the focused Connect button takes Space and Enter as a click, and
    // keeps the focus after connecting, disconnecting or being refused, so the next key
    // does not land on AutoConnect.
    void keyboardOnTheConnectButton_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("deviceThere");
        QTest::newRow("Space") << int(Qt::Key_Space) << true;
        QTest::newRow("Return") << int(Qt::Key_Return) << true;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << true;
        QTest::newRow("Space, refused") << int(Qt::Key_Space) << false;
    }
    void keyboardOnTheConnectButton() {
        QFETCH(int, key);
        QFETCH(bool, deviceThere);
        m_fx->ports.names = {deviceThere ? m_device->slavePath() : std::string("/nonexistent/ttyUSB7")};
        m_form->port().ScanComPorts(true);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        QVERIFY(w("BTConnect").hasFocus());  // where start-up puts it
        const bool states[] = {true, false};
        for (const bool connected : states) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
            QCOMPARE(m_form->port().PortOpen(), connected && deviceThere);
            QVERIFY2(w("BTConnect").hasFocus(), qPrintable(QApplication::focusWidget()->objectName()));
            QVERIFY(!static_cast<QCheckBox&>(w("AutoConnect")).isChecked());
            if (!deviceThere) break;
        }
        QCOMPARE(m_fx->dialogs.messages().size(), deviceThere ? 0 : 1);
    }

    void lineSettingsFollowTheLists() {
        static_cast<QComboBox&>(w("BaudRate")).setCurrentIndex(7);
        static_cast<QComboBox&>(w("ComBits")).setCurrentIndex(2);
        static_cast<QComboBox&>(w("ComStopBits")).setCurrentIndex(1);
        connectToDevice();
        const auto& s = m_form->port().lineSettings();
        QCOMPARE(s.baudRate, 115200u);
        QCOMPARE(int(s.byteSize), 7);
        QCOMPARE(int(s.parity), 0);
        QCOMPARE(int(s.stopBits), 1);
    }

    // The designed message, and on the next line why: who holds the port.
    void portThatAnotherProgramHolds_data() {
        QTest::addColumn<bool>("otherProcess");
        QTest::newRow("another program") << true;
        QTest::newRow("another port of this program") << false;
    }
    void portThatAnotherProgramHolds() {
        QFETCH(bool, otherProcess);
        const std::string path = m_device->slavePath();
        std::unique_ptr<HolderProcess> cat;
        platform::TermiosSerialPort other(platform::BusyChecks{"/proc", {}});
        QString reason;
        if (otherProcess) {
            cat = std::make_unique<HolderProcess>(HolderProcess::Plan{.open = path, .name = "cat"});
            reason = QString::fromStdString(path + " занят: его держит другая программа — cat (PID " +
                                            std::to_string(cat->pid()) + ").");
        } else {
            QVERIFY(other.open(path));
            reason = QString::fromStdString(path + " занят другой программой (" + std::strerror(EBUSY) + ").");
        }
        m_fx->ports.names = {path};
        QTest::mouseClick(&w("BTRescan"), Qt::LeftButton);
        QTest::mouseClick(&w("BTConnect"), Qt::LeftButton);
        QCOMPARE(m_fx->dialogs.messages(),
                 QStringList{QStringLiteral("Что-то не открывается порт. Программа может работать только с COM1..COM9.\n") +
                             reason});
        QCOMPARE(text("BTConnect"), QStringLiteral("Connect"));
        QVERIFY(!m_form->port().PortOpen());
    }

    // Something that is no lock file under the port's lock name does not keep the user
    // from the port; he is told once, when he connects, and the watchdog's reconnections
    // do not repeat it.
    void foreignLockFileIsToldOnConnect() {
        const std::string path = m_device->slavePath();
        const std::string file =
            m_fx->lockDir.filePath(QString::fromStdString("LCK.." + path.substr(path.rfind('/') + 1))).toStdString();
        QCOMPARE(::symlink("/dev/zero", file.c_str()), 0);
        connectToDevice();
        QCOMPARE(m_fx->dialogs.messages(),
                 QStringList{QString::fromStdString("Порт открыт, но " + file +
                                                    " — не файл блокировки (символическая ссылка): он не учтён и не "
                                                    "удалён. Другие программы могут не увидеть, что порт занят.")});
        QCOMPARE(text("BTConnect"), QStringLiteral("Disconnect"));
        m_form->port().CloseComPort();
        ui::child<QCheckBox>(*m_form, "AutoConnect").setChecked(true);
        m_form->CheckConnectTimer();
        QVERIFY(m_form->port().PortOpen());
        QCOMPARE(m_fx->dialogs.messages().size(), 1);
    }

    // A port whose device is missing says so on the second line.
    void missingDeviceIsNamed() {
        m_fx->ports.names = {"/nonexistent/ttyUSB7"};
        m_form->port().ScanComPorts(true);
        QTest::mouseClick(&w("BTConnect"), Qt::LeftButton);
        QCOMPARE(m_fx->dialogs.messages(),
                 QStringList{QStringLiteral("Что-то не открывается порт. Программа может работать только с COM1..COM9.\n") +
                             QStringLiteral("/nonexistent/ttyUSB7: ") + QString::fromLocal8Bit(std::strerror(ENOENT)) +
                             QStringLiteral(".")});
    }

    void noPortChosen() {
        m_fx->ports.names = {};
        QTest::mouseClick(&w("BTRescan"), Qt::LeftButton);
        QCOMPARE(m_fx->dialogs.messages(),
                 (QStringList{QStringLiteral(":-("),
                              QStringLiteral("Запустите программу от имени администратора или выберите порт вручную")}));
        auto& list = static_cast<QComboBox&>(w("ComPort"));
        QCOMPARE(list.count(), 9);
        QCOMPARE(list.itemText(0), QStringLiteral("COM1"));
        QCOMPARE(list.itemText(8), QStringLiteral("COM9"));
        QCOMPARE(serial::PortDriver::selectedIndex(list), -1);
        m_fx->dialogs.clear();
        QTest::mouseClick(&w("BTConnect"), Qt::LeftButton);
        QCOMPARE(m_fx->dialogs.messages(), QStringList{QStringLiteral("Выбери порт!")});
    }

    // What a port is shows as its item's tooltip; the item, the shown text and what gets
    // opened stay the bare name.
    void portListDescribesThePorts() {
        auto& list = static_cast<QComboBox&>(w("ComPort"));
        const std::string device = m_device->slavePath();
        m_fx->ports.names = {device, "ttyV0"};
        m_fx->ports.descriptions = {{device, "FT232R USB UART\nFTDI\nUSB 0403:6001, ftdi_sio"}};
        QTest::mouseClick(&w("BTRescan"), Qt::LeftButton);
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.itemText(0), QString::fromStdString(device));
        QCOMPARE(list.itemData(0, Qt::ToolTipRole).toString(),
                 QStringLiteral("FT232R USB UART\nFTDI\nUSB 0403:6001, ftdi_sio"));
        QCOMPARE(list.itemText(1), QStringLiteral("ttyV0"));
        QVERIFY(!list.itemData(1, Qt::ToolTipRole).isValid());
        QCOMPARE(list.currentText(), QString::fromStdString(device));
        QCOMPARE(list.toolTip(), QStringLiteral("Port"));

        QTest::mouseClick(&w("BTConnect"), Qt::LeftButton);
        QVERIFY(m_form->port().PortOpen());
        QCOMPARE(m_form->port().PortName(), device);
        QTest::mouseClick(&w("BTConnect"), Qt::LeftButton);

        m_fx->ports.names = {};
        m_fx->ports.descriptions = {{"COM1", "/dev/ttyS0\nserial"}};
        QTest::mouseClick(&w("BTRescan"), Qt::LeftButton);
        QCOMPARE(list.itemText(0), QStringLiteral("COM1"));
        QCOMPARE(list.itemData(0, Qt::ToolTipRole).toString(), QStringLiteral("/dev/ttyS0\nserial"));
        QVERIFY(!list.itemData(1, Qt::ToolTipRole).isValid());
        QCOMPARE(list.currentText(), QString());
    }

    // A value typed into a list that equals one of its items chooses that item, as picking
    // it would.
    void typedItemIsChosen_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<uint>("baudRate");
        QTest::addColumn<int>("byteSize");
        QTest::addColumn<int>("stopBits");
        QTest::newRow("baud rate") << "BaudRate"
                                   << "9600" << 9600u << 8 << 0;
        QTest::newRow("data bits") << "ComBits"
                                   << "7" << 1200u << 7 << 0;
        QTest::newRow("one and a half stop bits") << "ComStopBits"
                                                  << "1,5" << 1200u << 8 << 1;
        QTest::newRow("two stop bits") << "ComStopBits"
                                       << "2" << 1200u << 8 << 2;
        QTest::newRow("port") << "ComPort" << QString() << 1200u << 8 << 0;
    }
    void typedItemIsChosen() {
        QFETCH(QString, list);
        QFETCH(QString, typed);
        QFETCH(uint, baudRate);
        QFETCH(int, byteSize);
        QFETCH(int, stopBits);
        // The scan picks the first port; the port row types the second.
        m_fx->ports.names = {m_device->slavePath()};
        if (typed.isEmpty()) {
            m_fx->ports.names.insert(m_fx->ports.names.begin(), "/nonexistent/ttyUSB7");
            typed = QString::fromStdString(m_device->slavePath());
        }
        QTest::mouseClick(&w("BTRescan"), Qt::LeftButton);
        auto& combo = static_cast<QComboBox&>(w(list.toLatin1().constData()));
        combo.lineEdit()->selectAll();
        QTest::keyClicks(combo.lineEdit(), typed);
        QCOMPARE(combo.currentText(), typed);
        QTest::mouseClick(&w("BTConnect"), Qt::LeftButton);
        // A pseudo-terminal carries 8 data bits whatever it is asked, and the window says so.
        const QStringList notice =
            byteSize == 8 ? QStringList()
                          : QStringList{"Драйвер порта " + QString::fromStdString(m_device->slavePath()) +
                                        " не принимает: " + QString::number(byteSize) +
                                        " бит данных. Порт остаётся открытым."};
        QCOMPARE(m_fx->dialogs.messages(), notice);
        QVERIFY(m_form->port().PortOpen());
        QCOMPARE(m_form->port().PortName(), m_device->slavePath());
        const auto& s = m_form->port().lineSettings();
        QCOMPARE(s.baudRate, baudRate);
        QCOMPARE(int(s.byteSize), byteSize);
        QCOMPARE(int(s.stopBits), stopBits);
    }

    // Text typed into the list's edit field is not a choice of port.
    void typedPortNameIsIgnored() {
        m_fx->ports.names = {m_device->slavePath()};
        QTest::mouseClick(&w("BTRescan"), Qt::LeftButton);
        static_cast<QComboBox&>(w("ComPort")).setEditText(QStringLiteral("ttyWhatever"));
        QTest::mouseClick(&w("BTConnect"), Qt::LeftButton);
        QCOMPARE(m_fx->dialogs.messages(), QStringList{QStringLiteral("Выбери порт!")});
        QVERIFY(!m_form->port().PortOpen());
    }

    // The speeds after the designed eight, and any number typed into the list, are the
    // speed of the line: the device's side sees it.
    void speedsBeyondTheDesignedOnes_data() {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<uint>("baudRate");
        QTest::newRow("item 921600") << 10 << QString() << 921600u;
        QTest::newRow("item 3000000") << 14 << QString() << 3000000u;
        QTest::newRow("921600 typed chooses the item") << -1 << "921600" << 921600u;
        QTest::newRow("250000 typed") << -1 << "250000" << 250000u;
        QTest::newRow("74880 typed, with blanks") << -1 << " 74880 " << 74880u;
        QTest::newRow("300 typed") << -1 << "300" << 300u;
        QTest::newRow("9601 typed over the item 9600") << 3 << "9601" << 9601u;
    }
    void speedsBeyondTheDesignedOnes() {
        QFETCH(int, item);
        QFETCH(QString, typed);
        QFETCH(uint, baudRate);
        auto& baud = static_cast<QComboBox&>(w("BaudRate"));
        if (item >= 0) baud.setCurrentIndex(item);
        if (!typed.isEmpty()) typeInto("BaudRate", typed);
        connectToDevice();
        QVERIFY2(m_fx->dialogs.messages().isEmpty(), qPrintable(m_fx->dialogs.messages().join('|')));
        QCOMPARE(m_form->port().lineSettings().baudRate, baudRate);
        QCOMPARE(platform::lineRate(m_device->masterFd()), std::optional<std::uint32_t>(baudRate));
        send("AT");
        QCOMPARE(m_device->receive(3), std::string("AT\r"));
        // The watchdog's probe keeps the line as it is.
        m_form->CheckConnectTimer();
        QVERIFY(m_form->port().PortOpen());
        QCOMPARE(platform::lineRate(m_device->masterFd()), std::optional<std::uint32_t>(baudRate));
    }

    // What is no speed stops the connect with a message that names it, before the device
    // is opened at all.
    void noSpeedStopsBeforeTheDevice_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        const QString choose = QStringLiteral(
            " Выберите скорость в списке BaudRate или впишите число бит в секунду, например 921600.");
        QTest::newRow("nothing") << QString() << QStringLiteral("Скорость не задана.") + choose;
        QTest::newRow("text") << "921600 бод" << QStringLiteral("Скорость «921600 бод» — не число.") + choose;
        QTest::newRow("0") << "0" << QStringLiteral("Скорость 0 бит/с невозможна.") + choose;
        QTest::newRow("too large for the field")
            << "4294967296"
            << QStringLiteral(
                   "Скорость 4294967296 бит/с слишком велика: порт принимает не больше 4294967295.") +
                   choose;
    }
    void noSpeedStopsBeforeTheDevice() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        SpyPort spy(m_fx->port);
        useSpy(spy);
        m_fx->ports.names = {m_device->slavePath()};
        QTest::mouseClick(&w("BTRescan"), Qt::LeftButton);
        typeInto("BaudRate", typed);
        QTest::mouseClick(&w("BTConnect"), Qt::LeftButton);
        QCOMPARE(m_fx->dialogs.messages(), QStringList{message});
        QCOMPARE(spy.opens, 0);
        QVERIFY(!m_form->port().PortOpen());
        QCOMPARE(text("BTConnect"), QStringLiteral("Connect"));
        QCOMPARE(ui::background(w("ComPort")), c::clWindow);
        QVERIFY(w("BaudRate").isEnabled());
        // With no port chosen the designed reminder comes first, and alone.
        m_fx->dialogs.clear();
        static_cast<QComboBox&>(w("ComPort")).setCurrentIndex(-1);
        QTest::mouseClick(&w("BTConnect"), Qt::LeftButton);
        QCOMPARE(m_fx->dialogs.messages(), QStringList{QStringLiteral("Выбери порт!")});
    }

    // A speed the driver will not run at is named, and the message does not blame the port;
    // a speed it takes then opens the port, which the refused attempt had held.
    void speedTheDriverRefusesIsNamed() {
        SpyPort spy(m_fx->port);
        spy.fastest = 115200;
        useSpy(spy);
        static_cast<QComboBox&>(w("BaudRate")).setCurrentIndex(14);
        QVERIFY(!m_fx->connect(*m_form, m_device->slavePath()));
        QCOMPARE(
            m_fx->dialogs.messages(),
            QStringList{QString::fromStdString("Драйвер порта " + m_device->slavePath() +
                                               " не принимает скорость 3000000 бит/с (оставил 115200 бит/с). "
                                               "Выберите другую скорость.")});
        QCOMPARE(text("BTConnect"), QStringLiteral("Connect"));
        QVERIFY(m_fx->port.isOpen());
        m_fx->dialogs.clear();
        static_cast<QComboBox&>(w("BaudRate")).setCurrentIndex(7);
        QTest::mouseClick(&w("BTConnect"), Qt::LeftButton);
        QVERIFY(m_form->port().PortOpen());
        QVERIFY(m_fx->dialogs.messages().isEmpty());
        QCOMPARE(platform::lineRate(m_device->masterFd()), std::optional<std::uint32_t>(115200));
    }

    // The other lists still open only their chosen items: what is typed there and is no
    // item does not count, as before, and the designed message tells the refusal.
    void onlyTheSpeedTakesTypedValues_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<int>("byteSize");
        QTest::addColumn<int>("stopBits");
        QTest::newRow("9 data bits") << "ComBits"
                                     << "9" << false << 0 << 0;
        QTest::newRow("no data bits") << "ComBits" << QString() << false << 0 << 0;
        QTest::newRow("stop bits 1.5, not an item") << "ComStopBits"
                                                    << "1.5" << true << 7 << 0;
    }
    void onlyTheSpeedTakesTypedValues() {
        QFETCH(QString, list);
        QFETCH(QString, typed);
        QFETCH(bool, opens);
        QFETCH(int, byteSize);
        QFETCH(int, stopBits);
        m_fx->ports.names = {m_device->slavePath()};
        QTest::mouseClick(&w("BTRescan"), Qt::LeftButton);
        static_cast<QComboBox&>(w("ComBits")).setCurrentIndex(2);
        static_cast<QComboBox&>(w("ComStopBits")).setCurrentIndex(2);
        typeInto(list.toLatin1().constData(), typed);
        QTest::mouseClick(&w("BTConnect"), Qt::LeftButton);
        QCOMPARE(m_form->port().PortOpen(), opens);
        if (opens) {
            QCOMPARE(int(m_form->port().lineSettings().byteSize), byteSize);
            QCOMPARE(int(m_form->port().lineSettings().stopBits), stopBits);
            return;
        }
        QCOMPARE(
            m_fx->dialogs.messages(),
            QStringList{QStringLiteral(
                            "Что-то не открывается порт. Программа может работать только с COM1..COM9.\n") +
                        QString::fromStdString(m_device->slavePath() +
                                               " не принимает настройки линии (скорость, биты данных, "
                                               "стоповые биты).")});
    }

    void startupScanIsSilent() {
        QVERIFY(m_fx->dialogs.shown().empty());
        QCOMPARE(static_cast<QComboBox&>(w("ComPort")).count(), 9);
        QVERIFY(!m_form->port().PortOpen());
    }

    void sendingPutsBytesOnTheWireAndInTheLog() {
        connectToDevice();
        send("AT");
        QCOMPARE(QByteArray::fromStdString(m_device->receive(3)), QByteArray::fromHex("41540D"));
        QCOMPARE(logLines(), QStringList{QStringLiteral("AT")});
        QCOMPARE(text("LSend"), QStringLiteral("Send: 1"));
        QCOMPARE(text("StaticText3"), QStringLiteral("TX: 3 RX: 0"));

        answer("OK\r\n");
        QCOMPARE(logLines(), (QStringList{QStringLiteral("AT"), QStringLiteral("OK")}));
        QCOMPARE(text("StaticText3"), QStringLiteral("TX: 3 RX: 4"));
        QCOMPARE(text("LRead"), QStringLiteral("Read: 1"));
    }

    void timeStampsOnBothDirections() {
        static_cast<QCheckBox&>(w("VisTime")).setChecked(true);
        connectToDevice();
        m_fx->clock.setWeekMs(9 * 3600000 + 5 * 60000 + 3 * 1000 + 7);
        send("AT");
        m_device->receive(3);
        answer("OK\r\n");
        QCOMPARE(logLines(), (QStringList{QStringLiteral(" [ 09:05:03:007 > ] AT"),
                                          QStringLiteral(" [ 09:05:03:008 < ] OK")}));
    }

    void hexModeBothWays() {
        static_cast<QRadioButton&>(w("RBHEX")).setChecked(true);
        QCOMPARE(text("AddStrCmd"), QString());
        static_cast<QLineEdit&>(w("AddStrCmd")).setText(QStringLiteral("$0D"));
        connectToDevice();
        send("01 02 03");
        QCOMPARE(QByteArray::fromStdString(m_device->receive(4)), QByteArray::fromHex("0102030D"));
        answer(QByteArray::fromHex("4F4B0D0A"));
        QCOMPARE(logLines(), (QStringList{QStringLiteral("01 02 03$0D"), QStringLiteral("4F 4B 0D 0A")}));
        static_cast<QRadioButton&>(w("RBASCII")).setChecked(true);
        QCOMPARE(text("AddStrCmd"), QStringLiteral("$0D"));
    }

    // What the device said before a command is not thrown away by the send: it joins the
    // packet being collected, which its time-out ends as usual.
    void sendKeepsWhatArrivedBefore_data() {
        QTest::addColumn<bool>("partCollected");
        QTest::newRow("nothing collected yet") << false;
        QTest::newRow("part of the packet collected") << true;
    }
    void sendKeepsWhatArrivedBefore() {
        QFETCH(bool, partCollected);
        connectToDevice();
        if (partCollected) {
            m_device->send("la");
            QVERIFY(waitQueued(2));
            m_form->RxTimerTimer();
            QCOMPARE(m_form->receive().bufferedBytes(), std::size_t(2));
        }
        m_device->send(partCollected ? "te\r" : "late\r");
        QVERIFY(waitQueued(partCollected ? 3 : 5));
        send("AT");
        QCOMPARE(m_device->receive(3), std::string("AT\r"));
        QCOMPARE(m_form->receive().bufferedBytes(), std::size_t(5));
        QCOMPARE(m_fx->port.queuedBytes(), 0u);
        advance(1);
        m_form->RxTimerTimer();
        QCOMPARE(logLines(), (QStringList{QStringLiteral("AT"), QStringLiteral("late")}));
        QCOMPARE(text("StaticText3"), QStringLiteral("TX: 3 RX: 5"));
    }

    // What a send takes in may fill the packet to the brim; the next poll cuts it and reads
    // on, and counts no read that took nothing.
    void sendFillsThePacketToTheBrim() {
        static_cast<QRadioButton&>(w("RBHEX")).setChecked(true);
        m_form->receive().setTimeRX(1000);
        connectToDevice();
        m_device->send(std::string(1400, 'a'));
        QVERIFY(waitQueued(1400));
        m_form->RxTimerTimer();
        m_device->send(std::string(1000, 'b'));
        QVERIFY(waitQueued(1000));
        send("01");
        QCOMPARE(m_device->receive(1), std::string("\x01"));
        QCOMPARE(m_form->receive().bufferedBytes(), std::size_t(2048));
        m_form->RxTimerTimer();
        QCOMPARE(m_form->receive().bufferedBytes(), std::size_t(352));
        QCOMPARE(m_form->statistics().readCount(), 3);
        advance(1001);
        m_form->RxTimerTimer();
        const QStringList lines = logLines();
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("01"));
        QCOMPARE(QByteArray::fromHex(lines[1].toLatin1()), QByteArray(1400, 'a') + QByteArray(648, 'b'));
        QCOMPARE(QByteArray::fromHex(lines[2].toLatin1()), QByteArray(352, 'b'));
        QCOMPARE(m_form->statistics().rxBytesTotal(), 2400);
    }

    void timeRxZeroMakesOnePacketPerAnswer() {
        connectToDevice();
        answer("first\r");
        answer("second\r");
        QCOMPARE(logLines(), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    }

    // A message that trickles in faster than the time-out is one packet, until it grows
    // past 1500 bytes and is cut.
    void slowTrickleIsCutAbove1500() {
        connectToDevice();
        auto* up = ui::child<ui::UpDown>(*m_form, "TimeOutRx").upButton();
        for (int i = 0; i < 28; ++i) QTest::mouseClick(up, Qt::LeftButton);
        QCOMPARE(m_form->receive().TimeRX(), 100);
        QCOMPARE(text("TimeOutAns"), QStringLiteral("TimeRX: 100"));
        QCOMPARE(ui::background(w("TimeOutAns")), c::clYellow);

        const std::string chunk(100, 'x');
        for (int i = 0; i < 15; ++i) {
            m_device->send(chunk);
            QVERIFY(waitQueued(100));
            m_form->RxTimerTimer();
            advance(50);
            m_form->RxTimerTimer();
        }
        QVERIFY(logLines().isEmpty());  // 1500 bytes held: not more than 1500 yet
        m_device->send(chunk);
        QVERIFY(waitQueued(100));
        m_form->RxTimerTimer();
        QCOMPARE(logLines(), QStringList{QString(1600, 'x')});
        QCOMPARE(m_form->statistics().minTimeWaitMs(), 50);
        QCOMPARE(m_form->statistics().maxTimeWaitMs(), 50);
    }

    void hexFloodIsCutIntoBigPackets() {
        static_cast<QRadioButton&>(w("RBHEX")).setChecked(true);
        connectToDevice();
        const int total = 3500;
        std::string data;
        for (int i = 0; i < total; ++i) data.push_back(static_cast<char>(i % 251));
        m_device->send(data);
        QVERIFY(waitQueued(total));
        // Data keeps coming: every poll finds more, so only the size cuts packets.
        while (m_fx->port.queuedBytes() > 0) m_form->RxTimerTimer();
        m_form->RxTimerTimer();
        advance(1);
        m_form->RxTimerTimer();
        const QStringList lines = logLines();
        int received = 0;
        QByteArray shown;
        for (int i = 0; i < lines.size(); ++i) {
            const int bytes = (static_cast<int>(lines[i].size()) + 1) / 3;
            received += bytes;
            shown += QByteArray::fromHex(lines[i].toLatin1());
            QVERIFY2(bytes <= 2048, qPrintable(QString::number(bytes)));
            if (i + 1 < lines.size()) QVERIFY2(bytes > 1500, qPrintable(QString::number(bytes)));
        }
        QCOMPARE(lines.size(), 2);
        QCOMPARE(received, total);
        QCOMPARE(shown, QByteArray::fromStdString(data));
        QCOMPARE(m_form->statistics().rxBytesTotal(), total);
    }

    void statisticsResetKeepsTotalsAndArrivalTimes() {
        connectToDevice();
        answer("a\r");
        advance(200);
        answer("b\r");
        QCOMPARE(text("MinTimeWait"), QStringLiteral("MIN_T_W:  201"));
        QCOMPARE(text("MaxTimeWait"), QStringLiteral("MAX_T_W: 201"));
        QTest::mouseClick(&w("BTClrStat"), Qt::LeftButton);
        QCOMPARE(text("MinTimeWait"), QStringLiteral("MIN_T_W:  NA"));
        QCOMPARE(text("MaxTimeWait"), QStringLiteral("MAX_T_W: NA"));
        QCOMPARE(text("LRead"), QStringLiteral("Read: 0"));
        QCOMPARE(text("LSend"), QStringLiteral("Send: 0"));
        QCOMPARE(text("StaticText3"), QStringLiteral("TX: 0 RX: 4"));
        advance(500);
        answer("c\r");
        // Measured from the last arrival before the reset.
        QCOMPARE(text("MinTimeWait"), QStringLiteral("MIN_T_W:  501"));
        QCOMPARE(text("LRead"), QStringLiteral("Read: 1"));
        QCOMPARE(text("StaticText3"), QStringLiteral("TX: 0 RX: 6"));
        QCOMPARE(m_form->statistics().rxBytesTotal(), 6);
    }

    // A reset forgets the longest gap too: a shorter one afterwards is the new longest.
    void resetForgetsTheLongestGap() {
        connectToDevice();
        answer("a\r");
        advance(499);
        answer("b\r");
        advance(499);
        answer("c\r");
        QCOMPARE(text("MaxTimeWait"), QStringLiteral("MAX_T_W: 500"));
        QTest::mouseClick(&w("BTClrStat"), Qt::LeftButton);
        advance(199);
        answer("d\r");
        QCOMPARE(text("MinTimeWait"), QStringLiteral("MIN_T_W:  200"));
        QCOMPARE(text("MaxTimeWait"), QStringLiteral("MAX_T_W: 200"));
    }

    // Two reads in the same millisecond measure no gap.
    void noGapWithinOneMillisecond() {
        connectToDevice();
        answer("a\r");
        advance(300);
        m_device->send("b");
        QVERIFY(waitQueued(1));
        m_form->RxTimerTimer();
        QCOMPARE(text("MinTimeWait"), QStringLiteral("MIN_T_W:  301"));
        m_device->send("c");
        QVERIFY(waitQueued(1));
        m_form->RxTimerTimer();  // same clock reading
        QCOMPARE(text("LRead"), QStringLiteral("Read: 3"));
        QCOMPARE(m_form->statistics().minTimeWaitMs(), 301);
    }

    // The size cut takes more than 1500 bytes, not 1500.
    void hexCutNeedsMoreThan1500Bytes() {
        static_cast<QRadioButton&>(w("RBHEX")).setChecked(true);
        m_form->receive().setTimeRX(1000);
        connectToDevice();
        m_device->send(std::string(1500, 'z'));
        QVERIFY(waitQueued(1500));
        m_form->RxTimerTimer();
        QVERIFY(logLines().isEmpty());
        m_device->send("z");
        QVERIFY(waitQueued(1));
        m_form->RxTimerTimer();
        QCOMPARE(logLines().size(), 1);
        QCOMPARE((logLines()[0].size() + 1) / 3, 1501);
    }

    void packetAcrossMondayMidnight() {
        connectToDevice();
        m_fx->clock.setWeekMs(7 * 86400000 - 2);  // Sunday 23:59:59.998
        m_device->send("tick");
        QVERIFY(waitQueued(4));
        m_form->RxTimerTimer();
        m_fx->clock.setWeekMs(5);  // the week clock falls back to 0
        m_form->RxTimerTimer();
        QCOMPARE(logLines(), QStringList());  // the base time moved to the new clock value
        advance(1);
        m_form->RxTimerTimer();
        QCOMPARE(logLines(), QStringList{QStringLiteral("tick")});
    }

    void filterAppliesToTheWindowAndTheFile() {
        static_cast<QLineEdit&>(w("FiltrLog")).setText(QStringLiteral("OK"));
        connectToDevice();
        QTest::mouseClick(&w("StartLog"), Qt::LeftButton);
        send("AT");
        m_device->receive(3);
        answer("OK\r\n");
        answer("ERROR\r\n");
        QCOMPARE(logLines(), QStringList{QStringLiteral("OK")});
        m_form->logFile().close();
        QFile file(QString::fromStdString(m_form->logFile().LogFileName()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("OK\r\r\n"));
    }

    // A filter typed between two answers applies from the next line on, a Russian one in
    // the bytes the device sends it in.
    void aChangedFilterAppliesFromTheNextLine() {
        auto& filter = static_cast<QLineEdit&>(w("FiltrLog"));
        filter.setText(QStringLiteral("OK"));
        connectToDevice();
        answer("OK\r\n");
        answer("ERROR\r\n");
        filter.setText(QStringLiteral("ERR"));
        answer("OK\r\n");
        answer("ERROR\r\n");
        filter.setText(QStringLiteral("ОК"));  // "ОК"
        answer("OK\r\n");
        answer("\xCE\xCA\r\n");
        filter.clear();
        answer("AT\r\n");
        QCOMPARE(logLines(), (QStringList{QStringLiteral("OK"), QStringLiteral("ERROR"),
                                          QStringLiteral("ОК"), QStringLiteral("AT")}));
    }

    // The filter sees the whole line: with time stamps on, the direction marker selects the
    // sent lines, in the window and in the file alike.
    void filterMatchesTheStampedLine() {
        static_cast<QCheckBox&>(w("VisTime")).setChecked(true);
        static_cast<QLineEdit&>(w("FiltrLog")).setText(QStringLiteral("> ]"));
        connectToDevice();
        QTest::mouseClick(&w("StartLog"), Qt::LeftButton);
        m_fx->clock.setWeekMs(9 * 3600000 + 5 * 60000 + 3 * 1000 + 7);
        send("AT");
        m_device->receive(3);
        answer("OK\r\n");
        QCOMPARE(logLines(), QStringList{QStringLiteral(" [ 09:05:03:007 > ] AT")});
        m_form->logFile().close();
        QFile file(QString::fromStdString(m_form->logFile().LogFileName()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray(" [ 09:05:03:007 > ] AT\r\r\n"));
    }

    void filterFieldColours() {
        auto& filter = static_cast<QLineEdit&>(w("FiltrLog"));
        m_form->logView().FiltrLogClick();
        QCOMPARE(ui::background(filter), c::clWindow);
        m_form->logView().FiltrLogExit();
        QCOMPARE(ui::background(filter), c::clBtnFace);
        filter.setText(QStringLiteral("x"));
        m_form->logView().FiltrLogExit();
        QCOMPARE(ui::background(filter), c::clWindow);

        // Focus leaving for another control greys an empty filter; another window does not.
        filter.clear();
        QTest::mouseClick(&filter, Qt::LeftButton);
        QCOMPARE(ui::background(filter), c::clWindow);
        QFocusEvent deactivated(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(&filter, &deactivated);
        QCOMPARE(ui::background(filter), c::clWindow);
        QFocusEvent tabbedAway(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(&filter, &tabbedAway);
        QCOMPARE(ui::background(filter), c::clBtnFace);
    }

    void pauseFreezesACopyAndLoggingGoesOn() {
        connectToDevice();
        answer("one\r");
        QTest::mouseClick(&w("StartStop"), Qt::LeftButton);
        QCOMPARE(text("StartStop"), QStringLiteral(">"));
        QVERIFY(!w("MainWindow").isVisibleTo(m_form.get()));
        QVERIFY(w("SecondWindow").isVisibleTo(m_form.get()));
        QCOMPARE(static_cast<QPlainTextEdit&>(w("SecondWindow")).toPlainText(),
                 QStringLiteral("one\n\n>>>>>>>>>> STOP <<<<<<<<<<"));
        answer("two\r");
        answer("three\r");
        answer("four\r");
        QTest::mouseClick(&w("StartStop"), Qt::LeftButton);
        QCOMPARE(text("StartStop"), QStringLiteral("||"));
        QVERIFY(w("MainWindow").isVisibleTo(m_form.get()));
        QVERIFY(!w("SecondWindow").isVisibleTo(m_form.get()));
        QCOMPARE(logLines().size(), 4);
    }

    // The frozen copy of an empty log is an empty line and the STOP line.
    void pauseWithAnEmptyLog() {
        QTest::mouseClick(&w("StartStop"), Qt::LeftButton);
        auto& frozen = static_cast<QPlainTextEdit&>(w("SecondWindow"));
        QCOMPARE(frozen.toPlainText(), QStringLiteral("\n>>>>>>>>>> STOP <<<<<<<<<<"));
        QCOMPARE(frozen.document()->blockCount(), 2);
    }

    // A packet that shows as nothing still takes its line, also as the first one.
    void emptyLinesKeepTheirPlace() {
        connectToDevice();
        answer("\r");
        answer("x\r");
        QCOMPARE(logLines(), (QStringList{QString(), QStringLiteral("x")}));
        QTest::mouseClick(&w("BTLog"), Qt::LeftButton);
        answer("y\r");
        QCOMPARE(logLines(), QStringList{QStringLiteral("y")});
    }

    void clearEmptiesOnlyTheWindow() {
        connectToDevice();
        answer("one\r");
        QTest::mouseClick(&w("BTLog"), Qt::LeftButton);
        QVERIFY(logLines().isEmpty());
        QCOMPARE(text("LRead"), QStringLiteral("Read: 1"));
    }

    void moreThan5000LinesEmptyTheLog() {
        auto& log = m_form->logView();
        for (int i = 0; i < 5000; ++i) log.WriteLogLine(serial::Direction::Received, "line");
        m_form->CustomFunctionsTimer();
        QCOMPARE(logLines().size(), 5000);
        log.WriteLogLine(serial::Direction::Received, "one too many");
        m_form->CustomFunctionsTimer();
        QVERIFY(logLines().isEmpty());
        log.WriteLogLine(serial::Direction::Received, "again");
        QCOMPARE(logLines(), QStringList{QStringLiteral("again")});
    }

    // A lone LF in a sent command (a tail of $0A) makes no empty line after it, and its
    // line counts once toward the limit.
    void loneLineFeedMakesNoExtraLine() {
        static_cast<QLineEdit&>(w("AddStrCmd")).setText(QStringLiteral("$0A"));
        connectToDevice();
        for (int i = 0; i < 2; ++i) {
            send("AT");
            QCOMPARE(m_device->receive(3), std::string("AT\n"));
        }
        QCOMPARE(logLines(), (QStringList{QStringLiteral("AT"), QStringLiteral("AT")}));
        auto& log = m_form->logView();
        for (int i = 0; i < 4998; ++i) log.WriteLogLine(serial::Direction::Sent, "AT\n");
        m_form->CustomFunctionsTimer();
        QCOMPARE(logLines().size(), 5000);
    }

    void sendWithoutAPortShowsTheReminder() {
        send("AT");
        QCOMPARE(m_fx->dialogs.shown().size(), size_t(1));
        QCOMPARE(m_fx->dialogs.shown()[0].text, QStringLiteral("OpenPortError"));
        QVERIFY(logLines().isEmpty());
        QCOMPARE(text("LSend"), QStringLiteral("Send: 0"));
    }

    // Ticks that arrive while the reminder is open are dropped, not queued.
    void sendsWhileTheReminderIsOpenAreDropped() {
        int nested = 0;
        m_fx->dialogs.whileOpen = [&](const auto&) {
            QVERIFY(m_form->sendPipeline().SendBusy());
            ++nested;
            m_form->sendPipeline().SendPortData("A");
            m_form->sendPipeline().SendPortData("B");
        };
        m_form->sendPipeline().SendPortData("AT");
        QCOMPARE(nested, 1);
        QCOMPARE(m_fx->dialogs.shown().size(), size_t(1));
        QVERIFY(!m_form->sendPipeline().SendBusy());
        m_fx->dialogs.whileOpen = nullptr;
        m_form->sendPipeline().SendPortData("AT");
        QCOMPARE(m_fx->dialogs.shown().size(), size_t(2));
    }

    // The sent line is in the log, and in the log file, before its bytes go out.
    void sentLineIsLoggedBeforeTheWrite() {
        SpyPort spy(m_fx->port);
        m_form.reset();
        m_form = std::make_unique<app::TForm1>(app::Services{m_fx->clock, m_fx->dialogs, spy, m_fx->ports,
                                                             ui::TimerDrive::Manual});
        connectToDevice();
        QTest::mouseClick(&w("StartLog"), Qt::LeftButton);
        QStringList seen;
        QByteArray inFile;
        spy.onWrite = [&] {
            seen = logLines();
            QFile file(QString::fromStdString(m_form->logFile().LogFileName()));
            if (file.open(QIODevice::ReadOnly)) inFile = file.readAll();
        };
        send("AT");
        QCOMPARE(seen, QStringList{QStringLiteral("AT")});
        QCOMPARE(inFile, QByteArray("AT\r\r\n"));
        QCOMPARE(m_device->receive(3), std::string("AT\r"));
    }

    void emptyCommandSendsNothing() {
        connectToDevice();
        send("");
        QVERIFY(logLines().isEmpty());
        QCOMPARE(text("LSend"), QStringLiteral("Send: 0"));
        QVERIFY(m_fx->dialogs.shown().empty());
    }

    // While a connection is held the port list is disabled and its colour tells the state;
    // the port's name on it is drawn in the window's text colour, not a pale disabled grey.
    void portNameReadableInEveryState_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<uint>("colour");
        QTest::newRow("connected") << "connected" << uint(c::clLime);
        QTest::newRow("lost") << "lost" << uint(c::clRed);
        QTest::newRow("reconnecting") << "reconnecting" << uint(c::clYellow);
    }
    void portNameReadableInEveryState() {
        QFETCH(QString, state);
        QFETCH(uint, colour);
        static_cast<QCheckBox&>(w("AutoConnect")).setChecked(state == "reconnecting");
        if (state == "reconnecting") {
            // Under a name that goes with the device: the freed pseudo-terminal number is the
            // next one given out, perhaps to another program, which the watchdog must not open.
            const std::string link = m_fx->workDir.filePath(QStringLiteral("ttyV0")).toStdString();
            m_device->linkAs(link);
            QVERIFY(m_fx->connect(*m_form, link));
        } else {
            connectToDevice();
        }
        if (state != "connected") {
            m_device->hangUp();
            m_form->CheckConnectTimer();
        }
        auto& list = static_cast<QComboBox&>(w("ComPort"));
        QCOMPARE(ui::background(list), colour);
        QVERIFY(!list.isEnabled());

        const QImage shown = list.lineEdit()->grab().toImage();
        const ui::Rgb rgb = ui::toRgb(colour);
        QCOMPARE(shown.pixelColor(1, 1), QColor(rgb.red, rgb.green, rgb.blue));
        int darkest = 255;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QColor p = shown.pixelColor(x, y);
                darkest = std::min(darkest, std::max({p.red(), p.green(), p.blue()}));
            }
        }
        const QColor text = list.palette().color(QPalette::Active, QPalette::Text);
        QCOMPARE(text, QColor(Qt::black));
        QVERIFY2(darkest < 64,
                 qPrintable(QStringLiteral("the name's darkest pixel is %1 of 255").arg(darkest)));
    }

    void vanishedDeviceWithoutAutoConnect() {
        connectToDevice();
        m_form->CheckConnectTimer();
        QCOMPARE(ui::background(w("ComPort")), c::clLime);
        m_device->hangUp();
        m_form->CheckConnectTimer();
        QVERIFY(!m_form->port().PortOpen());
        QCOMPARE(ui::background(w("ComPort")), c::clRed);
        QCOMPARE(text("BTConnect"), QStringLiteral("Disconnect"));
        m_form->CheckConnectTimer();
        QCOMPARE(ui::background(w("ComPort")), c::clRed);
        QTest::mouseClick(&w("BTConnect"), Qt::LeftButton);
        QCOMPARE(text("BTConnect"), QStringLiteral("Connect"));
        QCOMPARE(ui::background(w("ComPort")), c::clWindow);
        QVERIFY(w("ComPort").isEnabled());
    }

    void vanishedDeviceComesBackWithAutoConnect() {
        const QString link = m_fx->workDir.filePath(QStringLiteral("ttyV0"));
        m_device->linkAs(link.toStdString());
        m_fx->ports.names = {link.toStdString()};
        static_cast<QCheckBox&>(w("AutoConnect")).setChecked(true);
        static_cast<QCheckBox&>(w("SendAsReconn")).setChecked(true);
        static_cast<QLineEdit&>(w("MainStrCmd")).setText(QStringLiteral("AT"));
        QTest::mouseClick(&w("BTRescan"), Qt::LeftButton);
        QTest::mouseClick(&w("BTConnect"), Qt::LeftButton);
        QVERIFY(m_form->port().PortOpen());
        QCOMPARE(m_device->receive(3), std::string("AT\r"));  // sent on connection

        m_device->hangUp();
        m_form->CheckConnectTimer();
        QCOMPARE(ui::background(w("ComPort")), c::clYellow);
        m_form->CheckConnectTimer();
        QCOMPARE(ui::background(w("ComPort")), c::clYellow);

        PtyDevice again;
        again.linkAs(link.toStdString());
        m_form->CheckConnectTimer();
        QVERIFY(m_form->port().PortOpen());
        QCOMPARE(ui::background(w("ComPort")), c::clLime);
        QVERIFY(m_form->connection().reconnectDelay().isEnabled());
        QCOMPARE(m_form->connection().reconnectDelay().interval(), 2000);
        QCOMPARE(again.drain(), std::string());  // nothing before the pause is over
        m_form->connection().ReconnectDelayTimer();
        QCOMPARE(again.receive(3), std::string("AT\r"));
        QVERIFY(!m_form->connection().reconnectDelay().isEnabled());
    }

    // The device goes again during the pause after a reconnection: the pause ends quietly,
    // with no send into a closed port.
    void reconnectionPauseEndsQuietlyWhenTheDeviceWentAgain() {
        const std::string link = connectWithAutoConnect();
        m_device->hangUp();
        m_form->CheckConnectTimer();
        PtyDevice again;
        again.linkAs(link);
        m_form->CheckConnectTimer();
        QVERIFY(m_form->port().PortOpen());
        again.hangUp();
        m_form->CheckConnectTimer();
        QVERIFY(!m_form->port().PortOpen());
        m_form->connection().reconnectDelay().advance(2000);
        QVERIFY(m_fx->dialogs.shown().empty());
        QVERIFY(!m_form->connection().reconnectDelay().isEnabled());
    }

    // Every reconnection gives the device the whole pause, however recent the last one was.
    void everyReconnectionRestartsThePause() {
        const std::string link = connectWithAutoConnect();
        m_device->hangUp();
        m_form->CheckConnectTimer();
        auto first = std::make_unique<PtyDevice>();
        first->linkAs(link);
        m_form->CheckConnectTimer();
        auto& pause = m_form->connection().reconnectDelay();
        pause.advance(1500);
        first.reset();
        m_form->CheckConnectTimer();
        PtyDevice second;
        second.linkAs(link);
        m_form->CheckConnectTimer();
        QCOMPARE(ui::background(w("ComPort")), c::clLime);
        pause.advance(1000);
        QCOMPARE(second.drain(), std::string());
        pause.advance(1000);
        QCOMPARE(second.receive(3), std::string("AT\r"));
    }

    // A reconnection keeps to the same rule: a device that came back held by another
    // program is not opened until that program lets go.
    void reconnectionWaitsForAPortThatAnotherProgramHolds() {
        const std::string link = connectWithAutoConnect();
        m_device->hangUp();
        m_form->CheckConnectTimer();
        PtyDevice again;
        again.linkAs(link);
        auto cat = std::make_unique<HolderProcess>(HolderProcess::Plan{.open = again.slavePath(), .name = "cat"});
        m_form->CheckConnectTimer();
        QVERIFY(!m_form->port().PortOpen());
        QCOMPARE(ui::background(w("ComPort")), c::clYellow);
        QVERIFY(m_fx->dialogs.shown().empty());
        cat.reset();
        m_form->CheckConnectTimer();
        QVERIFY(m_form->port().PortOpen());
        QCOMPARE(ui::background(w("ComPort")), c::clLime);
    }

    // An adapter plugged in again under another name is found by its identity: the list is
    // scanned again with the new name selected, the port opens as it would have under its
    // old name, and the send on connection comes after the pause.
    void adapterBackUnderAnotherNameIsReconnected() {
        const std::string identity = "by-id/usb-Sarvik_ident_A1-if00";
        const std::string before = m_fx->workDir.filePath(QStringLiteral("ttyV0")).toStdString();
        m_fx->ports.identities = {{before, identity}};
        QCOMPARE(connectWithAutoConnect(), before);
        m_form->CheckConnectTimer();
        QCOMPARE(m_fx->ports.linkListings, 0);  // nothing is looked up while connected

        // The port fails while its name is still there: it is tried by that name alone.
        m_device->hangUp();
        m_form->CheckConnectTimer();
        QCOMPARE(ui::background(w("ComPort")), c::clYellow);
        QCOMPARE(m_fx->ports.linkListings, 0);

        // Then the node goes, and its links with it.
        m_fx->ports.names = {};
        m_fx->ports.identities = {};
        m_form->CheckConnectTimer();
        QCOMPARE(ui::background(w("ComPort")), c::clYellow);
        QCOMPARE(static_cast<QComboBox&>(w("ComPort")).currentText(), QString::fromStdString(before));

        PtyDevice again;
        const std::string after = m_fx->workDir.filePath(QStringLiteral("ttyV1")).toStdString();
        again.linkAs(after);
        m_fx->ports.names = {"ttyS0", after};
        m_fx->ports.identities = {{after, identity}};
        m_form->CheckConnectTimer();
        QVERIFY(m_form->port().PortOpen());
        QCOMPARE(ui::background(w("ComPort")), c::clLime);
        auto& ports = static_cast<QComboBox&>(w("ComPort"));
        QCOMPARE(ports.count(), 2);
        QCOMPARE(serial::PortDriver::selectedIndex(ports), 1);
        QCOMPARE(ports.currentText(), QString::fromStdString(after));
        QVERIFY(!ports.isEnabled());
        QCOMPARE(text("BTConnect"), QStringLiteral("Disconnect"));
        QCOMPARE(m_form->port().portIdentity(), identity);
        QCOMPARE(again.drain(), std::string());
        m_form->connection().ReconnectDelayTimer();
        QCOMPARE(again.receive(3), std::string("AT\r"));
        QVERIFY(m_fx->dialogs.shown().empty());
    }

    // When the identity does not name one listed port for sure, the watchdog keeps trying
    // the lost name, and the list stays as it was.
    void lostAdapterIsNotGuessed_data() {
        QTest::addColumn<bool>("identified");         // whether the port had an identity when opened
        QTest::addColumn<QStringList>("names");       // scanned after the replug
        QTest::addColumn<QStringList>("identities");  // "name=identity" after the replug
        const QString id = "by-id/usb-Sarvik_ident_A1-if00";
        using L = QStringList;
        QTest::newRow("two candidates") << true << L{"ttyV1", "ttyV2"} << L{"ttyV1=" + id, "ttyV2=" + id};
        QTest::newRow("another adapter") << true << L{"ttyV1"} << L{"ttyV1=by-id/usb-Sarvik_ident_B2-if00"};
        QTest::newRow("back but not listed") << true << L{"ttyS0"} << L{"ttyV1=" + id};
        QTest::newRow("no identity") << false << L{"ttyV1"} << L{"ttyV1=" + id};
    }
    void lostAdapterIsNotGuessed() {
        QFETCH(bool, identified);
        QFETCH(QStringList, names);
        QFETCH(QStringList, identities);
        const auto path = [this](const QString& name) {
            return name.startsWith(QLatin1String("ttyV")) ? m_fx->workDir.filePath(name).toStdString()
                                                          : name.toStdString();
        };
        const std::string lost = path(QStringLiteral("ttyV0"));
        if (identified) m_fx->ports.identities = {{lost, "by-id/usb-Sarvik_ident_A1-if00"}};
        connectWithAutoConnect();
        m_device->hangUp();

        std::vector<std::unique_ptr<PtyDevice>> back;
        m_fx->ports.names.clear();
        m_fx->ports.identities.clear();
        for (const QString& name : names) m_fx->ports.names.push_back(path(name));
        for (const QString& entry : identities) {
            const QString name = entry.section(QLatin1Char('='), 0, 0);
            m_fx->ports.identities[path(name)] = entry.section(QLatin1Char('='), 1).toStdString();
            back.push_back(std::make_unique<PtyDevice>());
            back.back()->linkAs(path(name));
        }
        for (int tick = 0; tick < 2; ++tick) {
            m_form->CheckConnectTimer();
            QVERIFY(!m_form->port().PortOpen());
            QCOMPARE(ui::background(w("ComPort")), c::clYellow);
        }
        auto& ports = static_cast<QComboBox&>(w("ComPort"));
        QCOMPARE(ports.count(), 1);
        QCOMPARE(ports.currentText(), QString::fromStdString(lost));
        if (!identified) QCOMPARE(m_fx->ports.linkListings, 0);
    }

    void autoConnectNeverConnectsUnasked() {
        m_fx->ports.names = {m_device->slavePath()};
        QTest::mouseClick(&w("BTRescan"), Qt::LeftButton);
        static_cast<QCheckBox&>(w("AutoConnect")).setChecked(true);
        m_form->CheckConnectTimer();
        QVERIFY(!m_form->port().PortOpen());
        QCOMPARE(ui::background(w("ComPort")), c::clWindow);
    }

    // A quiet open port costs the poll nothing but the status call.
    void quietPortMakesNoLines() {
        connectToDevice();
        for (int i = 0; i < 50; ++i) {
            advance(1);
            m_form->RxTimerTimer();
        }
        QVERIFY(logLines().isEmpty());
        QCOMPARE(text("LRead"), QStringLiteral("Read: 0"));
    }

    // ---- A command that does not go out at once

    // A command longer than any driver buffers, at 1200 baud, to a device that reads nothing:
    // the send returns at once and the poll goes on; one more command waits behind it and
    // any further one is dropped; what the device frees is filled on the next polls, and the
    // counters show only what went out. When the time is up the user learns how much did
    // not go out, and the command that waited goes nowhere either.
    void longCommandToADeviceThatDoesNotRead() {
        connectToDevice();
        const std::string command(1 << 20, 'x');
        const std::size_t total = command.size() + 1;  // and the CR of the tail
        m_form->sendPipeline().SendPortData(command);
        QVERIFY(m_form->sendPipeline().sending());
        QVERIFY(!m_form->sendPipeline().SendBusy());
        send("AT");
        QVERIFY(m_form->sendPipeline().SendBusy());
        send("ATI");
        QCOMPARE(logLines().size(), 1);  // only what has started to go out
        QCOMPARE(text("LSend"), QStringLiteral("Send: 0"));
        const std::int32_t takenAtOnce = m_form->statistics().txBytesTotal();
        QVERIFY(takenAtOnce > 0 && std::size_t(takenAtOnce) < total);

        answer("OK\r");
        QCOMPARE(logLines().last(), QStringLiteral("OK"));

        std::string received = m_device->receive(1000);
        m_form->RxTimerTimer();
        advance(int(serial::writeAllowanceMs(total, m_form->port().lineSettings())) - 10);
        m_form->RxTimerTimer();
        QVERIFY(m_fx->dialogs.messages().isEmpty());
        QVERIFY(m_form->sendPipeline().sending());
        advance(10);
        m_form->RxTimerTimer();
        QVERIFY(!m_form->sendPipeline().sending());
        QVERIFY(!m_form->sendPipeline().SendBusy());
        const QStringList said = m_fx->dialogs.messages();
        QCOMPARE(said.size(), 1);
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^Порт не принял команду целиком: не отправлено (\\d+) из (\\d+) байт\\.$"))
                .match(said[0]);
        QVERIFY2(m.hasMatch(), qPrintable(said[0]));
        QCOMPARE(m.captured(2).toULongLong(), qulonglong(total));
        const std::size_t notSent = m.captured(1).toULongLong();
        QVERIFY(notSent > 0);
        QCOMPARE(std::size_t(m_form->statistics().txBytesTotal()), total - notSent);
        QCOMPARE(text("LSend"), QStringLiteral("Send: 0"));
        QCOMPARE(logLines(), (QStringList{QString::fromStdString(command), QStringLiteral("OK")}));
        // Exactly the rest reached the port, and nothing more follows.
        received += m_device->receive(total - notSent - received.size());
        QCOMPARE(received.size(), total - notSent);
        QVERIFY(received == (command + "\r").substr(0, received.size()));
        m_form->RxTimerTimer();
        QCOMPARE(m_device->drain(), std::string());

        send("AT");
        QCOMPARE(m_device->receive(3), std::string("AT\r"));
        QCOMPARE(text("LSend"), QStringLiteral("Send: 1"));
    }

    // The write is given up when its whole allowance has passed, not a millisecond before.
    void writeGivenUpAtItsAllowance_data() {
        QTest::addColumn<int>("beforeAllowanceMs");
        QTest::addColumn<bool>("givenUp");
        QTest::newRow("one millisecond before") << 1 << false;
        QTest::newRow("exactly the allowance") << 0 << true;
    }
    void writeGivenUpAtItsAllowance() {
        QFETCH(int, beforeAllowanceMs);
        QFETCH(bool, givenUp);
        connectToDevice();
        const std::string command(1 << 20, 'x');
        m_form->sendPipeline().SendPortData(command);
        QVERIFY(m_form->sendPipeline().sending());
        advance(int(serial::writeAllowanceMs(command.size() + 1, m_form->port().lineSettings())) -
                beforeAllowanceMs);
        m_form->RxTimerTimer();
        QCOMPARE(m_form->sendPipeline().sending(), !givenUp);
        QCOMPARE(m_fx->dialogs.messages().size(), givenUp ? 1 : 0);
    }

    // A command asked for while another goes out follows it whole, and is logged and counted
    // when it goes out, after what the device said meanwhile. One waits; a third is dropped.
    void commandWaitsForTheOneGoingOut() {
        connectToDevice();
        const std::string command(300000, 'x');
        m_form->sendPipeline().SendPortData(command);
        QVERIFY(m_form->sendPipeline().sending());
        send("AT");
        send("ATI");
        answer("OK\r");
        QCOMPARE(logLines(), (QStringList{QString::fromStdString(command), QStringLiteral("OK")}));
        std::string received;
        while (received.size() < command.size() + 4) {
            const std::string more = m_device->receive(1);
            QVERIFY2(!more.empty(), "the rest did not come");
            received += more + m_device->drain();
            m_form->RxTimerTimer();
        }
        QVERIFY(received == command + "\rAT\r");
        QVERIFY(!m_form->sendPipeline().sending());
        QCOMPARE(logLines(),
                 (QStringList{QString::fromStdString(command), QStringLiteral("OK"), QStringLiteral("AT")}));
        QCOMPARE(text("LSend"), QStringLiteral("Send: 2"));
        QCOMPARE(m_form->statistics().txBytesTotal(), std::int32_t(command.size() + 4));
        QVERIFY(m_fx->dialogs.messages().isEmpty());
    }

    // Disconnecting, the device vanishing or the program closing end the wait at once.
    void writeUnderWayEnds_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Disconnect") << QStringLiteral("disconnect");
        QTest::newRow("device vanishes") << QStringLiteral("vanish");
        QTest::newRow("window closes") << QStringLiteral("close");
    }
    void writeUnderWayEnds() {
        QFETCH(QString, how);
        connectToDevice();
        m_form->sendPipeline().SendPortData(std::string(1 << 20, 'x'));
        send("AT");
        QVERIFY(m_form->sendPipeline().sending());
        QVERIFY(m_form->sendPipeline().SendBusy());
        if (how == QLatin1String("disconnect")) QTest::mouseClick(&w("BTConnect"), Qt::LeftButton);
        if (how == QLatin1String("vanish")) {
            m_device->hangUp();
            m_form->RxTimerTimer();
        }
        if (how == QLatin1String("close")) QVERIFY(m_form->close());
        QVERIFY(!m_form->sendPipeline().sending());
        QVERIFY(!m_form->sendPipeline().SendBusy());
        QCOMPARE(m_fx->dialogs.messages().size(), 1);
        QVERIFY(m_fx->dialogs.messages()[0].startsWith(QStringLiteral("Порт не принял команду целиком")));
        // The command that waited never went out.
        QCOMPARE(logLines().size(), 1);
        QCOMPARE(text("LSend"), QStringLiteral("Send: 0"));
    }

    // The window keeps turning while a command goes out, so a logout is honoured at once.
    void signalDuringALongWrite() {
        app::TerminationWatcher watcher;
        watcher.watch(*m_form);
        m_form->show();
        connectToDevice();
        m_form->sendPipeline().SendPortData(std::string(1 << 20, 'x'));
        QVERIFY(m_form->sendPipeline().sending());
        ::raise(SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->isVisible(), 1000);
        QVERIFY(!m_form->sendPipeline().sending());
    }
};

SARVIK_TEST_MAIN(LinkTest)
#include "link_test.moc"
