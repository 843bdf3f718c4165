#include "platform/linux_port_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/pty_device.h"
#include "support/test_main.h"

using platform::LinuxPortList;
namespace fs = std::filesystem;

namespace {

QStringList toQStringList(const std::vector<std::string>& names) {
    QStringList list;
    for (const std::string& name : names) list << QString::fromStdString(name);
    return list;
}

}  // namespace

// The machine is played by a temporary tree: dev/ for device nodes and links (plain files
// stand in for nodes), sys/ for the kernel's tty class, pts/ for pseudo-terminal slaves.
class LinuxPortListTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    fs::path m_dev;
    fs::path m_sysRoot;
    fs::path m_sys;
    fs::path m_pts;

    LinuxPortList fakeList() const {
        return LinuxPortList(m_dev.string(), m_sysRoot.string(), m_pts.string());
    }

    static void touch(const fs::path& path, const std::string& content = {}) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << content;
    }

    // One line per item of the tree:
    //   "sys NAME [type=N] [nodevice]"  a tty class entry, with a device link unless told
    //   "dev NAME"                      a device node
    //   "pts N"                         a pseudo-terminal slave
    //   "link NAME TARGET"              a link under dev; $dev and $pts stand for those roots
    void build(const QStringList& tree) {
        for (const QString& line : tree) {
            const QStringList words = line.split(QLatin1Char(' '));
            const std::string kind = words.value(0).toStdString();
            const std::string name = words.value(1).toStdString();
            if (kind == "sys") {
                const fs::path entry = m_sys / name;
                fs::create_directories(entry);
                if (!words.contains(QStringLiteral("nodevice"))) {
                    fs::create_directory_symlink("../../devices/platform/serial8250", entry / "device");
                }
                for (const QString& word : words) {
                    if (word.startsWith(QLatin1String("type=")))
                        touch(entry / "type", word.mid(5).toStdString() + "\n");
                }
            } else if (kind == "dev") {
                touch(m_dev / name);
            } else if (kind == "pts") {
                touch(m_pts / name);
            } else if (kind == "link") {
                std::string target = words.value(2).toStdString();
                if (target.rfind("$dev", 0) == 0) target = m_dev.string() + target.substr(4);
                if (target.rfind("$pts", 0) == 0) target = m_pts.string() + target.substr(4);
                fs::create_directories((m_dev / name).parent_path());
                fs::create_symlink(target, m_dev / name);
            } else {
                qFatal("unknown tree item %s", qPrintable(line));
            }
        }
    }

    // The hardware side of the machine, laid out as the kernel does, one item per line with
    // fields split by '|'; "$usb" stands for the first USB bus:
    //   "usb|PATH|FILE=VALUE|..."   a USB device folder devices/PATH with its attribute files
    //   "tty|NAME|PATH|DRIVER"      a tty below the device folder devices/PATH served by
    //                               DRIVER (none when empty), its class entry and its node
    //   "byid|LINK|NAME"            udev's link dev/serial/by-id/LINK to the node NAME
    //   "device|PATH|BUS|DRIVER"    a device folder devices/PATH on the bus BUS, served by
    //                               DRIVER (none when empty)
    void buildHardware(const QStringList& items) {
        const fs::path devices = m_sysRoot / "devices";
        for (const QString& item : items) {
            QStringList fields = item.split(QLatin1Char('|'));
            for (QString& field : fields)
                field.replace(QLatin1String("$usb"), QLatin1String("pci0000:00/0000:00:14.0/usb1"));
            const std::string kind = fields.value(0).toStdString();
            const std::string name = fields.value(1).toStdString();
            if (kind == "usb") {
                fs::create_directories(devices / name);
                for (const QString& file : fields.mid(2)) {
                    const qsizetype eq = file.indexOf(QLatin1Char('='));
                    touch(devices / name / file.left(eq).toStdString(),
                          file.mid(eq + 1).toStdString() + "\n");
                }
            } else if (kind == "tty") {
                const fs::path parent = fields.value(2).toStdString();
                const fs::path ttyDir = devices / parent / "tty" / name;
                fs::create_directories(ttyDir);
                fs::create_directory_symlink("../..", ttyDir / "device");
                fs::create_directory_symlink(fs::path("../../devices") / parent / "tty" / name, m_sys / name);
                const std::string driver = fields.value(3).toStdString();
                if (!driver.empty()) {
                    const fs::path driverDir = m_sysRoot / "bus" / "usb-serial" / "drivers" / driver;
                    fs::create_directories(driverDir);
                    fs::create_directory_symlink(driverDir, devices / parent / "driver");
                }
                touch(m_dev / name);
            } else if (kind == "device") {
                const fs::path folder = devices / fields.value(1).toStdString();
                const fs::path bus = m_sysRoot / "bus" / fields.value(2).toStdString();
                fs::create_directories(folder);
                fs::create_directories(bus / "drivers");
                fs::create_directory_symlink(bus, folder / "subsystem");
                if (!fields.value(3).isEmpty()) {
                    const fs::path driverDir = bus / "drivers" / fields.value(3).toStdString();
                    fs::create_directories(driverDir);
                    fs::create_directory_symlink(driverDir, folder / "driver");
                }
            } else if (kind == "byid") {
                fs::create_directories(m_dev / "serial" / "by-id");
                fs::create_symlink(fs::path("../..") / fields.value(2).toStdString(),
                                   m_dev / "serial" / "by-id" / name);
            } else {
                qFatal("unknown hardware item %s", qPrintable(item));
            }
        }
    }

private slots:
    void init() {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        const fs::path root(m_root->path().toStdString());
        m_dev = root / "dev";
        m_sysRoot = root / "sys";
        m_sys = m_sysRoot / "class" / "tty";
        m_pts = root / "dev" / "pts";
        fs::create_directories(m_dev);
        fs::create_directories(m_sys);
        fs::create_directories(m_pts);
    }
    void cleanup() { m_root.reset(); }

    void scanListsThePorts_data() {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QStringList>("expected");
        using L = QStringList;

        QTest::newRow("nothing") << L{} << L{};
        QTest::newRow("USB adapter and modem")
            << L{"sys ttyUSB0", "dev ttyUSB0", "sys ttyACM0", "dev ttyACM0"} << L{"ttyACM0", "ttyUSB0"};
        QTest::newRow("ttys without hardware")
            << L{"sys tty0 nodevice", "dev tty0", "sys tty63 nodevice",   "dev tty63",
                 "sys ptmx nodevice", "dev ptmx", "sys console nodevice", "dev console"}
            << L{};
        QTest::newRow("no device node") << L{"sys ttyUSB3"} << L{};
        QTest::newRow("on-board UARTs by probed type")
            << L{"sys ttyS0 type=4", "dev ttyS0", "sys ttyS1 type=0",  "dev ttyS1",
                 "sys ttyS2 type=0", "dev ttyS2", "sys ttyS3 type=16", "dev ttyS3"}
            << L{"ttyS0", "ttyS3"};
        QTest::newRow("on-board UART of unknown type")
            << L{"sys ttyS0", "dev ttyS0", "sys ttyS1 type=none", "dev ttyS1"} << L{};
        QTest::newRow("other UART families need no type")
            << L{"sys ttyAMA0", "dev ttyAMA0", "sys ttySAC0", "dev ttySAC0"} << L{"ttyAMA0", "ttySAC0"};
        QTest::newRow("natural order")
            << L{"sys ttyS10 type=4", "dev ttyS10",  "sys ttyS2 type=4", "dev ttyS2",
                 "sys ttyS1 type=4",  "dev ttyS1",   "sys ttyUSB10",     "dev ttyUSB10",
                 "sys ttyUSB9",       "dev ttyUSB9", "sys ttyACM1",      "dev ttyACM1"}
            << L{"ttyACM1", "ttyS1", "ttyS2", "ttyS10", "ttyUSB9", "ttyUSB10"};
        QTest::newRow("emulator link") << L{"pts 5", "link ttyV0 $pts/5"} << L{"ttyV0"};
        QTest::newRow("relative emulator link") << L{"pts 3", "link ttyV1 pts/3"} << L{"ttyV1"};
        QTest::newRow("links and devices in one order")
            << L{"sys ttyUSB0",       "dev ttyUSB0",      "pts 1",    "pts 2", "link ttyV10 $pts/2",
                 "link ttyV2 $pts/1", "sys ttyS0 type=4", "dev ttyS0"}
            << L{"ttyS0", "ttyUSB0", "ttyV2", "ttyV10"};
        QTest::newRow("a link before a device")
            << L{"sys ttyUSB0", "dev ttyUSB0", "pts 1", "link ttyEmu0 $pts/1"} << L{"ttyEmu0", "ttyUSB0"};
        QTest::newRow("dangling link") << L{"link ttyV0 $pts/9"} << L{};
        QTest::newRow("links to other devices") << L{"sys ttyUSB0", "dev ttyUSB0", "link modem $dev/ttyUSB0",
                                                     "dev null", "link nothing $dev/null"}
                                                << L{"ttyUSB0"};
        QTest::newRow("link to the multiplexer") << L{"pts ptmx", "link ptmx $pts/ptmx"} << L{};
        QTest::newRow("link to the pts directory") << L{"pts 1", "link ptsdir $pts"} << L{};
        QTest::newRow("several links to one pseudo-terminal")
            << L{"pts 4", "link ttyV0 $pts/4", "link ttyV1 ttyV0", "link ttyV5 $pts/4"} << L{"ttyV0"};
        QTest::newRow("link in a subdirectory") << L{"pts 4", "link serial/by-id/usb-Emulated $pts/4"} << L{};
    }
    void scanListsThePorts() {
        QFETCH(QStringList, tree);
        QFETCH(QStringList, expected);
        build(tree);
        LinuxPortList list = fakeList();
        const std::vector<std::string> names = list.scan();
        QCOMPARE(toQStringList(names), expected);
        for (const std::string& name : names) {
            QVERIFY2(fs::exists(list.resolve(name)), name.c_str());
        }
    }

    void missingRootsGiveAnEmptyList() {
        LinuxPortList list("/nonexistent/dev", "/nonexistent/sys", "/nonexistent/dev/pts");
        QCOMPARE(toQStringList(list.scan()), QStringList());
    }

    // /dev/stdin, /dev/stdout and /dev/stderr lead through /proc to the pseudo-terminal the
    // program runs in; that one is no port, an emulator's pseudo-terminal is.
    void linkThroughProcIsNoPort() {
        testing_support::PtyDevice ownTerminal;
        testing_support::PtyDevice emulated;
        const int fd = ::open(ownTerminal.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        const fs::path stdinLink = m_dev / "stdin";
        fs::create_symlink("/proc/self/fd/" + std::to_string(fd), stdinLink);
        QCOMPARE(fs::canonical(stdinLink).string(), ownTerminal.slavePath());
        emulated.linkAs((m_dev / "ttyV0").string());

        LinuxPortList list(m_dev.string(), m_sysRoot.string(), "/dev/pts");
        QCOMPARE(toQStringList(list.scan()), QStringList{QStringLiteral("ttyV0")});
        ::close(fd);
    }

    void describeTellsWhatAPortIs_data() {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QStringList>("hardware");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("expected");  // lines; $dev and $pts stand for those roots
        using L = QStringList;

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
        QTest::newRow("second port of a two-port adapter")
            << L{} << dual << "ttyUSB2"
            << L{"Dual RS232-HS", "FTDI", "USB 0403:6010, ftdi_sio", "usb-FTDI_Dual_RS232-HS-if01-port0"};

        QTest::newRow("ACM board without a maker string")
            << L{}
            << L{"usb|$usb/1-3|idVendor=2341|idProduct=0043|product=Arduino Uno",
                 "tty|ttyACM0|$usb/1-3/1-3:1.0|cdc_acm"}
            << "ttyACM0" << L{"Arduino Uno", "USB 2341:0043, cdc_acm"};
        QTest::newRow("adapter without strings")
            << L{}
            << L{"usb|$usb/1-4|idVendor=1a86|idProduct=7523", "tty|ttyUSB3|$usb/1-4/1-4:1.0/ttyUSB3|ch341"}
            << "ttyUSB3" << L{"USB 1a86:7523, ch341"};
        QTest::newRow("strings with stray blanks and control characters")
            << L{}
            << L{"usb|$usb/1-5|idVendor=10c4|idProduct=ea60|manufacturer=  Silicon Labs\r|"
                 "product=CP2102 USB to UART\x01 Bridge  \nsecond line",
                 "tty|ttyUSB4|$usb/1-5/1-5:1.0/ttyUSB4|cp210x"}
            << "ttyUSB4" << L{"CP2102 USB to UART Bridge", "Silicon Labs", "USB 10c4:ea60, cp210x"};
        QTest::newRow("blank strings")
            << L{}
            << L{"usb|$usb/1-6|idVendor=0403|idProduct=6015|manufacturer= |product=",
                 "tty|ttyUSB5|$usb/1-6/1-6:1.0/ttyUSB5|"}
            << "ttyUSB5" << L{"USB 0403:6015"};
        QTest::newRow("on-board UART") << L{} << L{"tty|ttyS0|pnp0/00:01|serial"} << "ttyS0" << L{"serial"};
        QTest::newRow("on-board UART below the serial core's devices")
            << L{}
            << L{"device|pnp0/00:01|pnp|serial", "device|pnp0/00:01/00:01:0|serial-base|ctrl",
                 "device|pnp0/00:01/00:01:0/00:01:0.0|serial-base|port",
                 "tty|ttyS1|pnp0/00:01/00:01:0/00:01:0.0|"}
            << "ttyS1" << L{"serial"};
        QTest::newRow("fallback name of an on-board UART")
            << L{} << L{"tty|ttyS0|pnp0/00:01|serial"} << "COM1" << L{"$dev/ttyS0", "serial"};
        QTest::newRow("fallback name without a device") << L{} << L{} << "COM3" << L{"$dev/ttyS2"};
        QTest::newRow("emulator link") << L{"pts 5", "link ttyV0 $pts/5"} << L{} << "ttyV0" << L{"$pts/5"};
        QTest::newRow("unknown port") << L{} << ftdi << "ttyUSB9" << L{};
        QTest::newRow("device outside the device tree")
            << L{"sys ttyAMA0", "dev ttyAMA0"} << L{} << "ttyAMA0" << L{};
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
        const QString wanted = expected.join(QLatin1Char('\n'))
                                   .replace(QLatin1String("$pts"), QString::fromStdString(m_pts.string()))
                                   .replace(QLatin1String("$dev"), QString::fromStdString(m_dev.string()));
        QCOMPARE(description, wanted);
    }

    // The ports found through sysfs are the ones described from it.
    void describedAdaptersAreListed() {
        buildHardware({"usb|$usb/1-1|idVendor=0403|idProduct=6001|product=FT232R USB UART",
                       "tty|ttyUSB0|$usb/1-1/1-1:1.0/ttyUSB0|ftdi_sio",
                       "usb|$usb/1-3|idVendor=2341|idProduct=0043", "tty|ttyACM0|$usb/1-3/1-3:1.0|cdc_acm"});
        LinuxPortList list = fakeList();
        QCOMPARE(toQStringList(list.scan()), (QStringList{"ttyACM0", "ttyUSB0"}));
        QCOMPARE(QString::fromStdString(list.describe("ttyUSB0")),
                 QStringLiteral("FT232R USB UART\nUSB 0403:6001, ftdi_sio"));
    }

    void devicePath_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("devRoot");  // empty: the default
        QTest::addColumn<QString>("expected");
        QTest::newRow("COM1") << "COM1"
                              << "/dev"
                              << "/dev/ttyS0";
        QTest::newRow("COM9") << "COM9"
                              << "/dev"
                              << "/dev/ttyS8";
        QTest::newRow("COM5 elsewhere") << "COM5"
                                        << "/tmp/machine/dev"
                                        << "/tmp/machine/dev/ttyS4";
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
        QTest::newRow("absolute path") << "/tmp/x"
                                       << "/dev"
                                       << "/tmp/x";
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

SARVIK_TEST_MAIN(LinuxPortListTest)
#include "linux_port_list_test.moc"
