/*
 * Exercises the termios-backed serial port against real pseudo-terminals, and against a scripted
 * driver (RecordingTermios) that records each request and can drop or force bits when the line is
 * read back. The tests cover refusing a device that is already held (by another port, by flock, by
 * other processes, or by lock files in a per-test directory) and turning LineSettings into termios
 * attributes. They also cover nonstandard rates read back from the device side, reporting settings
 * the driver did not keep, control and modem lines, and raw transfer both ways. Every port is
 * built through makePort so its lock files land in m_lockDir, which init() recreates before each
 * test. Helpers spoil the attributes before the port sees them, so each passing check shows the
 * port itself cleared an inherited flag.
 */
#include "platform/termios_serial_port.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "platform/line_speed.h"
#include "support/holder_process.h"
#include "support/line_controls.h"
#include "support/pty_device.h"
#include "support/recording_termios.h"
#include "support/test_main.h"

using platform::LineSettings;
using platform::TermiosSerialPort;
using testing_support::HolderProcess;
using testing_support::PtyDevice;
using testing_support::RecordingTermios;

namespace {

// The fields are, in order: rate, data bits, parity item (0 none, 1 odd, 2 even, 3 mark, 4 space,
// as the driver rows below show) and stop-bits item (0 one, 1 one and a half, 2 two). So this is
// 115200 baud, 8 data bits, no parity, one stop bit.
constexpr LineSettings k115200_8N1{115200, 8, 0, 0};

// Comparisons go through QByteArray so that a failing QCOMPARE can print both sides.
QByteArray bytes(const std::string& s) {
    return QByteArray::fromStdString(s);
}

// Yields the 256 values 0 through 255 in order, including NUL, CR, LF, DC1 and DC3. Any
// translation, stripping or flow-control swallowing by the line therefore shows up as a mismatch.
std::string everyByteValue() {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    return all;
}

// The i / 256 term shifts the pattern for each 256-byte run, so a dropped or repeated run is
// caught: byte 1 is 7, byte 256 is (1792 + 1) & 0xFF = 1, byte 257 is (1799 + 1) & 0xFF = 8.
std::string block(std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return data;
}

// Small writes all fit into the driver at once.
void writeToPort(TermiosSerialPort& port, const std::string& data) {
    // The returned count must equal the full size: an empty optional (failure) or a short write
    // both fail here.
    QCOMPARE(port.write(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()),
             std::optional<std::size_t>(data.size()));
}

// Reads through the port until `expected` bytes came, waiting on the descriptor in between.
std::string readFromPort(TermiosSerialPort& port, std::size_t expected, int timeoutMs = 3000) {
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole read rather than each wait, so many short waits cannot add up
    // past timeoutMs.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string got;
    while (got.size() < expected) {
        std::uint8_t chunk[512];
        // Asks for no more than is still missing, so bytes beyond `expected` stay queued for a
        // later read.
        const std::size_t n = port.read(chunk, std::min(sizeof chunk, expected - got.size()));
        got.append(reinterpret_cast<const char*>(chunk), n);
        // A read that returned data loops straight back without waiting, since more may already be
        // queued.
        if (n > 0) continue;
        // Rounding up keeps a fraction of a millisecond from ending the wait early: 0.4 ms left
        // becomes 1, not 0.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        // The poll result is ignored; the next read tells whether anything arrived.
        pollfd p{port.fd(), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(left));
    }
    // On timeout this returns fewer bytes than expected, and the caller's content comparison
    // reports the shortfall.
    return got;
}

// qFatal ends the whole run rather than one test, because every later check would read
// uninitialised attributes.
termios attributesOf(int fd) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) qFatal("tcgetattr failed");
    return t;
}

// Everything a line may have been left with by an earlier user that the terminal must undo.
void spoil(termios& t) {
    // Input CR/LF translation, software flow control, 7-bit stripping and parity checking, each of
    // which a raw port must clear.
    t.c_iflag |= ICRNL | INLCR | IXON | IXOFF | IXANY | ISTRIP | INPCK;
    t.c_oflag |= OPOST | ONLCR;
    t.c_lflag |= ICANON | ECHO | ECHOE | ISIG | IEXTEN;
    // Seven data bits, odd parity, two stop bits and hardware flow control. CLOCAL and CREAD are
    // left as they were, so lineFaults shows whether the port sets them.
    t.c_cflag = (t.c_cflag & ~CSIZE) | CS7 | PARENB | PARODD | CSTOPB | CRTSCTS;
    // VMIN 1 with VTIME 5 makes read block for a byte; the port is expected to set both to zero.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 5;
    // 4800 differs from every rate the tests ask for, so a port that never sets the speed is
    // caught. In speedWithoutAConstant it is also the speed toTermios is expected to leave in
    // place.
    cfsetispeed(&t, B4800);
    cfsetospeed(&t, B4800);
}

// Applies spoil to a live descriptor. Called after open, it makes configure undo these flags on
// the device itself, not only in a struct.
void spoilLine(int fd) {
    termios t = attributesOf(fd);
    spoil(t);
    if (::tcsetattr(fd, TCSANOW, &t) != 0) qFatal("tcsetattr failed");
}

// What is wrong with the attributes for a raw line at the given speed and stop bits; the
// character size is left to the caller, since a pseudo-terminal pins it to 8 bits.
QStringList lineFaults(const termios& t, speed_t speed, bool twoStopBits) {
    // Collects the name of every wrong item instead of stopping at the first, so one failing
    // QCOMPARE against an empty list shows them all.
    QStringList faults;
    const auto expect = [&faults](bool ok, const char* what) {
        if (!ok) faults << QString::fromLatin1(what);
    };
    expect(cfgetispeed(&t) == speed, "input speed");
    expect(cfgetospeed(&t) == speed, "output speed");
    // Both the one-and-a-half and the two stop-bit items expect CSTOPB, since termios has only
    // that one flag for more than one stop bit.
    expect(((t.c_cflag & CSTOPB) != 0) == twoStopBits, "CSTOPB");
    expect((t.c_cflag & PARENB) == 0, "PARENB");
    expect((t.c_cflag & CRTSCTS) == 0, "CRTSCTS");
    // CLOCAL (ignore modem control) and CREAD (enable the receiver) must be set, not cleared.
    expect((t.c_cflag & CLOCAL) != 0, "CLOCAL");
    expect((t.c_cflag & CREAD) != 0, "CREAD");
    expect((t.c_iflag & IXON) == 0, "IXON");
    expect((t.c_iflag & IXOFF) == 0, "IXOFF");
    expect((t.c_iflag & IXANY) == 0, "IXANY");
    // IGNCR is checked too, though spoil never sets it.
    expect((t.c_iflag & (ICRNL | INLCR | IGNCR)) == 0, "CR/LF translation on input");
    expect((t.c_iflag & ISTRIP) == 0, "ISTRIP");
    expect((t.c_oflag & OPOST) == 0, "OPOST");
    expect((t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == 0, "line discipline processing");
    // Both zero means read returns at once with whatever is queued, possibly nothing.
    expect(t.c_cc[VMIN] == 0, "VMIN");
    expect(t.c_cc[VTIME] == 0, "VTIME");
    return faults;
}

}  // namespace

// Each private slot is one test; a slot ending in _data supplies the rows its namesake runs once
// per row, and QTest calls init() before every test.
class TermiosSerialPortTest : public QObject {
    Q_OBJECT

    // The lock files of the ports go here, not into the system's lock directory; each test
    // starts with an empty one.
    std::unique_ptr<QTemporaryDir> m_lockDir;

    // The busy checks get the proc root and, as the only lock directory, the per-test m_lockDir.
    TermiosSerialPort makePort() const {
        return TermiosSerialPort(platform::BusyChecks{"/proc", {m_lockDir->path().toStdString()}});
    }
    // A port whose requests of the open line go to a driver the test plays.
    TermiosSerialPort makePort(std::shared_ptr<RecordingTermios> driver) const {
        // The test keeps its own share of the driver, so it can script it before the open and read
        // its requests afterwards.
        return TermiosSerialPort(platform::BusyChecks{"/proc", {m_lockDir->path().toStdString()}},
                                 std::move(driver));
    }

private slots:
    // Replacing the pointer deletes the previous directory with its contents, so lock files left
    // by one test never reach the next.
    void init() { m_lockDir = std::make_unique<QTemporaryDir>(); }

    // ---- Opening

    void aHeldDeviceDoesNotOpenAgain_data() {
        // The holder is either a port of this class ("terminal") or a raw descriptor with an flock
        // ("other program"); either side may name the device through a symlink.
        QTest::addColumn<bool>("holderIsTerminal");
        QTest::addColumn<bool>("holderViaLink");
        QTest::addColumn<bool>("secondViaLink");
        QTest::newRow("terminal, same path") << true << false << false;
        QTest::newRow("terminal, then through a link") << true << false << true;
        QTest::newRow("terminal through a link, then the path") << true << true << false;
        QTest::newRow("other program, same path") << false << false << false;
        QTest::newRow("other program, then through a link") << false << false << true;
    }
    // A second open is refused whether it uses the same path or a symlink to the same device,
    // which shows the busy check follows the name to the device. Once the holder lets go, the same
    // port opens.
    void aHeldDeviceDoesNotOpenAgain() {
        QFETCH(bool, holderIsTerminal);
        QFETCH(bool, holderViaLink);
        QFETCH(bool, secondViaLink);
        PtyDevice device;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::string link = dir.filePath(QStringLiteral("ttyV0")).toStdString();
        device.linkAs(link);
        const std::string holderPath = holderViaLink ? link : device.slavePath();
        const std::string secondPath = secondViaLink ? link : device.slavePath();

        TermiosSerialPort holder = makePort();
        int otherProgram = -1;
        if (holderIsTerminal) {
            QVERIFY(holder.open(holderPath));
        } else {
            // O_NOCTTY keeps the test from gaining a controlling terminal, and O_NONBLOCK keeps
            // the open from waiting.
            otherProgram = ::open(holderPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            QVERIFY(otherProgram >= 0);
            QCOMPARE(::flock(otherProgram, LOCK_EX | LOCK_NB), 0);
        }

        TermiosSerialPort second = makePort();
        // Both the return value and isOpen must show the refusal.
        QVERIFY(!second.open(secondPath));
        QVERIFY(!second.isOpen());

        if (holderIsTerminal) {
            holder.close();
            QVERIFY(!holder.isOpen());
        } else {
            ::close(otherProgram);
        }
        // The port that was refused earlier is reused here, so a refusal must leave it able to
        // open later.
        QVERIFY(second.open(secondPath));
        QVERIFY(second.isOpen());
    }

    // Anyone may put something under a lock's name in the lock folder. A pipe there once
    // held Connect for ever; now the port opens, and what is in the way is told, not removed.
    void aForeignFileUnderTheLocksNameDoesNotStopTheOpen() {
        PtyDevice device;
        // Takes the name after the last slash, since lock files are named LCK.. followed by the
        // device's file name.
        const std::string name = device.slavePath().substr(device.slavePath().rfind('/') + 1);
        const std::string fifo = m_lockDir->filePath(QString::fromStdString("LCK.." + name)).toStdString();
        // A FIFO would block a plain open for reading until a writer came. The port must neither
        // block on it nor treat it as a holder.
        QCOMPARE(::mkfifo(fifo.c_str(), 0666), 0);
        TermiosSerialPort port = makePort();
        QVERIFY(port.open(device.slavePath()));
        // The FIFO is reported as exactly one foreign lock, with its full path.
        QCOMPARE(port.foreignLocks().size(), size_t(1));
        QCOMPARE(port.foreignLocks().front().file, fifo);
        port.close();
        // lstat checks the entry itself. Closing must leave the foreign FIFO in place, where
        // removing it would also delete something the port did not create.
        struct stat st {};
        QCOMPARE(::lstat(fifo.c_str(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
    }

    void openingAgainReleasesThePreviousDevice_data() {
        QTest::addColumn<bool>("nextExists");
        QTest::newRow("another device") << true;
        QTest::newRow("a missing device") << false;
    }
    // Opening again must release the first device even when the new open fails. A second port
    // opening `first` proves the release.
    void openingAgainReleasesThePreviousDevice() {
        QFETCH(bool, nextExists);
        PtyDevice first;
        PtyDevice next;
        TermiosSerialPort port = makePort();
        QVERIFY(port.open(first.slavePath()));
        // The open result must match whether the next device exists: true for another pty, false
        // for the missing path.
        QCOMPARE(port.open(nextExists ? next.slavePath() : "/nonexistent/ttyUSB9"), nextExists);
        QCOMPARE(port.isOpen(), nextExists);
        TermiosSerialPort other = makePort();
        QVERIFY(other.open(first.slavePath()));
    }

    // The exclusive flag belongs to the tty: left set while a port emulator keeps the slave
    // open, it would refuse an unprivileged terminal its own reopen.
    void exclusiveFlagLastsOnlyWhileOpen() {
#ifdef TIOCGEXCL
        // The emulator opens the slave before the port, so the flag can still be read through a
        // descriptor that outlives the port's close.
        PtyDevice device;
        const int emulator = ::open(device.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(emulator >= 0);
        TermiosSerialPort port = makePort();
        QVERIFY(port.open(device.slavePath()));
        int exclusive = 0;
        // TIOCGEXCL stores the tty's exclusive state as 0 or 1 in the int.
        QCOMPARE(::ioctl(port.fd(), TIOCGEXCL, &exclusive), 0);
        QCOMPARE(exclusive, 1);
        port.close();
        // Read through the emulator's descriptor, since the port's own is closed by now.
        QCOMPARE(::ioctl(emulator, TIOCGEXCL, &exclusive), 0);
        QCOMPARE(exclusive, 0);
        ::close(emulator);
#else
        QSKIP("this kernel cannot report the exclusive flag");
#endif
    }

    // ---- Other programs

    // A device that another program holds does not open, and the refusal names who holds
    // it; the program that emulates the device (it holds the master side of the
    // pseudo-terminal) is no other user, though it keeps the slave open too.
    void otherProgramsHoldingTheDevice_data() {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<bool>("opens");
        QTest::newRow("a reader") << "reader" << false;
        QTest::newRow("the emulator") << "emulator" << true;
        QTest::newRow("the emulator and a reader") << "emulator and reader" << false;
        QTest::newRow("the emulator of another pseudo-terminal") << "other emulator" << false;
    }
    // "emulator" rows put the device on a holder process that owns its own pseudo-terminal. A row
    // ending in "reader" adds a process holding the path open. "other emulator" adds a reader that
    // owns a pty of its own, which does not excuse it from holding this one.
    void otherProgramsHoldingTheDevice() {
        QFETCH(QString, scene);
        QFETCH(bool, opens);
        PtyDevice plainDevice;
        std::unique_ptr<HolderProcess> emulator;
        std::string path = plainDevice.slavePath();
        // Matches "emulator" and "emulator and reader", not "other emulator", whose path stays the
        // plain pty.
        if (scene.startsWith(QLatin1String("emulator"))) {
            emulator = std::make_unique<HolderProcess>(
                HolderProcess::Plan{.ownPseudoTerminal = true, .name = "socat"});
            path = emulator->slavePath();
        }
        std::unique_ptr<HolderProcess> reader;
        // Matches "reader" and "emulator and reader".
        if (scene.endsWith(QLatin1String("reader")))
            reader = std::make_unique<HolderProcess>(HolderProcess::Plan{.open = path, .name = "cat"});
        if (scene == QLatin1String("other emulator")) {
            reader = std::make_unique<HolderProcess>(
                HolderProcess::Plan{.open = path, .ownPseudoTerminal = true, .name = "cat"});
        }

        TermiosSerialPort port = makePort();
        QCOMPARE(port.open(path), opens);
        QCOMPARE(port.isOpen(), opens);
        // The error is read on both branches: a successful open must carry systemError 0.
        const platform::OpenError error = port.lastOpenError();
        if (opens) {
            QCOMPARE(error.systemError, 0);
            // The device opens and takes settings even though the emulator keeps its slave open.
            QVERIFY(port.configure(k115200_8N1));
            return;
        }
        QCOMPARE(error.device, path);
        QCOMPARE(error.systemError, EBUSY);
        // Every refused row sets `reader`, and only it is named; the emulator is never listed as a
        // holder.
        QCOMPARE(error.holders, (std::vector<platform::PortHolder>{{reader->pid(), "cat"}}));
        // A refusal on process grounds names no lock file and leaves none behind in the lock
        // directory.
        QVERIFY(error.lockFile.empty());
        QVERIFY(QDir(m_lockDir->path()).isEmpty());
        // Once the other program has let go, the device opens.
        reader->end();
        QVERIFY(port.open(path));
        QCOMPARE(port.lastOpenError().systemError, 0);
    }

    // The lock files of other serial terminals: a live one refuses, one whose program is
    // gone does not. While the device is open its lock files name us, under the name it
    // was opened by and under the device's own; closing removes them.
    void lockFiles_data() {
        QTest::addColumn<QString>("existing");  // "live", "gone" or "none"
        QTest::addColumn<bool>("viaLink");
        QTest::newRow("none") << "none" << false;
        QTest::newRow("none, through a link") << "none" << true;
        QTest::newRow("a live terminal's lock") << "live" << false;
        QTest::newRow("a live terminal's lock on the link's name") << "live" << true;
        QTest::newRow("a stale lock") << "gone" << false;
    }
    // The existing lock sits under the name the device is opened by: the link's name via the link,
    // the pty's own name otherwise.
    void lockFiles() {
        QFETCH(QString, existing);
        QFETCH(bool, viaLink);
        PtyDevice device;
        QTemporaryDir dir;
        const std::string link = dir.filePath(QStringLiteral("ttyV0")).toStdString();
        device.linkAs(link);
        const std::string path = viaLink ? link : device.slavePath();
        const QString slaveLock =
            QStringLiteral("LCK..") + QFileInfo(QString::fromStdString(device.slavePath())).fileName();
        // The link's lock is named from the link's file name, ttyV0, not from the device it points
        // to.
        const QString ownName = viaLink ? QStringLiteral("LCK..ttyV0") : slaveLock;
        // A live process whose pid goes into the "live" lock. It exists in every row, but only
        // that row refers to it.
        HolderProcess minicom({.name = "minicom"});
        const QString lockPath = QDir(m_lockDir->path()).filePath(ownName);
        if (existing != QLatin1String("none")) {
            // vanishedPid supplies the pid for the stale lock, which is expected not to stop the
            // open.
            const int pid = existing == QLatin1String("live") ? minicom.pid() : HolderProcess::vanishedPid();
            QFile lock(lockPath);
            QVERIFY(lock.open(QIODevice::WriteOnly));
            // The contents come from platform::lockFileContents, so the test follows whatever
            // format the port itself writes.
            lock.write(QByteArray::fromStdString(platform::lockFileContents(pid)));
        }

        TermiosSerialPort port = makePort();
        // Only a live lock refuses; a stale lock or none lets the open through.
        const bool opens = existing != QLatin1String("live");
        QCOMPARE(port.open(path), opens);
        if (!opens) {
            // The refusal names the lock file's path and its holder, with the pid and name taken
            // from the live process.
            const platform::OpenError error = port.lastOpenError();
            QCOMPARE(error.systemError, EBUSY);
            QCOMPARE(QString::fromStdString(error.lockFile), lockPath);
            QCOMPARE(error.holders, (std::vector<platform::PortHolder>{{minicom.pid(), "minicom"}}));
            return;
        }
        // After opening there is the device's own lock, plus the link's lock when opened through
        // the link. Sorting matches the name order of entryList.
        QStringList expected{slaveLock};
        if (viaLink) expected << QStringLiteral("LCK..ttyV0");
        expected.sort();
        QCOMPARE(QDir(m_lockDir->path()).entryList(QDir::Files, QDir::Name), expected);
        for (const QString& name : expected) {
            QFile lock(QDir(m_lockDir->path()).filePath(name));
            QVERIFY(lock.open(QIODevice::ReadOnly));
            // Each lock names this test process, so a stale lock under the same name has been
            // replaced.
            QCOMPARE(lock.readAll(), QByteArray::fromStdString(platform::lockFileContents(::getpid())));
        }
        port.close();
        // Closing removes every lock the open wrote, both names included.
        QVERIFY(QDir(m_lockDir->path()).isEmpty());
    }

    // A missing device fails with ENOENT and the standard text for it; no process holds it, so no
    // holders are reported.
    void missingDeviceSaysSo() {
        TermiosSerialPort port = makePort();
        QVERIFY(!port.open("/nonexistent/ttyUSB9"));
        const platform::OpenError error = port.lastOpenError();
        QCOMPARE(error.device, std::string("/nonexistent/ttyUSB9"));
        QCOMPARE(error.systemError, ENOENT);
        QCOMPARE(error.systemText, std::string(std::strerror(ENOENT)));
        QVERIFY(error.holders.empty());
        // A failed open leaves no lock file behind.
        QVERIFY(QDir(m_lockDir->path()).isEmpty());
    }

    // A device this user may not use: the refusal tells who owns it, its group and its mode,
    // which is what the advice is made from. Root may use any device, so as root the open is
    // tried by a child that has given that up; another user cannot give the device away, so
    // it only takes its own rights off.
    void permissionRefusedTellsOwnerGroupAndMode_data() {
        QTest::addColumn<QString>("group");
        QTest::addColumn<uint>("mode");
        QTest::newRow("the serial ports' group may use it") << "dialout" << 0660u;
        QTest::newRow("only root may use it") << "root" << 0600u;
    }
    // The expected report is built from stat after the changes, so the port must report the
    // device's actual owner, group and mode.
    void permissionRefusedTellsOwnerGroupAndMode() {
        QFETCH(QString, group);
        QFETCH(uint, mode);
        PtyDevice device;
        const std::string path = device.slavePath();
        const bool root = ::geteuid() == 0;
        if (root) {
            const struct group* wanted = ::getgrnam(group.toUtf8().constData());
            // When the named group does not exist here, a fixed group id is used instead: 0 for
            // "root", another for the rest.
            QVERIFY(::chown(path.c_str(), 0, wanted ? wanted->gr_gid : (group == "root" ? 0 : 20)) == 0);
            QVERIFY(::chmod(path.c_str(), mode) == 0);
        } else {
            // Masking with 0077 clears the owner's bits so this user, who owns the pty, loses
            // access: 0660 becomes 0060 and 0600 becomes 0.
            QVERIFY(::chmod(path.c_str(), mode & 0077) == 0);
        }
        struct stat st {};
        QVERIFY(::stat(path.c_str(), &st) == 0);
        const struct group* owningGroup = ::getgrgid(st.st_gid);
        const passwd* owner = ::getpwuid(st.st_uid);
        QVERIFY(owningGroup && owner);
        // The mode is the full st_mode, type bits included: a character device with 0660 gives
        // 020660 octal, 8624 decimal, so the port must report st_mode unmasked.
        const std::string expected = std::to_string(EACCES) + " " + owner->pw_name + " " +
                                     owningGroup->gr_name + " " + std::to_string(st.st_mode);

        // The child cannot use QTest checks, so it writes one line of text into the pipe, and the
        // parent compares it.
        int report[2];
        QVERIFY(::pipe(report) == 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(report[0]);
            // The order matters: groups and gid can only be changed while the process still has
            // root, so setuid comes last. Any failure exits with nothing written, which fails the
            // comparison.
            if (root && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(1);
            // Built without lock directories, so only the device's permissions can refuse it.
            TermiosSerialPort port(platform::BusyChecks{"/proc", {}});
            const bool opened = port.open(path);
            const platform::OpenError error = port.lastOpenError();
            const std::string text = (opened ? "opened" : std::to_string(error.systemError)) + " " +
                                     error.deviceOwner + " " + error.deviceGroup + " " +
                                     std::to_string(error.deviceMode);
            // If the open succeeded, "opened" replaces the error number, so a permission bit left
            // open fails the comparison.
            if (::write(report[1], text.data(), text.size()) < 0) ::_exit(1);
            ::_exit(0);
        }
        ::close(report[1]);
        // The parent closed its own write end before this, so read reaches end of file once the
        // child exits.
        std::string text;
        char chunk[256];
        for (ssize_t n; (n = ::read(report[0], chunk, sizeof chunk)) > 0;)
            text.append(chunk, static_cast<size_t>(n));
        ::close(report[0]);
        // waitpid reaps the child; its status is not checked, since the text carries the result.
        int status = 0;
        ::waitpid(child, &status, 0);
        QCOMPARE(QString::fromStdString(text), QString::fromStdString(expected));
    }

    // ---- Line settings

    void lineSettings_data() {
        // 1.5 and 2 stop bits both expect twoStopBits, and byteSize maps to the CSx flag in
        // sizeFlag.
        QTest::addColumn<uint>("baudRate");
        QTest::addColumn<int>("byteSize");
        QTest::addColumn<int>("stopBits");
        QTest::addColumn<uint>("speed");
        QTest::addColumn<uint>("sizeFlag");
        QTest::addColumn<bool>("twoStopBits");
        QTest::newRow("1200 8 data, 1 stop") << 1200u << 8 << 0 << uint(B1200) << uint(CS8) << false;
        QTest::newRow("1800 8 data, 1 stop") << 1800u << 8 << 0 << uint(B1800) << uint(CS8) << false;
        QTest::newRow("2400 7 data, 1.5 stop") << 2400u << 7 << 1 << uint(B2400) << uint(CS7) << true;
        QTest::newRow("4800 6 data, 2 stop") << 4800u << 6 << 2 << uint(B4800) << uint(CS6) << true;
        QTest::newRow("9600 5 data, 1.5 stop") << 9600u << 5 << 1 << uint(B9600) << uint(CS5) << true;
        QTest::newRow("19200 5 data, 1 stop") << 19200u << 5 << 0 << uint(B19200) << uint(CS5) << false;
        QTest::newRow("38400 6 data, 1 stop") << 38400u << 6 << 0 << uint(B38400) << uint(CS6) << false;
        QTest::newRow("57600 7 data, 2 stop") << 57600u << 7 << 2 << uint(B57600) << uint(CS7) << true;
        QTest::newRow("115200 8 data, 2 stop") << 115200u << 8 << 2 << uint(B115200) << uint(CS8) << true;
#ifdef B230400
        QTest::newRow("230400 8 data, 1 stop") << 230400u << 8 << 0 << uint(B230400) << uint(CS8) << false;
#endif
#ifdef B460800
        QTest::newRow("460800 8 data, 1 stop") << 460800u << 8 << 0 << uint(B460800) << uint(CS8) << false;
#endif
#ifdef B921600
        QTest::newRow("921600 8 data, 1 stop") << 921600u << 8 << 0 << uint(B921600) << uint(CS8) << false;
#endif
#ifdef B1000000
        QTest::newRow("1000000 8 data, 1 stop") << 1000000u << 8 << 0 << uint(B1000000) << uint(CS8) << false;
        QTest::newRow("1500000 7 data, 2 stop") << 1500000u << 7 << 2 << uint(B1500000) << uint(CS7) << true;
        QTest::newRow("2000000 8 data, 1 stop") << 2000000u << 8 << 0 << uint(B2000000) << uint(CS8) << false;
        QTest::newRow("3000000 8 data, 1 stop") << 3000000u << 8 << 0 << uint(B3000000) << uint(CS8) << false;
#endif
        // A rate below the other rows, still with a termios constant.
        QTest::newRow("300, typed") << 300u << 8 << 0 << uint(B300) << uint(CS8) << false;
    }
    void lineSettings() {
        QFETCH(uint, baudRate);
        QFETCH(int, byteSize);
        QFETCH(int, stopBits);
        QFETCH(uint, speed);
        QFETCH(uint, sizeFlag);
        QFETCH(bool, twoStopBits);
        // Parity is none in every row; the rows vary rate, size and stop bits.
        const LineSettings settings{baudRate, static_cast<std::uint8_t>(byteSize), 0,
                                    static_cast<std::uint8_t>(stopBits)};

        termios attributes{};
        // The struct is spoiled first, so every flag the checks find cleared was cleared by
        // toTermios.
        spoil(attributes);
        // toTermios is static and only fills the struct; it touches no device.
        QVERIFY(TermiosSerialPort::toTermios(settings, attributes));
        QCOMPARE(lineFaults(attributes, speed, twoStopBits), QStringList());
        // The character size is checked only here, on the struct, because the pty reads back 8
        // bits whatever was asked.
        QCOMPARE(uint(attributes.c_cflag & CSIZE), sizeFlag);

        // The device itself takes them. Its character size cannot show: a pseudo-terminal
        // always reports 8 bits.
        PtyDevice device;
        TermiosSerialPort port = makePort();
        QVERIFY(port.open(device.slavePath()));
        // Spoiled after the open, so configure has to repair the live line.
        spoilLine(port.fd());
        QVERIFY(port.configure(settings));
        QCOMPARE(lineFaults(attributesOf(port.fd()), speed, twoStopBits), QStringList());
        // lineRate reads the rate from the master side, which is what the device side sees.
        QCOMPARE(platform::lineRate(device.masterFd()), std::optional<std::uint32_t>(baudRate));
        // An empty optional means the port recorded no refusal of the rate.
        QCOMPARE(port.rateRefusal(), std::optional<platform::RateRefusal>());
    }

    // A speed that has no constant: the line is made raw as for any other, and the driver
    // then runs it at the speed from its own clock. The device's side sees the speed, and
    // the next probe keeps it.
    void speedWithoutAConstant_data() {
        QTest::addColumn<uint>("baudRate");
        QTest::newRow("250000") << 250000u;
        QTest::newRow("74880") << 74880u;
        QTest::newRow("12345") << 12345u;
        QTest::newRow("1") << 1u;
        QTest::newRow("largest the field takes") << 4294967295u;
    }
    // The rows include the largest 32-bit rate, so the rate must get through to the device side
    // without being cut short.
    void speedWithoutAConstant() {
        QFETCH(uint, baudRate);
        const LineSettings settings{baudRate, 8, 0, 0};
        termios attributes{};
        spoil(attributes);
        QVERIFY(TermiosSerialPort::toTermios(settings, attributes));
        // For these rates toTermios clears everything else but leaves the speed fields as they
        // were, here 4800 from spoil.
        QCOMPARE(lineFaults(attributes, B4800, false), QStringList());

        PtyDevice device;
        TermiosSerialPort port = makePort();
        QVERIFY(port.open(device.slavePath()));
        spoilLine(port.fd());
        QVERIFY(port.configure(settings));
        const termios line = attributesOf(port.fd());
        // Whatever speed constant the driver reports back, the line is checked against it, so only
        // rawness is judged here.
        QCOMPARE(lineFaults(line, cfgetospeed(&line), false), QStringList());
        QCOMPARE(platform::lineRate(device.masterFd()), std::optional<std::uint32_t>(baudRate));
        // The second, identical configure must not undo the rate it set before.
        QVERIFY(port.configure(settings));  // the watchdog's probe
        QCOMPARE(platform::lineRate(device.masterFd()), std::optional<std::uint32_t>(baudRate));
        const std::string all = everyByteValue();
        writeToPort(port, all);
        QCOMPARE(bytes(device.receive(all.size())), bytes(all));
        // After the hang-up configure fails, yet no rate refusal is recorded, so that failure is
        // put down to the dead device and not to the rate.
        device.hangUp();
        QVERIFY(!port.configure(settings));
        QCOMPARE(port.rateRefusal(), std::optional<platform::RateRefusal>());
    }

    // From a speed of the driver's clock back to one with a constant, and on to another of
    // the clock: each time the line runs at the speed last asked.
    void changingBetweenKindsOfSpeed() {
        PtyDevice device;
        TermiosSerialPort port = makePort();
        QVERIFY(port.open(device.slavePath()));
        // The rates alternate between ones without a constant (250000, 74880) and ones with a
        // constant (9600, 921600), and 74880 comes twice. Each change must show up on the device
        // side.
        for (const std::uint32_t rate : {250000u, 9600u, 74880u, 921600u, 74880u}) {
            QVERIFY(port.configure(LineSettings{rate, 8, 0, 0}));
            QCOMPARE(platform::lineRate(device.masterFd()), std::optional<std::uint32_t>(rate));
        }
        // Ending on a rate with a constant shows the line attributes carry B9600 and are not stuck
        // on an earlier rate.
        QVERIFY(port.configure(LineSettings{9600, 8, 0, 0}));
        QCOMPARE(lineFaults(attributesOf(port.fd()), B9600, false), QStringList());
    }

    // What a driver makes of a speed counts as that speed when it is within 2 % of it.
    void speedTheDriverMade_data() {
        // Worked limits: 2 % of 100000 is 2000, so 98000 through 102000 hold and 97999 or 102001
        // do not. 75000 is 0.16 % off 74880 and holds; 76800 is about 2.6 % off and does not.
        QTest::addColumn<uint>("asked");
        QTest::addColumn<uint>("actual");
        QTest::addColumn<bool>("held");
        QTest::newRow("exact") << 921600u << 921600u << true;
        QTest::newRow("rounded by a clock divider") << 74880u << 75000u << true;
        QTest::newRow("2 % below") << 100000u << 98000u << true;
        QTest::newRow("2 % above") << 100000u << 102000u << true;
        QTest::newRow("just past 2 % above") << 100000u << 102001u << false;
        QTest::newRow("just past 2 % below") << 100000u << 97999u << false;
        QTest::newRow("the nearest of a fixed table") << 74880u << 76800u << false;
        QTest::newRow("fell back to 9600") << 3000000u << 9600u << false;
        QTest::newRow("kept the old speed") << 250000u << 115200u << false;
        QTest::newRow("reports none") << 250000u << 0u << false;
        QTest::newRow("largest, exact") << 4294967295u << 4294967295u << true;
        // Asking for 0 never counts as held, even when 0 comes back.
        QTest::newRow("nothing asked") << 0u << 0u << false;
    }
    void speedTheDriverMade() {
        QFETCH(uint, asked);
        QFETCH(uint, actual);
        QFETCH(bool, held);
        QCOMPARE(platform::rateHeld(asked, actual), held);
    }

    // Each row breaks exactly one field of an otherwise valid 9600 8N1.
    void unusableSettingsAreRefused_data() {
        QTest::addColumn<uint>("baudRate");
        QTest::addColumn<int>("byteSize");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("stopBits");
        QTest::newRow("rate 0") << 0u << 8 << 0 << 0;
        QTest::newRow("4 data bits") << 9600u << 4 << 0 << 0;
        QTest::newRow("9 data bits") << 9600u << 9 << 0 << 0;
        // 5 is one past space (4), the last parity item.
        QTest::newRow("a parity beyond space") << 9600u << 8 << 5 << 0;
        QTest::newRow("stop bits 3") << 9600u << 8 << 0 << 3;
    }
    void unusableSettingsAreRefused() {
        QFETCH(uint, baudRate);
        QFETCH(int, byteSize);
        QFETCH(int, parity);
        QFETCH(int, stopBits);
        const LineSettings settings{baudRate, static_cast<std::uint8_t>(byteSize),
                                    static_cast<std::uint8_t>(parity), static_cast<std::uint8_t>(stopBits)};

        termios attributes{};
        spoil(attributes);
        // A refused translation must leave the struct untouched; the copy is compared afterwards.
        const termios before = attributes;
        QVERIFY(!TermiosSerialPort::toTermios(settings, attributes));
        QCOMPARE(attributes.c_cflag, before.c_cflag);
        QCOMPARE(attributes.c_iflag, before.c_iflag);

        // A refusal leaves the line as it was.
        PtyDevice device;
        TermiosSerialPort port = makePort();
        QVERIFY(port.open(device.slavePath()));
        // A valid configure first, so the later refusal can be shown to leave the live line at
        // 9600, raw.
        QVERIFY(port.configure(LineSettings{9600, 8, 0, 0}));
        QVERIFY(!port.configure(settings));
        QCOMPARE(lineFaults(attributesOf(port.fd()), B9600, false), QStringList());
    }

    // A port emulator opens at every designed data size: a pseudo-terminal has no line,
    // and the kernel's refusal of sizes but eight there must not keep it closed.
    void pseudoTerminalTakesEveryDataSize_data() {
        QTest::addColumn<int>("dataBits");
        QTest::addColumn<int>("stopBits");
        // Four sizes times three stop-bit items give twelve rows, each asked twice and then
        // checked for data passing.
        for (int bits : {5, 6, 7, 8})
            for (int stop : {0, 1, 2})
                QTest::addRow("%d data bits, stop bits item %d", bits, stop) << bits << stop;
    }
    void pseudoTerminalTakesEveryDataSize() {
        QFETCH(int, dataBits);
        QFETCH(int, stopBits);
        PtyDevice device;
        TermiosSerialPort port = makePort();
        QVERIFY(port.open(device.slavePath()));
        const LineSettings settings{9600, std::uint8_t(dataBits), 0, std::uint8_t(stopBits)};
        // Must succeed even though the pty keeps only 8 bits; the second call is the periodic
        // probe.
        QVERIFY(port.configure(settings));
        QVERIFY(port.configure(settings));  // the watchdog's probe
        const std::string all = everyByteValue();
        writeToPort(port, all);
        QCOMPARE(bytes(device.receive(all.size())), bytes(all));
        device.hangUp();
        QVERIFY(!port.configure(settings));
    }

    void configureFailsWithoutALiveDevice_data() {
        QTest::addColumn<QString>("state");
        QTest::newRow("never opened") << QStringLiteral("never opened");
        QTest::newRow("closed") << QStringLiteral("closed");
        QTest::newRow("device hung up") << QStringLiteral("hung up");
    }
    // configure must fail on a port that was never opened, on one that was closed, and on one
    // whose device hung up.
    void configureFailsWithoutALiveDevice() {
        QFETCH(QString, state);
        PtyDevice device;
        TermiosSerialPort port = makePort();
        if (state != QLatin1String("never opened")) {
            QVERIFY(port.open(device.slavePath()));
            QVERIFY(port.configure(k115200_8N1));
        }
        if (state == QLatin1String("closed")) port.close();
        if (state == QLatin1String("hung up")) device.hangUp();
        QVERIFY(!port.configure(k115200_8N1));
    }

    // ---- Parity, flow control and the control lines, at the driver

    // What each setting asks of the driver, and what the port tells when the driver, read
    // back, has made something else of it. The port stays open for all of these.
    void settingsAtTheDriver_data() {
        // Each row gives the settings, the bits expected in the request to the driver, and what
        // the fake driver then drops or forces when the line is read back.
        QTest::addColumn<int>("byteSize");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("stopBits");
        QTest::addColumn<int>("flow");
        QTest::addColumn<uint>("controlBits");  // of PARENB PARODD CMSPAR CSIZE CSTOPB CRTSCTS
        QTest::addColumn<uint>("inputBits");    // of IXON IXOFF IXANY INPCK
        QTest::addColumn<uint>("dropsControl");
        QTest::addColumn<uint>("dropsInput");
        QTest::addColumn<uint>("forcesControl");
        QTest::addColumn<QString>("notKept");
        const int none = int(platform::FlowControl::None);
        const int rtsCts = int(platform::FlowControl::RtsCts);
        const int xonXoff = int(platform::FlowControl::XonXoff);
        // Returning the QTestData reference lets each row stream its last four columns after the
        // lambda call.
        const auto row = [](const char* name, int size, int parity, int stop, int flow, uint control,
                            uint input) -> QTestData& {
            return QTest::newRow(name) << size << parity << stop << flow << control << input;
        };
        // Parity items map as: 1 odd PARENB|PARODD, 2 even PARENB, 3 mark adds CMSPAR to odd, 4
        // space is PARENB|CMSPAR.
        row("8N1", 8, 0, 0, none, CS8, 0) << 0u << 0u << 0u << QString();
        row("odd", 8, 1, 0, none, CS8 | PARENB | PARODD, 0) << 0u << 0u << 0u << QString();
        row("even", 8, 2, 0, none, CS8 | PARENB, 0) << 0u << 0u << 0u << QString();
        row("mark", 8, 3, 0, none, CS8 | PARENB | PARODD | CMSPAR, 0) << 0u << 0u << 0u << QString();
        row("space", 8, 4, 0, none, CS8 | PARENB | CMSPAR, 0) << 0u << 0u << 0u << QString();
        row("RTS/CTS", 8, 0, 0, rtsCts, CS8 | CRTSCTS, 0) << 0u << 0u << 0u << QString();
        row("XON/XOFF", 8, 0, 0, xonXoff, CS8, IXON | IXOFF) << 0u << 0u << 0u << QString();
        row("5 bits, even, 1.5 stop bits", 5, 2, 1, none, CS5 | PARENB | CSTOPB, 0)
            << 0u << 0u << 0u << QString();
        row("6 bits, odd, 2 stop bits, RTS/CTS", 6, 1, 2, rtsCts, CS6 | PARENB | PARODD | CSTOPB | CRTSCTS, 0)
            << 0u << 0u << 0u << QString();
        row("7 bits, space, XON/XOFF", 7, 4, 0, xonXoff, CS7 | PARENB | CMSPAR, IXON | IXOFF)
            << 0u << 0u << 0u << QString();
        // What a driver drops, it drops without a word.
        row("like a pseudo-terminal: 7 bits, odd", 7, 1, 0, none, CS7 | PARENB | PARODD, 0)
            << uint(CSIZE | PARENB) << 0u << uint(CS8) << QStringLiteral("Parity ByteSize");
        row("like a pseudo-terminal: 8 bits, none", 8, 0, 0, none, CS8, 0)
            << uint(CSIZE | PARENB) << 0u << uint(CS8) << QString();
        // Without CMSPAR, mark parity is lost, while even never used CMSPAR and is kept.
        row("no stick parity: mark", 8, 3, 0, none, CS8 | PARENB | PARODD | CMSPAR, 0)
            << uint(CMSPAR) << 0u << 0u << QStringLiteral("Parity");
        row("no stick parity: even is kept", 8, 2, 0, none, CS8 | PARENB, 0)
            << uint(CMSPAR) << 0u << 0u << QString();
        // Two stop bits asked, CSTOPB dropped: reported as StopBits.
        row("one stop bit only", 8, 0, 2, none, CS8 | CSTOPB, 0)
            << uint(CSTOPB) << 0u << 0u << QStringLiteral("StopBits");
        row("no hardware flow control", 8, 0, 0, rtsCts, CS8 | CRTSCTS, 0)
            << uint(CRTSCTS) << 0u << 0u << QStringLiteral("FlowControl");
        // Dropping IXOFF alone is enough for XON/XOFF to count as not kept.
        row("no flow control of its input", 8, 0, 0, xonXoff, CS8, IXON | IXOFF)
            << 0u << uint(IXOFF) << 0u << QStringLiteral("FlowControl");
        // A dropped flag that was never asked for is not reported.
        row("no hardware flow control, none asked", 8, 0, 0, none, CS8, 0)
            << uint(CRTSCTS) << 0u << 0u << QString();
    }
    void settingsAtTheDriver() {
        QFETCH(int, byteSize);
        QFETCH(int, parity);
        QFETCH(int, stopBits);
        QFETCH(int, flow);
        QFETCH(uint, controlBits);
        QFETCH(uint, inputBits);
        QFETCH(uint, dropsControl);
        QFETCH(uint, dropsInput);
        QFETCH(uint, forcesControl);
        QFETCH(QString, notKept);
        PtyDevice device;
        const auto driver = std::make_shared<RecordingTermios>();
        // The fake driver's line starts spoiled, just as a real device's might.
        spoil(driver->line);
        driver->dropsControl = dropsControl;
        driver->dropsInput = dropsInput;
        driver->forcesControl = forcesControl;
        TermiosSerialPort port = makePort(driver);
        QVERIFY(port.open(device.slavePath()));
        LineSettings settings{9600, std::uint8_t(byteSize), std::uint8_t(parity), std::uint8_t(stopBits),
                              platform::FlowControl(flow)};
        QVERIFY(port.configure(settings));
        // Only these fields are compared; speed and raw-mode flags are covered by other tests.
        const tcflag_t controlMask = PARENB | PARODD | CMSPAR | CSIZE | CSTOPB | CRTSCTS;
        QCOMPARE(uint(driver->asked.c_cflag & controlMask), controlBits);
        QCOMPARE(uint(driver->asked.c_iflag & (IXON | IXOFF | IXANY | INPCK)), inputBits);
        // DC1 and DC3 are set as start and stop characters in every row, whether or not XON/XOFF
        // was asked.
        QCOMPARE(int(driver->asked.c_cc[VSTART]), 0x11);
        QCOMPARE(int(driver->asked.c_cc[VSTOP]), 0x13);
        // takeNotKept hands over and clears what was reported; controlNames renders it as
        // space-separated names.
        QCOMPARE(testing_support::controlNames(port.takeNotKept()), notKept);
        // The probe asks the same again and has nothing new to tell.
        QVERIFY(port.configure(settings));
        QCOMPARE(testing_support::controlNames(port.takeNotKept()), QString());
        QVERIFY(port.isOpen());
    }

    void unknownParityOrFlowControlIsRefused_data() {
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("flow");
        QTest::newRow("parity 5") << 5 << 0;
        QTest::newRow("parity 255") << 255 << 0;
        QTest::newRow("flow control 3") << 0 << 3;
    }
    // An unknown parity or flow control is refused before anything is written into the struct.
    void unknownParityOrFlowControlIsRefused() {
        QFETCH(int, parity);
        QFETCH(int, flow);
        termios attributes{};
        spoil(attributes);
        const termios before = attributes;
        QVERIFY(!TermiosSerialPort::toTermios(
            LineSettings{9600, 8, std::uint8_t(parity), 0, platform::FlowControl(flow)}, attributes));
        QCOMPARE(attributes.c_cflag, before.c_cflag);
        QCOMPARE(attributes.c_iflag, before.c_iflag);
    }

    // A setting the driver does not keep is told once for what was asked of it: again when
    // another value is asked, or the same after one that was kept, and after a new open.
    void notKeptToldOncePerAsk() {
        // Trace: odd told; odd again silent; even is a new ask, so told; none drops nothing; even
        // after that is told again; repeated silent; a new open starts over and tells it again; on
        // a closed port configure fails.
        PtyDevice device;
        const auto driver = std::make_shared<RecordingTermios>();
        driver->dropsControl = PARENB;
        TermiosSerialPort port = makePort(driver);
        QVERIFY(port.open(device.slavePath()));
        const auto configured = [&port](int parity) {
            if (!port.configure(LineSettings{9600, 8, std::uint8_t(parity), 0}))
                return QStringLiteral("failed");
            return testing_support::controlNames(port.takeNotKept());
        };
        QCOMPARE(configured(1), QStringLiteral("Parity"));
        QCOMPARE(configured(1), QString());
        QCOMPARE(configured(2), QStringLiteral("Parity"));
        QCOMPARE(configured(0), QString());
        QCOMPARE(configured(2), QStringLiteral("Parity"));
        QCOMPARE(configured(2), QString());
        QVERIFY(port.open(device.slavePath()));
        QCOMPARE(configured(2), QStringLiteral("Parity"));
        port.close();
        QCOMPARE(configured(2), QStringLiteral("failed"));
    }

    // The requests that DTR, RTS and a break make of the driver. DTR and RTS take the
    // settings' states at the first configure after the open (the kernel raised both, the
    // open dropped them at once); the probe changes neither, so a line set by hand stays.
    // Steps: "configure D R" with DTR and RTS at open high (1) or low (0), "DTR 1", "RTS 0",
    // "break 1", "break 0".
    void controlLinesAtTheDriver_data() {
        // The rows list the exact ioctl requests, in order, starting with the clear of both lines
        // that the open itself makes.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("modemError");
        QTest::addColumn<int>("breakError");
        QTest::addColumn<bool>("pseudoTerminal");
        QTest::addColumn<bool>("succeed");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QString>("notKept");
        const QString open = QStringLiteral("TIOCMBIC DTR RTS");
        // The first configure clears both lines; the identical second one issues no request at
        // all.
        QTest::newRow("both low, as the terminal always had them")
            << QStringList{"configure 0 0", "configure 0 0"} << 0 << 0 << false << true
            << QStringList{open, "TIOCMBIC DTR RTS"} << QString();
        QTest::newRow("DTR high at open")
            << QStringList{"configure 1 0", "configure 1 0"} << 0 << 0 << false << true
            << QStringList{open, "TIOCMBIS DTR", "TIOCMBIC RTS"} << QString();
        QTest::newRow("both high at open") << QStringList{"configure 1 1", "configure 1 1"} << 0 << 0 << false
                                           << true << QStringList{open, "TIOCMBIS DTR RTS"} << QString();
        // DTR and RTS raised by hand survive the probe, which issues nothing, and only the later
        // explicit DTR 0 clears DTR.
        QTest::newRow("set by hand, kept through the probe")
            << QStringList{"configure 0 0", "DTR 1", "RTS 1", "configure 0 0", "DTR 0"} << 0 << 0 << false
            << true << QStringList{open, "TIOCMBIC DTR RTS", "TIOCMBIS DTR", "TIOCMBIS RTS", "TIOCMBIC DTR"}
            << QString();
        // A line is set only when the asked state changes: "0 1" raises RTS, the repeated "0 1"
        // does nothing, and "1 0" raises DTR and then clears RTS.
        QTest::newRow("the settings change a line while open")
            << QStringList{"configure 0 0", "configure 0 1", "configure 0 1", "configure 1 0"} << 0 << 0
            << false << true
            << QStringList{open, "TIOCMBIC DTR RTS", "TIOCMBIS RTS", "TIOCMBIS DTR", "TIOCMBIC RTS"}
            << QString();
        QTest::newRow("a break") << QStringList{"configure 0 0", "break 1", "break 0"} << 0 << 0 << false
                                 << true << QStringList{open, "TIOCMBIC DTR RTS", "TIOCSBRK", "TIOCCBRK"}
                                 << QString();
        // With ENOTTY every request is still sent and the calls succeed, but each missing line is
        // told only once.
        QTest::newRow("no modem lines: told once")
            << QStringList{"configure 1 0", "DTR 0", "RTS 1", "configure 1 0"} << ENOTTY << 0 << false << true
            << QStringList{open, "TIOCMBIS DTR", "TIOCMBIC RTS", "TIOCMBIC DTR", "TIOCMBIS RTS"}
            << QStringLiteral("Dtr Rts");
        QTest::newRow("no modem lines, said as EINVAL")
            << QStringList{"configure 0 0", "DTR 1"} << EINVAL << 0 << false << true
            << QStringList{open, "TIOCMBIC DTR RTS", "TIOCMBIS DTR"} << QStringLiteral("Dtr");
        // The pty row: every break request is accepted, yet Break is reported as not kept, once
        // only.
        QTest::newRow("a pseudo-terminal takes a break and sends none")
            << QStringList{"configure 0 0", "break 1", "break 0", "break 1"} << 0 << 0 << true << true
            << QStringList{open, "TIOCMBIC DTR RTS", "TIOCSBRK", "TIOCCBRK", "TIOCSBRK"}
            << QStringLiteral("Break");
        QTest::newRow("a driver without breaks")
            << QStringList{"configure 0 0", "break 1", "break 0"} << 0 << ENOTTY << false << true
            << QStringList{open, "TIOCMBIC DTR RTS", "TIOCSBRK", "TIOCCBRK"} << QStringLiteral("Break");
        // EIO makes every call fail. No configure runs, and the failures are not reported as
        // settings that were not kept.
        QTest::newRow("a device that failed")
            << QStringList{"DTR 1", "RTS 0", "break 1"} << EIO << EIO << false << false
            << QStringList{open, "TIOCMBIS DTR", "TIOCMBIC RTS", "TIOCSBRK"} << QString();
    }
    void controlLinesAtTheDriver() {
        QFETCH(QStringList, steps);
        QFETCH(int, modemError);
        QFETCH(int, breakError);
        QFETCH(bool, pseudoTerminal);
        QFETCH(bool, succeed);
        QFETCH(QStringList, requests);
        QFETCH(QString, notKept);
        PtyDevice device;
        const auto driver = std::make_shared<RecordingTermios>();
        driver->modemError = modemError;
        driver->breakError = breakError;
        driver->pseudoTerminal = pseudoTerminal;
        TermiosSerialPort port = makePort(driver);
        QVERIFY(port.open(device.slavePath()));
        for (const QString& step : steps) {
            const QStringList words = step.split(QLatin1Char(' '));
            // For "configure D R", the second word is DTR and the third is RTS; for the other
            // steps the second word is the level.
            const bool high = words.at(1) == QLatin1String("1");
            if (words.at(0) == QLatin1String("configure")) {
                LineSettings settings{9600, 8, 0, 0};
                settings.dtr = high;
                settings.rts = words.at(2) == QLatin1String("1");
                QVERIFY2(port.configure(settings), qPrintable(step));
            } else {
                // Any step word other than DTR or RTS is taken as a break.
                const bool done = words.at(0) == QLatin1String("DTR")   ? port.setDtr(high)
                                  : words.at(0) == QLatin1String("RTS") ? port.setRts(high)
                                                                        : port.setBreak(high);
                QVERIFY2(done == succeed, qPrintable(step));
            }
        }
        // takeRequests returns the recorded requests and clears them.
        QCOMPARE(driver->takeRequests(), requests);
        QCOMPARE(testing_support::controlNames(port.takeNotKept()), notKept);
    }

    void modemLinesAtTheDriver_data() {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("error");
        // Characters in the order CTS, DSR, DCD, RI; for example, CTS alone gives "1000".
        QTest::addColumn<QString>("lines");  // CTS DSR DCD RI: 1, 0 or - for unknown
        QTest::addColumn<QString>("notKept");
        QTest::newRow("all low") << 0 << 0 << "0000" << QString();
        QTest::newRow("CTS") << int(TIOCM_CTS) << 0 << "1000" << QString();
        QTest::newRow("DSR") << int(TIOCM_DSR) << 0 << "0100" << QString();
        QTest::newRow("DCD") << int(TIOCM_CAR) << 0 << "0010" << QString();
        QTest::newRow("RI") << int(TIOCM_RNG) << 0 << "0001" << QString();
        QTest::newRow("all high") << int(TIOCM_CTS | TIOCM_DSR | TIOCM_CAR | TIOCM_RNG) << 0 << "1111"
                                  << QString();
        // Only output lines are set in the state, so every input line reads low.
        QTest::newRow("only the lines the terminal drives")
            << int(TIOCM_DTR | TIOCM_RTS | TIOCM_LE) << 0 << "0000" << QString();
        // ENOTTY makes every line unknown, and it is told once across both reads.
        QTest::newRow("no modem lines") << int(TIOCM_CTS) << ENOTTY << "----" << QStringLiteral("ModemLines");
        QTest::newRow("no modem lines, said as EINVAL")
            << 0 << EINVAL << "----" << QStringLiteral("ModemLines");
        // EIO also leaves the lines unknown but is not reported as a missing feature.
        QTest::newRow("a device that failed") << 0 << EIO << "----" << QString();
    }
    void modemLinesAtTheDriver() {
        QFETCH(int, bits);
        QFETCH(int, error);
        QFETCH(QString, lines);
        QFETCH(QString, notKept);
        PtyDevice device;
        const auto driver = std::make_shared<RecordingTermios>();
        driver->modemState = bits;
        driver->modemError = error;
        TermiosSerialPort port = makePort(driver);
        QVERIFY(port.open(device.slavePath()));
        // Drops the open's requests so only the TIOCMGETs below are counted.
        driver->takeRequests();
        const auto shown = [](std::optional<bool> line) {
            return !line ? QLatin1Char('-') : *line ? QLatin1Char('1') : QLatin1Char('0');
        };
        // Two reads: each must query the driver again rather than reuse the last state, while the
        // not-kept report still comes once.
        for (int tick = 0; tick < 2; ++tick) {
            const platform::ModemLines got = port.modemLines();
            QCOMPARE(QString() + shown(got.cts) + shown(got.dsr) + shown(got.dcd) + shown(got.ri), lines);
        }
        QCOMPARE(driver->takeRequests(), (QStringList{"TIOCMGET", "TIOCMGET"}));
        QCOMPARE(testing_support::controlNames(port.takeNotKept()), notKept);
    }

    // On a port never opened, every control call fails or returns empty lines without any request
    // reaching the driver or any report.
    void lineControlsWantAnOpenPort() {
        const auto driver = std::make_shared<RecordingTermios>();
        TermiosSerialPort port = makePort(driver);
        QVERIFY(!port.setDtr(true));
        QVERIFY(!port.setRts(true));
        QVERIFY(!port.setBreak(true));
        QCOMPARE(port.modemLines(), platform::ModemLines{});
        QCOMPARE(driver->takeRequests(), QStringList());
        QCOMPARE(testing_support::controlNames(port.takeNotKept()), QString());
    }

    // ---- Parity, flow control and the control lines, on a pseudo-terminal

    // The device's side reads back what the line kept: Linux keeps the parity's kind and
    // the flow control on a pseudo-terminal, but never the parity bit itself and only 8
    // data bits; and it has no modem lines nor a wire for a break. Each is told once.
    void whatAPseudoTerminalKeeps_data() {
        QTest::addColumn<int>("byteSize");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("flow");
        QTest::addColumn<QString>("notKept");
        const int none = int(platform::FlowControl::None);
        const int rtsCts = int(platform::FlowControl::RtsCts);
        const int xonXoff = int(platform::FlowControl::XonXoff);
        QTest::newRow("8N1") << 8 << 0 << none << QString();
        QTest::newRow("odd") << 8 << 1 << none << QStringLiteral("Parity");
        QTest::newRow("even, RTS/CTS") << 8 << 2 << rtsCts << QStringLiteral("Parity");
        QTest::newRow("mark, XON/XOFF") << 8 << 3 << xonXoff << QStringLiteral("Parity");
        QTest::newRow("7 bits, space") << 7 << 4 << none << QStringLiteral("Parity ByteSize");
        QTest::newRow("5 bits, no parity, RTS/CTS") << 5 << 0 << rtsCts << QStringLiteral("ByteSize");
    }
    // The rate is 115200, and the line is spoiled after the open so configure must repair it.
    void whatAPseudoTerminalKeeps() {
        QFETCH(int, byteSize);
        QFETCH(int, parity);
        QFETCH(int, flow);
        QFETCH(QString, notKept);
        const int rtsCts = int(platform::FlowControl::RtsCts);
        const int xonXoff = int(platform::FlowControl::XonXoff);
        PtyDevice device;
        TermiosSerialPort port = makePort();
        QVERIFY(port.open(device.slavePath()));
        spoilLine(port.fd());
        const LineSettings settings{115200, std::uint8_t(byteSize), std::uint8_t(parity), 0,
                                    platform::FlowControl(flow)};
        QVERIFY(port.configure(settings));
        QCOMPARE(testing_support::controlNames(port.takeNotKept()), notKept);

        // Attributes are read from the master side, which is what the device's end sees.
        const termios line = attributesOf(device.masterFd());
        // Indexed by the parity item: none and even need neither bit, odd PARODD, mark
        // PARODD|CMSPAR, space CMSPAR.
        const tcflag_t kinds[] = {0, PARODD, 0, PARODD | CMSPAR, CMSPAR};
        // The parity-enable bit never survives, whatever was asked.
        QCOMPARE(line.c_cflag & PARENB, tcflag_t(0));
        QCOMPARE(line.c_cflag & (PARODD | CMSPAR), kinds[parity]);
        QCOMPARE(line.c_cflag & CSIZE, tcflag_t(CS8));
        QCOMPARE((line.c_cflag & CRTSCTS) != 0, flow == rtsCts);
        QCOMPARE(line.c_iflag & (IXON | IXOFF | IXANY),
                 flow == xonXoff ? tcflag_t(IXON | IXOFF) : tcflag_t(0));

        // The probe asks the same settings again, and the reports from the first configure are not
        // repeated.
        QVERIFY(port.configure(settings));  // the watchdog's probe
        QCOMPARE(testing_support::controlNames(port.takeNotKept()), QString());
        // DTR and RTS calls still succeed on a pty; what is lost shows only in takeNotKept.
        QVERIFY(port.setDtr(true));
        QVERIFY(port.setRts(false));
        QCOMPARE(port.modemLines(), platform::ModemLines{});
        // DTR asked high is the first a device without it cannot take; RTS left low is nothing.
        QCOMPARE(testing_support::controlNames(port.takeNotKept()), QStringLiteral("Dtr ModemLines"));
        // Both break calls succeed, yet Break is reported just once.
        QVERIFY(port.setBreak(true));
        QVERIFY(port.setBreak(false));
        QCOMPARE(testing_support::controlNames(port.takeNotKept()), QStringLiteral("Break"));
        // Data still passes both ways; with XON/XOFF the line takes DC1 and DC3 from the
        // device for itself.
        const std::string all = everyByteValue();
        writeToPort(port, all);
        QCOMPARE(bytes(device.receive(all.size())), bytes(all));
        device.send(all);
        std::string data = all;
        // With XON/XOFF the line consumes DC1 (0x11) and DC3 (0x13) itself, so they are removed
        // from what the port should read.
        if (flow == xonXoff) std::erase_if(data, [](char c) { return c == '\x11' || c == '\x13'; });
        QCOMPARE(bytes(readFromPort(port, data.size())), bytes(data));
    }

    // ---- Transfer

    void terminalToDeviceIsRaw() {
        // After the spoiled line is configured, every byte value must arrive unchanged, and drain
        // must find nothing extra, such as a CR that ONLCR would add.
        PtyDevice device;
        TermiosSerialPort port = makePort();
        QVERIFY(port.open(device.slavePath()));
        spoilLine(port.fd());
        QVERIFY(port.configure(k115200_8N1));
        const std::string all = everyByteValue();
        writeToPort(port, all);
        QCOMPARE(bytes(device.receive(all.size())), bytes(all));
        QCOMPARE(bytes(device.drain()), QByteArray());
    }

    void deviceToTerminalIsRawWithoutEcho() {
        PtyDevice device;
        TermiosSerialPort port = makePort();
        QVERIFY(port.open(device.slavePath()));
        spoilLine(port.fd());
        QVERIFY(port.configure(k115200_8N1));
        const std::string all = everyByteValue();
        device.send(all);
        QCOMPARE(bytes(readFromPort(port, all.size())), bytes(all));
        // An echo would reach the device ahead of anything the terminal sends afterwards.
        writeToPort(port, "!");
        // The first byte the device sees must be "!"; an echo of the 256 bytes sent earlier would
        // arrive ahead of it.
        QCOMPARE(bytes(device.receive(1)), QByteArray("!"));
    }

    // queuedBytes counts input waiting to be read and falls as reads take it.
    void queuedBytesCountsWaitingInput() {
        PtyDevice device;
        TermiosSerialPort port = makePort();
        QVERIFY(port.open(device.slavePath()));
        QVERIFY(port.configure(k115200_8N1));
        QCOMPARE(port.queuedBytes(), 0u);
        device.send("hello");
        // QTRY retries because bytes cross the pty asynchronously.
        QTRY_COMPARE_WITH_TIMEOUT(port.queuedBytes(), 5u, 5000);
        std::uint8_t buffer[16];
        // A partial read leaves the remaining 3 of the 5 bytes counted.
        QCOMPARE(port.read(buffer, 2), std::size_t{2});
        QCOMPARE(port.queuedBytes(), 3u);
        QCOMPARE(port.read(buffer, sizeof buffer), std::size_t{3});
        QCOMPARE(port.queuedBytes(), 0u);
    }

    void readReturnsAtOnceWhenNothingWaits_data() {
        QTest::addColumn<QString>("state");
        QTest::newRow("line not configured yet") << QStringLiteral("unconfigured");
        QTest::newRow("configured") << QStringLiteral("configured");
        QTest::newRow("device hung up") << QStringLiteral("hung up");
        QTest::newRow("closed") << QStringLiteral("closed");
    }
    // Covers a line left blocking, one configured, one whose device hung up, and a closed port;
    // read must return 0 in all four.
    void readReturnsAtOnceWhenNothingWaits() {
        QFETCH(QString, state);
        PtyDevice device;
        TermiosSerialPort port = makePort();
        QVERIFY(port.open(device.slavePath()));
        // A line left waiting for a byte: only the descriptor can keep read() from blocking.
        termios blocking = attributesOf(port.fd());
        // Raw with VMIN 1 and VTIME 0 makes a plain read wait for a byte, so only how the port
        // opened its descriptor can keep read from waiting.
        cfmakeraw(&blocking);
        blocking.c_cc[VMIN] = 1;
        blocking.c_cc[VTIME] = 0;
        QCOMPARE(::tcsetattr(port.fd(), TCSANOW, &blocking), 0);
        if (state != QLatin1String("unconfigured")) QVERIFY(port.configure(k115200_8N1));
        if (state == QLatin1String("hung up")) device.hangUp();
        if (state == QLatin1String("closed")) port.close();
        std::uint8_t buffer[16];
        QCOMPARE(port.read(buffer, sizeof buffer), std::size_t{0});
    }

    // purge discards queued input, and data sent afterwards still arrives.
    void purgeDiscardsWaitingInput() {
        PtyDevice device;
        TermiosSerialPort port = makePort();
        QVERIFY(port.open(device.slavePath()));
        QVERIFY(port.configure(k115200_8N1));
        device.send("stale");
        QTRY_COMPARE_WITH_TIMEOUT(port.queuedBytes(), 5u, 5000);
        // After purge, neither queuedBytes nor read sees any of the stale bytes.
        port.purge();
        QCOMPARE(port.queuedBytes(), 0u);
        std::uint8_t buffer[16];
        QCOMPARE(port.read(buffer, sizeof buffer), std::size_t{0});
        device.send("fresh");
        QCOMPARE(bytes(readFromPort(port, 5)), QByteArray("fresh"));
    }

    // Far more than a pseudo-terminal buffers: the driver takes part at once, and the rest
    // once the device has read some. A write never waits for that itself.
    void largeWriteArrivesWholeInParts() {
        PtyDevice device;
        TermiosSerialPort port = makePort();
        QVERIFY(port.open(device.slavePath()));
        QVERIFY(port.configure(k115200_8N1));
        // One mebibyte, more than the pty can buffer at once.
        const std::string data = block(1024 * 1024);
        const auto* p = reinterpret_cast<const std::uint8_t*>(data.data());
        const std::optional<std::size_t> first = port.write(p, data.size());
        QVERIFY(first.has_value());
        QVERIFY(*first > 0);
        // The first write must take part of the data but not all, and must return instead of
        // waiting.
        QVERIFY(*first < data.size());
        std::string received;
        // The device side is drained on another thread, since the remaining writes only make
        // progress as it reads; it allows 30 seconds.
        std::thread reader([&] { received = device.receive(data.size(), 30000); });
        std::size_t done = *first;
        while (done < data.size()) {
            const std::optional<std::size_t> taken = port.write(p + done, data.size() - done);
            QVERIFY(taken.has_value());
            done += *taken;
            pollfd ready{port.fd(), POLLOUT, 0};
            // When a write takes nothing, the loop waits up to a second for the descriptor to
            // become writable instead of spinning.
            if (*taken == 0) ::poll(&ready, 1, 1000);
        }
        // Joined before comparing, so `received` is complete and no longer being written.
        reader.join();
        QCOMPARE(received.size(), data.size());
        // QVERIFY instead of QCOMPARE keeps a failure from printing a megabyte of data.
        QVERIFY(received == data);
    }

    void writeFailsOnAVanishedDevice_data() {
        QTest::addColumn<bool>("hungUp");
        QTest::addColumn<bool>("closed");
        QTest::newRow("device hung up") << true << false;
        QTest::newRow("port closed") << false << true;
    }
    // Writing after a hang-up or a close returns an empty optional, not a count of 0.
    void writeFailsOnAVanishedDevice() {
        QFETCH(bool, hungUp);
        QFETCH(bool, closed);
        PtyDevice device;
        TermiosSerialPort port = makePort();
        QVERIFY(port.open(device.slavePath()));
        QVERIFY(port.configure(k115200_8N1));
        if (hungUp) device.hangUp();
        if (closed) port.close();
        const std::string data = block(100);
        QCOMPARE(port.write(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()),
                 std::optional<std::size_t>());
    }
};

// Expands to the program's entry point running this class's tests. The generated .moc is included
// after it because the Q_OBJECT class is declared in this source file.
SARVIK_TEST_MAIN(TermiosSerialPortTest)
#include "termios_serial_port_test.moc"
