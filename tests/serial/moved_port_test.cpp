#include <QComboBox>
#include <QTest>
#include <QWidget>
#include <memory>

#include "serial/window/port_driver.h"
#include "support/fake_machine.h"
#include "support/recording_dialogs.h"
#include "support/test_main.h"

using testing_support::FakeMachine;

// Named, not anonymous: the test class below holds one.
namespace moved_port_test {

// Opens whatever it is given, so that the fake machine's plain files can stand for devices,
// unless told to refuse.
class StandInPort final : public platform::SerialPort {
public:
    // Stores the name exactly as passed. The test's last check compares it with what the port
    // list's resolve() makes of the selected item.
    bool open(const std::string& name) override {
        if (refuse) return false;
        opened = name;
        m_open = true;
        return true;
    }
    // Succeeds only after a successful open, so a refused open cannot be followed by working line
    // settings.
    bool configure(const platform::LineSettings&) override { return m_open; }
    void purge() override {}
    std::uint32_t queuedBytes() override { return 0; }
    std::size_t read(std::uint8_t*, std::size_t) override { return 0; }
    // Reports every byte as written, so sends never fail.
    std::optional<std::size_t> write(const std::uint8_t*, std::size_t count) override { return count; }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    std::string opened;
    bool refuse = false;

private:
    bool m_open = false;
};

}  // namespace moved_port_test

namespace {

QStringList itemsOf(const QComboBox& list) {
    QStringList items;
    for (int i = 0; i < list.count(); ++i) items << list.itemText(i);
    return items;
}

}  // namespace

// An adapter unplugged and plugged in again, on a machine played by a fake /sys and /dev
// tree: the port list is scanned, the port opened and its identity taken, the machine
// changes, and the lost port is looked for as the watchdog does.
class MovedPortTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeMachine> m_machine;
    // Built from the fake machine's port list. LinkPort and PortDriver keep references to it and
    // to m_port, which is why cleanup() destroys them first.
    std::unique_ptr<platform::LinuxPortList> m_ports;
    // A plain member that init() reassigns rather than recreates, so each row's LinkPort refers to
    // the same object.
    moved_port_test::StandInPort m_port;
    testing_support::RecordingDialogs m_dialogs;
    std::unique_ptr<QWidget> m_owner;
    // Owned by m_owner as a child widget, so deleting m_owner deletes it.
    QComboBox* m_comPort = nullptr;
    std::unique_ptr<serial::LinkPort> m_link;
    std::unique_ptr<serial::PortDriver> m_driver;

    // Items with blanks are of the device tree, items with bars of the hardware (see
    // support/fake_machine.h).
    void plugIn(const QStringList& items) {
        for (const QString& item : items) {
            if (item.contains(QLatin1Char('|')))
                m_machine->buildHardware({item});
            else
                m_machine->build({item});
        }
    }

private slots:
    void init() {
        // Clears opened and refuse left over from the previous row.
        m_port = moved_port_test::StandInPort();
        m_machine = std::make_unique<FakeMachine>();
        m_ports = std::make_unique<platform::LinuxPortList>(m_machine->portList());
        m_owner = std::make_unique<QWidget>();
        // Each of the other three boxes gets one item, so every line setting has a selection when
        // the port opens.
        m_comPort = new QComboBox(m_owner.get());
        auto* baudRate = new QComboBox(m_owner.get());
        auto* comBits = new QComboBox(m_owner.get());
        auto* comStopBits = new QComboBox(m_owner.get());
        baudRate->addItem(QStringLiteral("9600"));
        comBits->addItem(QStringLiteral("8"));
        comStopBits->addItem(QStringLiteral("1"));
        m_link = std::make_unique<serial::LinkPort>(m_port, *m_ports);
        m_driver = std::make_unique<serial::PortDriver>(
            *m_link, m_dialogs, *m_owner, serial::PortDriver::Controls{*m_comPort, *baudRate, *comBits, *comStopBits});
    }
    void cleanup() {
        // Dependents are destroyed before what they refer to: first the driver, then the link,
        // widgets, port list and machine.
        m_driver.reset();
        m_link.reset();
        m_owner.reset();
        m_ports.reset();
        m_machine.reset();
    }

    void adapterIsFoundAgain_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("lost");
        QTest::addColumn<QString>("identity");  // what the open found
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("found");  // empty: nothing, the list stays as it was
        using L = QStringList;

        // Builds one adapter that has a serial number: a USB device, its tty beneath it, a by-id
        // link naming the serial, and a by-path link naming the socket. Moving it to another
        // socket changes only the by-path name; the by-id name stays.
        const auto ftdi = [](const QString& serial, const QString& socket, const QString& name) {
            const QString usb = "$usb/1-" + socket;
            return L{"usb|" + usb + "|idVendor=0403|idProduct=6001|product=FT232R USB UART|serial=" + serial,
                     "tty|" + name + "|" + usb + "/1-" + socket + ":1.0/" + name + "|ftdi_sio",
                     "byid|usb-FTDI_FT232R_USB_UART_" + serial + "-if00-port0|" + name,
                     "bypath|pci-0000:00:14.0-usb-0:" + socket + ":1.0-port0|" + name};
        };
        // Without a serial number udev gives two such adapters one by-id name, whose link
        // leads to the one it saw last.
        const auto ch340 = [](const QString& socket, const QString& name, bool ownsTheById) {
            // The same build without a serial number. ownsTheById picks which of two such adapters
            // receives the shared by-id link.
            const QString usb = "$usb/1-" + socket;
            L items{"usb|" + usb + "|idVendor=1a86|idProduct=7523|product=USB Serial",
                    "tty|" + name + "|" + usb + "/1-" + socket + ":1.0/" + name + "|ch341",
                    "bypath|pci-0000:00:14.0-usb-0:" + socket + ":1.0-port0|" + name};
            if (ownsTheById) items << "byid|usb-1a86_USB_Serial-if00-port0|" + name;
            return items;
        };
        const QString idA = "by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0";
        const L acm{"usb|$usb/1-3|idVendor=2341|idProduct=0043", "tty|ttyACM0|$usb/1-3/1-3:1.0|cdc_acm"};

        // The port comes back under its old name, so there is nothing to follow: the call returns
        // false and the list stays.
        QTest::newRow("same name back")
            << ftdi("A1", "1", "ttyUSB0") << "ttyUSB0" << idA << ftdi("A1", "1", "ttyUSB0") << "";
        QTest::newRow("new name with the same by-id")
            << ftdi("A1", "1", "ttyUSB0") << "ttyUSB0" << idA << ftdi("A1", "1", "ttyUSB1") << "ttyUSB1";
        QTest::newRow("in another socket under a new name")
            << ftdi("A1", "1", "ttyUSB0") << "ttyUSB0" << idA << ftdi("A1", "4", "ttyUSB1") << "ttyUSB1";
        // After the swap, A1's by-id link leads to ttyUSB3 even though ttyUSB2 is listed first.
        // The driver must follow identity, not list order.
        QTest::newRow("two adapters swapped")
            << ftdi("A1", "1", "ttyUSB0") + ftdi("B2", "2", "ttyUSB1") << "ttyUSB0" << idA
            << ftdi("B2", "2", "ttyUSB2") + ftdi("A1", "1", "ttyUSB3") << "ttyUSB3";
        // With no by-id link, the identity falls back to the by-path name, and the same socket is
        // found under its new tty name.
        QTest::newRow("by-path only")
            << ch340("2", "ttyUSB0", false) << "ttyUSB0"
            << "by-path/pci-0000:00:14.0-usb-0:2:1.0-port0" << ch340("2", "ttyUSB1", false) << "ttyUSB1";
        // The lost ttyUSB1 owned the shared by-id link, yet its identity is the socket-2 by-path
        // name. After the swap, socket 2 is ttyUSB2 while the shared by-id has moved to ttyUSB3,
        // so following by-id would pick the wrong adapter.
        QTest::newRow("two adapters without serial numbers swapped")
            << ch340("1", "ttyUSB0", false) + ch340("2", "ttyUSB1", true) << "ttyUSB1"
            << "by-path/pci-0000:00:14.0-usb-0:2:1.0-port0"
            << ch340("2", "ttyUSB2", false) + ch340("1", "ttyUSB3", true) << "ttyUSB2";
        // Holding the shared by-id link does not make it the identity; the by-path identity names
        // socket 2, and socket 3 does not match.
        QTest::newRow("without a serial number in another socket")
            << ch340("2", "ttyUSB0", true) << "ttyUSB0"
            << "by-path/pci-0000:00:14.0-usb-0:2:1.0-port0" << ch340("3", "ttyUSB1", true) << "";
        // The lost port had neither link, so its identity is empty and nothing is followed, even
        // though the new node now has a by-id link.
        QTest::newRow("no identity") << acm << "ttyACM0"
                                     << ""
                                     << L{"usb|$usb/1-3|idVendor=2341|idProduct=0043|serial=1234",
                                          "tty|ttyACM1|$usb/1-3/1-3:1.0|cdc_acm",
                                          "byid|usb-Arduino_1234-if00|ttyACM1"}
                                     << "";
        QTest::newRow("not back") << ftdi("A1", "1", "ttyUSB0") << "ttyUSB0" << idA << L{} << "";
        // A different adapter in the same socket matches the old by-path name, but the identity is
        // the by-id name, which this adapter lacks.
        QTest::newRow("another adapter back")
            << ftdi("A1", "1", "ttyUSB0") << "ttyUSB0" << idA << ftdi("B2", "1", "ttyUSB1") << "";
        // A link to a node the scan does not offer: refilling the list without it would
        // select its first port.
        QTest::newRow("back but not listed")
            << ftdi("A1", "1", "ttyUSB0") << "ttyUSB0" << idA
            << acm + L{"byid|usb-FTDI_FT232R_USB_UART_A1-if00-port0|ttyUSB1"} << "";
        // An emulator's pseudo-terminal gets an identity through its by-id link, which is followed
        // to the newly published link name.
        QTest::newRow("emulator published again with its by-id link")
            << L{"pts 5", "link ttyVident0 $pts/5", "byid|usb-Sarvik_ident-if00|ttyVident0"} << "ttyVident0"
            << "by-id/usb-Sarvik_ident-if00"
            << L{"pts 6", "link ttyVident1 $pts/6", "byid|usb-Sarvik_ident-if00|ttyVident1"} << "ttyVident1";
        // Without a by-id link the emulator has no identity, and the new link is not taken for the
        // old one.
        QTest::newRow("emulator without one") << L{"pts 5", "link ttyV0 $pts/5"} << "ttyV0"
                                              << "" << L{"pts 6", "link ttyV1 $pts/6"} << "";
    }
    void adapterIsFoundAgain() {
        QFETCH(QStringList, before);
        QFETCH(QString, lost);
        QFETCH(QString, identity);
        QFETCH(QStringList, after);
        QFETCH(QString, found);
        plugIn(before);
        m_driver->ScanComPorts(true);
        m_comPort->setCurrentIndex(m_comPort->findText(lost));
        QVERIFY(m_driver->OpenComPort());
        // The identity is taken at open, and the port is closed before the machine changes, as it
        // would be after an unplug.
        QCOMPARE(QString::fromStdString(m_driver->portIdentity()), identity);
        m_driver->CloseComPort();

        // Snapshot of the list, compared afterwards when nothing is found.
        const QStringList listed = itemsOf(*m_comPort);
        // Removes the whole "before" tree, so "after" describes the machine from scratch.
        m_machine->clear();
        plugIn(after);
        QCOMPARE(m_driver->followMovedPort(), !found.isEmpty());
        if (found.isEmpty()) {
            QCOMPARE(itemsOf(*m_comPort), listed);
            QCOMPARE(m_comPort->currentText(), lost);
        } else {
            QStringList scanned;
            // The expected list is a fresh scan of the "after" machine, which proves the box was
            // refilled and not just re-selected.
            for (const std::string& name : m_ports->scan()) scanned << QString::fromStdString(name);
            QCOMPARE(itemsOf(*m_comPort), scanned);
            QCOMPARE(m_comPort->currentText(), found);
            // Should it not open there at once, it is still known for what it is.
            m_port.refuse = true;
            // A refused open at the new place must not lose the identity that was followed.
            QVERIFY(!m_driver->OpenComPort());
            QCOMPARE(QString::fromStdString(m_driver->portIdentity()), identity);
            m_port.refuse = false;
        }
        // The next open takes the selected port, and that port keeps the identity.
        QVERIFY(m_driver->OpenComPort());
        const QString opened = found.isEmpty() ? lost : found;
        QCOMPARE(QString::fromStdString(m_port.opened),
                 QString::fromStdString(m_ports->resolve(opened.toStdString())));
        if (!found.isEmpty()) QCOMPARE(QString::fromStdString(m_driver->portIdentity()), identity);
    }
};

SARVIK_TEST_MAIN(MovedPortTest)
#include "moved_port_test.moc"
