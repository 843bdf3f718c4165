/*
 * Tests LinuxPortList against a FakeMachine, a temporary tree that stands in for the device, sysfs
 * and pts roots. Each data row gives tree lines (sys, dev, pts, link, proc) and hardware lines,
 * which are pipe-separated usb, tty, byid, bypath and device entries. build and buildHardware lay
 * these out before a list is made over the fake roots. The tests cover scan's naturally ordered
 * names and resolve, describe's multi-line text, the by-id and by-path names from identity and
 * identityLinks, present, and the static devicePath for COMn, absolute and rfc2217 names. A few
 * cases use real pseudo-terminals and processes.
 */
#include "platform/linux_port_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/holder_process.h"
#include "support/fake_machine.h"
#include "support/pty_device.h"
#include "support/test_main.h"

using platform::LinuxPortList;
using testing_support::HolderProcess;
using testing_support::FakeMachine;
namespace fs = std::filesystem;

namespace {

// Keeps the order of the names, so the comparisons also check scan's sort and print readable lists
// when they fail.
QStringList toQStringList(const std::vector<std::string>& names) {
    QStringList list;
    for (const std::string& name : names) list << QString::fromStdString(name);
    return list;
}

}  // namespace

// The machine is played by a temporary tree (support/fake_machine.h).
class LinuxPortListTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeMachine> m_machine;

    // Makes a list aimed at the fake machine's roots; every test calls it only after build and
    // buildHardware.
    LinuxPortList fakeList() const { return m_machine->portList(); }
    void build(const QStringList& tree) const { m_machine->build(tree); }
    void buildHardware(const QStringList& items) const { m_machine->buildHardware(items); }

private slots:
    // QtTest runs init and cleanup around each data row, so every row starts from an empty fake
    // tree.
    void init() { m_machine = std::make_unique<FakeMachine>(); }
    void cleanup() { m_machine.reset(); }

    void scanListsThePorts_data() {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QStringList>("expected");
        using L = QStringList;

        // An empty tree scans to an empty list.
        QTest::newRow("nothing") << L{} << L{};
        // The expected order differs from the order the tree was built in, because scan returns
        // its names sorted.
        QTest::newRow("USB adapter and modem")
            << L{"sys ttyUSB0", "dev ttyUSB0", "sys ttyACM0", "dev ttyACM0"} << L{"ttyACM0", "ttyUSB0"};
        // sysfs entries marked nodevice are left out even when a device node exists for them.
        QTest::newRow("ttys without hardware")
            << L{"sys tty0 nodevice", "dev tty0", "sys tty63 nodevice",   "dev tty63",
                 "sys ptmx nodevice", "dev ptmx", "sys console nodevice", "dev console"}
            << L{};
        // A sysfs entry with no node in the device folder is not listed.
        QTest::newRow("no device node") << L{"sys ttyUSB3"} << L{};
        // A ttyS port is listed only when its probed type is non-zero: types 4 and 16 stay, while
        // 0 is dropped.
        QTest::newRow("on-board UARTs by probed type")
            << L{"sys ttyS0 type=4", "dev ttyS0", "sys ttyS1 type=0",  "dev ttyS1",
                 "sys ttyS2 type=0", "dev ttyS2", "sys ttyS3 type=16", "dev ttyS3"}
            << L{"ttyS0", "ttyS3"};
        // A ttyS with no type attribute, or one that is not a number, is dropped as well.
        QTest::newRow("on-board UART of unknown type")
            << L{"sys ttyS0", "dev ttyS0", "sys ttyS1 type=none", "dev ttyS1"} << L{};
        // ttyAMA and ttySAC ports are listed without any type attribute, so the type rule holds
        // for ttyS only.
        QTest::newRow("other UART families need no type")
            << L{"sys ttyAMA0", "dev ttyAMA0", "sys ttySAC0", "dev ttySAC0"} << L{"ttyAMA0", "ttySAC0"};
        // Digit runs compare as numbers, so ttyS2 comes before ttyS10 and ttyUSB9 before ttyUSB10,
        // while the letter prefixes sort as text.
        QTest::newRow("natural order")
            << L{"sys ttyS10 type=4", "dev ttyS10",  "sys ttyS2 type=4", "dev ttyS2",
                 "sys ttyS1 type=4",  "dev ttyS1",   "sys ttyUSB10",     "dev ttyUSB10",
                 "sys ttyUSB9",       "dev ttyUSB9", "sys ttyACM1",      "dev ttyACM1"}
            << L{"ttyACM1", "ttyS1", "ttyS2", "ttyS10", "ttyUSB9", "ttyUSB10"};
        // A symlink in the device folder that leads to a pseudo-terminal is listed under the
        // link's own name.
        QTest::newRow("emulator link") << L{"pts 5", "link ttyV0 $pts/5"} << L{"ttyV0"};
        // A relative target is read from the device folder, so "pts/3" reaches the pts entry in
        // the same way.
        QTest::newRow("relative emulator link") << L{"pts 3", "link ttyV1 pts/3"} << L{"ttyV1"};
        // Links and device nodes share one natural order, which puts ttyV2 before ttyV10 and both
        // after ttyUSB0.
        QTest::newRow("links and devices in one order")
            << L{"sys ttyUSB0",       "dev ttyUSB0",      "pts 1",    "pts 2", "link ttyV10 $pts/2",
                 "link ttyV2 $pts/1", "sys ttyS0 type=4", "dev ttyS0"}
            << L{"ttyS0", "ttyUSB0", "ttyV2", "ttyV10"};
        // ttyEmu0 sorts before ttyUSB0, so links are not put after devices by kind.
        QTest::newRow("a link before a device")
            << L{"sys ttyUSB0", "dev ttyUSB0", "pts 1", "link ttyEmu0 $pts/1"} << L{"ttyEmu0", "ttyUSB0"};
        // A link whose pseudo-terminal does not exist is not listed.
        QTest::newRow("dangling link") << L{"link ttyV0 $pts/9"} << L{};
        // Links that lead to device nodes, modem and nothing here, are not ports; only the node
        // ttyUSB0 itself is.
        QTest::newRow("links to other devices") << L{"sys ttyUSB0", "dev ttyUSB0", "link modem $dev/ttyUSB0",
                                                     "dev null", "link nothing $dev/null"}
                                                << L{"ttyUSB0"};
        // A link to the multiplexer is not listed, and neither is a link to the pts folder itself.
        QTest::newRow("link to the multiplexer") << L{"pts ptmx", "link ptmx $pts/ptmx"} << L{};
        QTest::newRow("link to the pts directory") << L{"pts 1", "link ptsdir $pts"} << L{};
        // Three names reach pts 4, two of them directly and one through ttyV0, yet only ttyV0, the
        // first by name, is listed.
        QTest::newRow("several links to one pseudo-terminal")
            << L{"pts 4", "link ttyV0 $pts/4", "link ttyV1 ttyV0", "link ttyV5 $pts/4"} << L{"ttyV0"};
        // Links in subfolders of the device folder are never listed as ports.
        QTest::newRow("link in a subdirectory") << L{"pts 4", "link serial/by-id/usb-Emulated $pts/4"} << L{};
    }
    void scanListsThePorts() {
        QFETCH(QStringList, tree);
        QFETCH(QStringList, expected);
        build(tree);
        LinuxPortList list = fakeList();
        const std::vector<std::string> names = list.scan();
        QCOMPARE(toQStringList(names), expected);
        // Every listed name must resolve to an existing path; the name is the failure message, so
        // a bad one is named.
        for (const std::string& name : names) {
            QVERIFY2(fs::exists(list.resolve(name)), name.c_str());
        }
    }

    void missingRootsGiveAnEmptyList() {
        // Roots that do not exist give an empty list rather than an error.
        LinuxPortList list("/nonexistent/dev", "/nonexistent/sys", "/nonexistent/dev/pts");
        QCOMPARE(toQStringList(list.scan()), QStringList());
    }

    // /dev/stdin, /dev/stdout and /dev/stderr lead through /proc to the pseudo-terminal the
    // program runs in; that one is no port, an emulator's pseudo-terminal is.
    void linkThroughProcIsNoPort() {
        // Two real pseudo-terminals: one opened below as the test's own terminal, and one that an
        // emulator link names.
        testing_support::PtyDevice ownTerminal;
        testing_support::PtyDevice emulated;
        // O_NOCTTY keeps this pseudo-terminal from becoming the test's controlling terminal; the
        // descriptor stays open until the end so the /proc link resolves.
        const int fd = ::open(ownTerminal.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        const fs::path stdinLink = m_machine->dev / "stdin";
        // dev/stdin leads through /proc/self/fd to the opened slave; the next check confirms it
        // really ends at that pseudo-terminal.
        fs::create_symlink("/proc/self/fd/" + std::to_string(fd), stdinLink);
        QCOMPARE(fs::canonical(stdinLink).string(), ownTerminal.slavePath());
        emulated.linkAs((m_machine->dev / "ttyV0").string());

        // The real /dev/pts is the pts root here, because both PtyDevice slaves live there.
        LinuxPortList list(m_machine->dev.string(), m_machine->sysRoot.string(), "/dev/pts");
        // stdin also ends at a pseudo-terminal, but only ttyV0 is listed.
        QCOMPARE(toQStringList(list.scan()), QStringList{QStringLiteral("ttyV0")});
        ::close(fd);
    }

    // Each row expects the description's lines joined by newlines; empty means describe returns an
    // empty string.
    void describeTellsWhatAPortIs_data() {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QStringList>("hardware");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("expected");  // lines; $dev and $pts stand for those roots
        using L = QStringList;

        // For a USB adapter the lines are the product, the maker, "USB vendor:product, driver" and
        // then the by-id name.
        const L ftdi{"usb|$usb/1-1|idVendor=0403|idProduct=6001|manufacturer=FTDI|product=FT232R USB UART",
                     "tty|ttyUSB0|$usb/1-1/1-1:1.0/ttyUSB0|ftdi_sio",
                     "byid|usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0|ttyUSB0"};
        QTest::newRow("USB adapter") << L{} << ftdi << "ttyUSB0"
                                     << L{"FT232R USB UART", "FTDI", "USB 0403:6001, ftdi_sio",
                                          "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"};

        const L dual{"usb|$usb/1-2|idVendor=0403|idProduct=6010|manufacturer=FTDI|product=Dual RS232-HS",
                     "tty|ttyUSB1|$usb/1-2/1-2:1.0/ttyUSB1|ftdi_sio",
                     "tty|ttyUSB2|$usb/1-2/1-2:1.1/ttyUSB2|ftdi_sio",
                     "byid|usb-FTDI_Dual_RS232-HS-if00-port0|ttyUSB1",
                     "byid|usb-FTDI_Dual_RS232-HS-if01-port0|ttyUSB2"};
        // Each tty of a two-port adapter gets the by-id name that points at it, here the if01 one.
        QTest::newRow("second port of a two-port adapter")
            << L{} << dual << "ttyUSB2"
            << L{"Dual RS232-HS", "FTDI", "USB 0403:6010, ftdi_sio", "usb-FTDI_Dual_RS232-HS-if01-port0"};

        // With no manufacturer string, that line is left out.
        QTest::newRow("ACM board without a maker string")
            << L{}
            << L{"usb|$usb/1-3|idVendor=2341|idProduct=0043|product=Arduino Uno",
                 "tty|ttyACM0|$usb/1-3/1-3:1.0|cdc_acm"}
            << "ttyACM0" << L{"Arduino Uno", "USB 2341:0043, cdc_acm"};
        // With neither string, only the USB line remains.
        QTest::newRow("adapter without strings")
            << L{}
            << L{"usb|$usb/1-4|idVendor=1a86|idProduct=7523", "tty|ttyUSB3|$usb/1-4/1-4:1.0/ttyUSB3|ch341"}
            << "ttyUSB3" << L{"USB 1a86:7523, ch341"};
        // Leading and trailing blanks are trimmed, control characters are removed, and text after
        // a newline is dropped: "  Silicon Labs\r" becomes "Silicon Labs".
        QTest::newRow("strings with stray blanks and control characters")
            << L{}
            << L{"usb|$usb/1-5|idVendor=10c4|idProduct=ea60|manufacturer=  Silicon Labs\r|"
                 "product=CP2102 USB to UART\x01 Bridge  \nsecond line",
                 "tty|ttyUSB4|$usb/1-5/1-5:1.0/ttyUSB4|cp210x"}
            << "ttyUSB4" << L{"CP2102 USB to UART Bridge", "Silicon Labs", "USB 10c4:ea60, cp210x"};
        // Blank strings count as absent, and an empty driver drops the ", driver" part, leaving
        // "USB 0403:6015".
        QTest::newRow("blank strings")
            << L{}
            << L{"usb|$usb/1-6|idVendor=0403|idProduct=6015|manufacturer= |product=",
                 "tty|ttyUSB5|$usb/1-6/1-6:1.0/ttyUSB5|"}
            << "ttyUSB5" << L{"USB 0403:6015"};
        // type=4 is named 16550A and followed by the hex I/O port and the IRQ; the driver comes on
        // a line of its own.
        QTest::newRow("on-board UART")
            << L{} << L{"tty|ttyS0|pnp0/00:01|serial|type=4|port=0x3F8|iomem_base=0x0|irq=4"} << "ttyS0"
            << L{"UART 16550A, порт ввода-вывода 0x3F8, IRQ 4", "serial"};
        // The tty has no driver and the serial-base devices above it are passed over, so the
        // driver line is pnp0/00:01's "serial".
        QTest::newRow("on-board UART below the serial core's devices")
            << L{}
            << L{"device|pnp0/00:01|pnp|serial", "device|pnp0/00:01/00:01:0|serial-base|ctrl",
                 "device|pnp0/00:01/00:01:0/00:01:0.0|serial-base|port",
                 "tty|ttyS1|pnp0/00:01/00:01:0/00:01:0.0||type=4|port=0x2F8|iomem_base=0x0|irq=3"}
            << "ttyS1" << L{"UART 16550A, порт ввода-вывода 0x2F8, IRQ 3", "serial"};
        // With port 0 and a non-zero iomem_base, the place is given as the memory address; type 14
        // is named NS16550A.
        QTest::newRow("memory-mapped UART")
            << L{}
            << L{"tty|ttyS2|platform/ff000000.serial|of_serial|type=14|port=0x0|iomem_base=0xFF000000|irq=29"}
            << "ttyS2" << L{"UART NS16550A, адрес в памяти 0xFF000000, IRQ 29", "of_serial"};
        // A type with no known name is shown by its number, and zeros in port, iomem_base and irq
        // give no place.
        QTest::newRow("UART of a type without a name here, nowhere told")
            << L{} << L{"tty|ttyS3|platform/serial|serial|type=99|port=0x0|iomem_base=0x0|irq=0"} << "ttyS3"
            << L{"UART типа 99", "serial"};
        // When only the type is present, the line gives just the UART's name.
        QTest::newRow("UART that only tells its type")
            << L{} << L{"tty|ttyS3|platform/serial|serial|type=1"} << "ttyS3" << L{"UART 8250", "serial"};
        // COM4 stands for ttyS3; a fallback name first shows the device path, and type 0 gives the
        // line saying no UART was found.
        QTest::newRow("no UART behind the name")
            << L{} << L{"tty|ttyS3|platform/serial8250|serial8250|type=0|port=0x2E8|irq=3"} << "COM4"
            << L{"$dev/ttyS3", "UART не обнаружен", "serial8250"};
        // A type that does not parse ("4x") leaves out the UART line entirely, so only the driver
        // line is left.
        QTest::newRow("garbled UART attributes")
            << L{} << L{"tty|ttyS0|pnp0/00:01|serial|type=4x|port=0x3F8"} << "ttyS0" << L{"serial"};
        // A valid type with an unparsable port, iomem_base and irq keeps the name and drops the
        // place.
        QTest::newRow("garbled UART place")
            << L{} << L{"tty|ttyS0|pnp0/00:01|serial|type=4|port=3F8|iomem_base=0xZZ|irq=-1"} << "ttyS0"
            << L{"UART 16550A", "serial"};
        QTest::newRow("UART without attributes")
            << L{} << L{"tty|ttyS0|pnp0/00:01|serial"} << "ttyS0" << L{"serial"};
        // COM1 is ttyS0, so the path line comes first and is followed by ttyS0's own description.
        QTest::newRow("fallback name of an on-board UART")
            << L{} << L{"tty|ttyS0|pnp0/00:01|serial|type=4|port=0x3F8|irq=4"} << "COM1"
            << L{"$dev/ttyS0", "UART 16550A, порт ввода-вывода 0x3F8, IRQ 4", "serial"};
        // With no hardware behind it, a fallback name still gives its device path.
        QTest::newRow("fallback name without a device") << L{} << L{} << "COM3" << L{"$dev/ttyS2"};
        // An emulator link is described by the pseudo-terminal it leads to.
        QTest::newRow("emulator link, its other end not seen")
            << L{"pts 5", "link ttyV0 $pts/5"} << L{} << "ttyV0" << L{"псевдотерминал $pts/5"};
        // The proc line describes process 4242, named socat, whose fds 5 and 6 include pts 5, so
        // the second line names the program and its PID.
        QTest::newRow("emulator link held by its emulator")
            << L{"pts 5", "link ttyV0 $pts/5", "proc 4242 socat 5 6"} << L{} << "ttyV0"
            << L{"псевдотерминал $pts/5", "другой конец держит socat (PID 4242)"};
        // With two holders, the named one comes first, the nameless one is shown by PID alone, and
        // the wording turns plural.
        QTest::newRow("other end held by two programs, one without a name")
            << L{"pts 5", "link ttyV0 $pts/5", "proc 4300 - 5", "proc 77 socat 5"} << L{} << "ttyV0"
            << L{"псевдотерминал $pts/5", "другой конец держат socat (PID 77), PID 4300"};
        // Processes that hold other pseudo-terminals are not mentioned.
        QTest::newRow("programs with other pseudo-terminals")
            << L{"pts 5", "link ttyV0 $pts/5", "proc 100 screen 50 15", "proc 101 sshd"} << L{} << "ttyV0"
            << L{"псевдотерминал $pts/5"};
        // A name the machine does not have gives an empty description.
        QTest::newRow("unknown port") << L{} << ftdi << "ttyUSB9" << L{};
        // A sysfs entry with no hardware tree behind it gives an empty description.
        QTest::newRow("device outside the device tree")
            << L{"sys ttyAMA0", "dev ttyAMA0"} << L{} << "ttyAMA0" << L{};
        // Another port's tty and by-id lines do not leak into ttyS0's description.
        QTest::newRow("links of other ports")
            << L{} << ftdi + L{"tty|ttyS0|pnp0/00:01|serial", "byid|usb-Other-if00|ttyUSB9"} << "ttyS0"
            << L{"serial"};
    }
    void describeTellsWhatAPortIs() {
        QFETCH(QStringList, tree);
        QFETCH(QStringList, hardware);
        QFETCH(QString, name);
        QFETCH(QStringList, expected);
        build(tree);
        buildHardware(hardware);
        const QString description = QString::fromStdString(fakeList().describe(name.toStdString()));
        // The placeholders are replaced by the fake machine's real roots only after the lines are
        // joined.
        const QString wanted =
            expected.join(QLatin1Char('\n'))
                .replace(QLatin1String("$pts"), QString::fromStdString(m_machine->pts.string()))
                .replace(QLatin1String("$dev"), QString::fromStdString(m_machine->dev.string()));
        QCOMPARE(description, wanted);
    }

    // A port emulator of this machine, as socat is: a program that made a pseudo-terminal
    // and holds it. Its link's description names the pseudo-terminal and the program.
    void emulatorIsNamedByItsProgram() {
        // A real child process named socat that owns a pseudo-terminal, so describe has to find it
        // through the real /proc.
        HolderProcess emulator(HolderProcess::Plan{.ownPseudoTerminal = true, .name = "socat"});
        QVERIFY(fs::is_character_file(emulator.slavePath()));
        fs::create_symlink(emulator.slavePath(), m_machine->dev / "ttyVcontact0");
        // The fourth root, "/proc", is where holders of the pseudo-terminal are looked up, which
        // is why the real PID appears in the text below.
        LinuxPortList list(m_machine->dev.string(), m_machine->sysRoot.string(), "/dev/pts", "/proc");
        QCOMPARE(toQStringList(list.scan()), QStringList{QStringLiteral("ttyVcontact0")});
        QCOMPARE(QString::fromStdString(list.describe("ttyVcontact0")),
                 QStringLiteral("псевдотерминал %1\nдругой конец держит socat (PID %2)")
                     .arg(QString::fromStdString(emulator.slavePath()))
                     .arg(emulator.pid()));
    }

    // The ports found through sysfs are the ones described from it.
    void describedAdaptersAreListed() {
        // With hardware lines only and no tree lines, scan still lists both adapters, and describe
        // gives two lines because there is no maker and no by-id link.
        buildHardware({"usb|$usb/1-1|idVendor=0403|idProduct=6001|product=FT232R USB UART",
                       "tty|ttyUSB0|$usb/1-1/1-1:1.0/ttyUSB0|ftdi_sio",
                       "usb|$usb/1-3|idVendor=2341|idProduct=0043", "tty|ttyACM0|$usb/1-3/1-3:1.0|cdc_acm"});
        LinuxPortList list = fakeList();
        QCOMPARE(toQStringList(list.scan()), (QStringList{"ttyACM0", "ttyUSB0"}));
        QCOMPARE(QString::fromStdString(list.describe("ttyUSB0")),
                 QStringLiteral("FT232R USB UART\nUSB 0403:6001, ftdi_sio"));
    }

    // What a port is known by when its name changes: udev's by-id name where it tells the
    // device apart, the socket's by-path name otherwise.
    void identityOfAPort_data() {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QStringList>("hardware");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        using L = QStringList;

        const L ftdi{"usb|$usb/1-1|idVendor=0403|idProduct=6001|product=FT232R USB UART|serial=A50285BI",
                     "tty|ttyUSB0|$usb/1-1/1-1:1.0/ttyUSB0|ftdi_sio",
                     "byid|usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0|ttyUSB0",
                     "bypath|pci-0000:00:14.0-usb-0:1:1.0-port0|ttyUSB0"};
        // With a serial number, the by-id name is the identity.
        QTest::newRow("adapter with a serial number") << L{} << ftdi << "ttyUSB0"
                                                      << "by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
        // ttyS0 has no links of its own, so its identity is empty even though other ports have
        // links.
        QTest::newRow("another port's links") << L{} << ftdi + L{"tty|ttyS0|pnp0/00:01|serial"} << "ttyS0"
                                              << "";
        // Without a serial number, the by-path name is chosen although a by-id link exists.
        QTest::newRow("adapter without a serial number")
            << L{}
            << L{"usb|$usb/1-4|idVendor=1a86|idProduct=7523|product=USB Serial",
                 "tty|ttyUSB3|$usb/1-4/1-4:1.0/ttyUSB3|ch341", "byid|usb-1a86_USB_Serial-if00-port0|ttyUSB3",
                 "bypath|pci-0000:00:14.0-usb-0:4:1.0-port0|ttyUSB3"}
            << "ttyUSB3"
            << "by-path/pci-0000:00:14.0-usb-0:4:1.0-port0";
        // Without a serial number or a by-path link, the identity is empty and the by-id link is
        // not used.
        QTest::newRow("no serial number and no socket")
            << L{}
            << L{"usb|$usb/1-4|idVendor=1a86|idProduct=7523", "tty|ttyUSB3|$usb/1-4/1-4:1.0/ttyUSB3|ch341",
                 "byid|usb-1a86_USB_Serial-if00-port0|ttyUSB3"}
            << "ttyUSB3"
            << "";
        QTest::newRow("socket only") << L{}
                                     << L{"usb|$usb/1-2|idVendor=2341|idProduct=0043",
                                          "tty|ttyACM0|$usb/1-2/1-2:1.0|cdc_acm",
                                          "bypath|pci-0000:00:14.0-usb-0:2:1.0|ttyACM0"}
                                     << "ttyACM0"
                                     << "by-path/pci-0000:00:14.0-usb-0:2:1.0";
        QTest::newRow("no links") << L{} << L{"tty|ttyS0|pnp0/00:01|serial"} << "ttyS0"
                                  << "";
        // COM1 takes ttyS0's by-path link.
        QTest::newRow("fallback name")
            << L{} << L{"tty|ttyS0|pnp0/00:01|serial", "bypath|pnp-0000:00:01|ttyS0"} << "COM1"
            << "by-path/pnp-0000:00:01";
        // An emulator link's by-id link is taken without any USB serial number.
        QTest::newRow("emulator link with a by-id link")
            << L{"pts 5", "link ttyVident0 $pts/5"} << L{"byid|usb-Sarvik_ident-if00|ttyVident0"}
            << "ttyVident0"
            << "by-id/usb-Sarvik_ident-if00";
        QTest::newRow("emulator link without one") << L{"pts 5", "link ttyV0 $pts/5"} << L{} << "ttyV0"
                                                   << "";
        // An absolute link to the device node counts, and the identity is given relative to the
        // serial folder.
        QTest::newRow("absolute link")
            << L{"dev ttyUSB0", "link serial/by-id/usb-Abs-if00 $dev/ttyUSB0"} << L{} << "ttyUSB0"
            << "by-id/usb-Abs-if00";
        // A relative link that climbs out of the device folder gives no identity.
        QTest::newRow("link out of the device folder")
            << L{"dev ttyUSB0", "link serial/by-id/usb-Out-if00 ../../../ttyUSB0"} << L{} << "ttyUSB0"
            << "";
        // A link into the pts folder gives ttyV0 no identity, even though ttyV0 leads to the same
        // place.
        QTest::newRow("link into a subfolder")
            << L{"pts 5", "link ttyV0 $pts/5", "link serial/by-id/usb-Pts-if00 ../../pts/5"} << L{} << "ttyV0"
            << "";
    }
    void identityOfAPort() {
        QFETCH(QStringList, tree);
        QFETCH(QStringList, hardware);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        build(tree);
        buildHardware(hardware);
        QCOMPARE(QString::fromStdString(fakeList().identity(name.toStdString())), expected);
    }

    // What the watchdog reads once a second: the links, each with the port it leads to.
    void identityLinksAreReadNotFollowed() {
        // Targets ttyUSB9 and ttyUSB4 do not exist, yet their links are reported, because links
        // are read and not followed. The links out of the folder and into pts, and the plain file,
        // are left out.
        build({"pts 5", "link ttyVident1 $pts/5", "link serial/by-id/usb-Abs-if00 $dev/ttyUSB9",
               "link serial/by-id/usb-Out-if00 ../../../ttyUSB7",
               "link serial/by-id/usb-Pts-if00 ../../pts/5", "dev serial/by-id/not-a-link"});
        buildHardware({"byid|usb-Sarvik_ident-if00|ttyVident1", "bypath|pci-0000:00:14.0-usb-0:2:1.0|ttyUSB2",
                       "byid|usb-Gone-if00|ttyUSB4"});
        QStringList links;
        for (const platform::IdentityLink& link : fakeList().identityLinks())
            links << QString::fromStdString(link.identity + ">" + link.name);
        // The result is sorted by identity, so the by-id links come before the by-path one.
        QCOMPARE(links, (QStringList{"by-id/usb-Abs-if00>ttyUSB9", "by-id/usb-Gone-if00>ttyUSB4",
                                     "by-id/usb-Sarvik_ident-if00>ttyVident1",
                                     "by-path/pci-0000:00:14.0-usb-0:2:1.0>ttyUSB2"}));
    }

    void present_data() {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("expected");
        using L = QStringList;
        // A device node that exists is present.
        QTest::newRow("device node") << L{"dev ttyUSB1"} << "ttyUSB1" << true;
        QTest::newRow("gone") << L{"dev ttyUSB1"} << "ttyUSB0" << false;
        QTest::newRow("emulator link") << L{"pts 5", "link ttyV0 $pts/5"} << "ttyV0" << true;
        // The link is still there, but its pseudo-terminal is gone, so the port is not present.
        QTest::newRow("emulator gone, its link left") << L{"link ttyV0 $pts/5"} << "ttyV0" << false;
        // COM3 is checked as ttyS2.
        QTest::newRow("fallback name") << L{"dev ttyS2"} << "COM3" << true;
    }
    void present() {
        QFETCH(QStringList, tree);
        QFETCH(QString, name);
        QFETCH(bool, expected);
        build(tree);
        QCOMPARE(fakeList().present(name.toStdString()), expected);
    }

    void devicePath_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("devRoot");  // empty: the default
        QTest::addColumn<QString>("expected");
        // COM1 to COM9 map to ttyS0 to ttyS8, COM n to ttyS n-1, under the given root.
        QTest::newRow("COM1") << "COM1"
                              << "/dev"
                              << "/dev/ttyS0";
        QTest::newRow("COM9") << "COM9"
                              << "/dev"
                              << "/dev/ttyS8";
        QTest::newRow("COM5 elsewhere") << "COM5"
                                        << "/tmp/machine/dev"
                                        << "/tmp/machine/dev/ttyS4";
        // COM10 and COM0 are outside that range and are joined to the root as plain names.
        QTest::newRow("COM10 is a plain name") << "COM10"
                                               << "/dev"
                                               << "/dev/COM10";
        QTest::newRow("COM0 is a plain name") << "COM0"
                                              << "/dev"
                                              << "/dev/COM0";
        QTest::newRow("listed device") << "ttyUSB0"
                                       << "/dev"
                                       << "/dev/ttyUSB0";
        QTest::newRow("listed link elsewhere") << "ttyV0"
                                               << "/tmp/machine/dev"
                                               << "/tmp/machine/dev/ttyV0";
        // An absolute path is returned unchanged.
        QTest::newRow("absolute path") << "/tmp/x"
                                       << "/dev"
                                       << "/tmp/x";
        // An empty column calls the overload without a root, which uses /dev.
        QTest::newRow("COM2, default root") << "COM2"
                                            << ""
                                            << "/dev/ttyS1";
        QTest::newRow("listed device, default root") << "ttyACM0"
                                                     << ""
                                                     << "/dev/ttyACM0";
        // A port on the network is opened by its name.
        QTest::newRow("port on the network") << "rfc2217://10.0.0.5:2000"
                                             << "/dev"
                                             << "rfc2217://10.0.0.5:2000";
        // An rfc2217 name with no port number is not a network name, so it is joined to the root
        // like any other name.
        QTest::newRow("malformed network name is a plain name") << "rfc2217://host"
                                                                << "/dev"
                                                                << "/dev/rfc2217://host";
    }
    void devicePath() {
        QFETCH(QString, name);
        QFETCH(QString, devRoot);
        QFETCH(QString, expected);
        const std::string path = devRoot.isEmpty()
                                     ? LinuxPortList::devicePath(name.toStdString())
                                     : LinuxPortList::devicePath(name.toStdString(), devRoot.toStdString());
        QCOMPARE(QString::fromStdString(path), expected);
    }
};

// The moc include after this macro compiles the Q_OBJECT test class declared in this .cpp file.
SARVIK_TEST_MAIN(LinuxPortListTest)
#include "linux_port_list_test.moc"
