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
    fs::path m_sys;
    fs::path m_pts;

    LinuxPortList fakeList() const { return LinuxPortList(m_dev.string(), m_sys.string(), m_pts.string()); }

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

private slots:
    void init() {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        const fs::path root(m_root->path().toStdString());
        m_dev = root / "dev";
        m_sys = root / "sys" / "class" / "tty";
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
        LinuxPortList list("/nonexistent/dev", "/nonexistent/sys/class/tty", "/nonexistent/dev/pts");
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

        LinuxPortList list(m_dev.string(), m_sys.string(), "/dev/pts");
        QCOMPARE(toQStringList(list.scan()), QStringList{QStringLiteral("ttyV0")});
        ::close(fd);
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
