/*
 * Checks SwitchingSerialPort, which is built from a local and a remote SerialPort and chooses
 * between them by the name given to open. NotingPort serves as both ports and appends each call to
 * one shared log, prefixed with its kind, so the log shows which port was used and in what order.
 * Each test opens names, then compares the log and the values that only the chosen port returns.
 */
#include "platform/switching_serial_port.h"

#include <QTest>
#include <memory>

#include "support/line_controls.h"
#include "support/test_main.h"

using platform::SwitchingSerialPort;

namespace {

// A port that only notes what was asked of it.
class NotingPort final : public platform::SerialPort {
public:
    // The log is held by reference, so both ports write into the caller's string, which must
    // outlive them.
    explicit NotingPort(std::string& log, std::string kind) : m_log(log), m_kind(std::move(kind)) {}
    bool open(const std::string& name) override {
        m_log += m_kind + " open " + name + ";";
        m_open = true;
        return true;
    }
    // configure succeeds only once the port is open. purge, read and queuedBytes do nothing
    // observable, and write reports every byte as written.
    bool configure(const platform::LineSettings&) override { return m_open; }
    void purge() override {}
    std::uint32_t queuedBytes() override { return 0; }
    std::size_t read(std::uint8_t*, std::size_t) override { return 0; }
    std::optional<std::size_t> write(const std::uint8_t*, std::size_t count) override { return count; }
    void close() override {
        // Logs only when the port was open, so closing a port that was never opened leaves no
        // entry.
        if (m_open) m_log += m_kind + " close;";
        m_open = false;
    }
    bool isOpen() const override { return m_open; }
    std::vector<platform::LineControl> takeNotKept() override {
        m_log += m_kind + " takeNotKept;";
        // Returns Parity from the local port and Dtr from the remote one, so the test can tell
        // which port answered.
        return {m_kind == "local" ? platform::LineControl::Parity : platform::LineControl::Dtr};
    }
    bool setDtr(bool high) override { return note("dtr", high); }
    bool setRts(bool high) override { return note("rts", high); }
    bool setBreak(bool on) override { return note("break", on); }
    platform::ModemLines modemLines() override {
        m_log += m_kind + " modemLines;";
        // CTS is true only for the local port; the other three lines are left unset.
        return {m_kind == "local", std::nullopt, std::nullopt, std::nullopt};
    }

private:
    bool note(const char* what, bool on) {
        m_log += m_kind + " " + what + (on ? " on;" : " off;");
        return true;
    }

    std::string& m_log;
    std::string m_kind;
    bool m_open = false;
};

}  // namespace

class SwitchingSerialPortTest : public QObject {
    Q_OBJECT

private slots:
    void theNameChoosesTheKind_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("log");
        // Each log shows the previous port closed before the other kind opens. A name that does
        // not parse as remote, such as one without a port, goes to the local port with its text
        // unchanged.
        QTest::newRow("device, then network")
            << "/dev/ttyUSB0"
            << "rfc2217://10.0.0.5:2000"
            << "local open /dev/ttyUSB0;local close;remote open rfc2217://10.0.0.5:2000;";
        QTest::newRow("network, then device")
            << "rfc2217://[::1]:4000"
            << "/dev/ttyS0"
            << "remote open rfc2217://[::1]:4000;remote close;local open /dev/ttyS0;";
        QTest::newRow("a malformed network name is a device's")
            << "rfc2217://host"
            << "rfc2217://host:1"
            << "local open rfc2217://host;local close;remote open rfc2217://host:1;";
    }
    void theNameChoosesTheKind() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, log);
        std::string noted;
        SwitchingSerialPort port(std::make_unique<NotingPort>(noted, "local"),
                                 std::make_unique<NotingPort>(noted, "remote"));
        // Both opens succeed because NotingPort::open always returns true.
        QVERIFY(port.open(first.toStdString()));
        QVERIFY(port.open(second.toStdString()));
        QVERIFY(port.isOpen());
        QCOMPARE(QString::fromStdString(noted), log);
    }

    // The line's controls go to the port of the kind last opened, and what it did not keep
    // and its modem lines come from it.
    void theLinesControlsGoToThePortOpen_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("notKept");
        QTest::addColumn<bool>("cts");
        QTest::newRow("device") << "/dev/ttyUSB0"
                                << "local"
                                << "Parity" << true;
        QTest::newRow("network") << "rfc2217://10.0.0.5:2000"
                                 << "remote"
                                 << "Dtr" << false;
    }
    void theLinesControlsGoToThePortOpen() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, notKept);
        QFETCH(bool, cts);
        std::string noted;
        SwitchingSerialPort port(std::make_unique<NotingPort>(noted, "local"),
                                 std::make_unique<NotingPort>(noted, "remote"));
        QVERIFY(port.open(name.toStdString()));
        // Clears the log of the open call so that only the control calls are compared.
        noted.clear();
        QVERIFY(port.setDtr(true));
        QVERIFY(port.setRts(false));
        QVERIFY(port.setBreak(true));
        QCOMPARE(testing_support::controlNames(port.takeNotKept()), notKept);
        // CTS true means the local port answered; false means the remote one did.
        QCOMPARE(port.modemLines().cts, std::optional<bool>(cts));
        const std::string k = kind.toStdString();
        // Each call must reach only the opened kind, in call order, with no entry from the other
        // port.
        QCOMPARE(QString::fromStdString(noted),
                 QString::fromStdString(k + " dtr on;" + k + " rts off;" + k + " break on;" + k +
                                        " takeNotKept;" + k + " modemLines;"));
    }
};

SARVIK_TEST_MAIN(SwitchingSerialPortTest)
#include "switching_serial_port_test.moc"
