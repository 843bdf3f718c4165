/*
 * Tests how the platform layer decides whether a serial device is busy, through UUCP-style lock
 * files and through scanning processes that hold the device. Pure helpers for lock-file contents,
 * lock names, pseudo-terminal indices and fdinfo parsing are checked with QTest data rows.
 * UucpLock is run against temporary directories, with HolderProcess children supplying live PIDs
 * that lock files name. An inotify watch checks how lock files come into being. A real
 * pseudo-terminal and /proc show which processes the scan finds, and tests that must chown to
 * other users skip unless run as root.
 */
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "platform/port_holders.h"
#include "platform/uucp_lock.h"
#include "support/holder_process.h"
#include "support/pty_device.h"
#include "support/test_main.h"

using platform::PortHolder;
using platform::ProcessHandles;
using platform::UucpLock;
using testing_support::HolderProcess;
using testing_support::PtyDevice;

// Lets std::optional<int> be a QTest column and fetched value; addColumn and QFETCH on it would
// not compile without this registration.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// Gives the raw four bytes of the PID in host byte order, the binary form a lock file may hold.
// The string length is set up front, so zero bytes inside the value are kept.
std::string binaryPid(std::int32_t pid) {
    std::string bytes(sizeof pid, '\0');
    std::memcpy(bytes.data(), &pid, sizeof pid);
    return bytes;
}

// Returns st_rdev, the number of the character device itself, which scanProcesses matches against.
// stat follows links, and a failure aborts the whole run.
dev_t deviceNumber(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) qFatal("stat %s failed", path.c_str());
    return st.st_rdev;
}

// Parses the text after the last '/', so "/dev/pts/3" gives 3; std::stoi throws if that text is
// not a number.
int ptyIndex(const std::string& slavePath) {
    return std::stoi(slavePath.substr(slavePath.rfind('/') + 1));
}

// An unreadable or absent file yields "<missing>" rather than an empty array, so it never matches
// expected contents, including empty ones.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Truncates any earlier contents; failing to open aborts the whole test run through qFatal.
void writeFile(const QString& path, const std::string& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write %s", qPrintable(path));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

}  // namespace

// Who else uses a serial device: programs that hold it open, and the lock files that
// serial terminals leave behind.
class PortBusyTest : public QObject {
    Q_OBJECT
private slots:
    // ---- Lock files

    void lockFilePid_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<std::optional<int>>("pid");
        using P = std::optional<int>;
        // The PID right-aligned in ten columns plus a newline, the same form lockFileContents
        // produces.
        QTest::newRow("ten columns") << QByteArray("      4242\n") << P(4242);
        QTest::newRow("bare digits") << QByteArray("4242") << P(4242);
        QTest::newRow("digits and a line end only") << QByteArray("17\n") << P(17);
        // 70000 as four raw bytes; the parser must accept the binary form as well as text.
        QTest::newRow("binary") << QByteArray::fromStdString(binaryPid(70000)) << P(70000);
        QTest::newRow("empty") << QByteArray() << P();
        QTest::newRow("blanks") << QByteArray("          \n") << P();
        QTest::newRow("words") << QByteArray("minicom\n") << P();
        // Trailing words make the whole content unreadable; the leading number is not taken on its
        // own.
        QTest::newRow("digits then words") << QByteArray("  4242 minicom root\n") << P();
        // Zero and negative values name no usable process, so both parse to no PID.
        QTest::newRow("zero") << QByteArray("         0\n") << P();
        QTest::newRow("negative") << QByteArray("        -5\n") << P();
    }
    void lockFilePid() {
        QFETCH(QByteArray, contents);
        QFETCH(std::optional<int>, pid);
        // An empty optional in the expected column means the contents name no program.
        QCOMPARE(platform::lockFilePid(contents.toStdString()), pid);
    }

    void lockFileContents() {
        // 4242 padded with six spaces to ten columns, then a newline.
        QCOMPARE(QByteArray::fromStdString(platform::lockFileContents(4242)), QByteArray("      4242\n"));
        // A six-digit PID still fits the ten columns and survives the round trip through the
        // parser.
        QCOMPARE(platform::lockFilePid(platform::lockFileContents(123456)), std::optional<int>(123456));
    }

    void lockFileNames_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QStringList>("names");
        // Each name is "LCK.." plus the last component of the path. When the device the path
        // resolves to differs, a second name from the device is added: /dev/ttyV0 pointing at
        // /dev/pts/3 gives LCK..ttyV0 and LCK..3.
        QTest::newRow("a device") << "/dev/ttyUSB0"
                                  << "/dev/ttyUSB0" << QStringList{"LCK..ttyUSB0"};
        QTest::newRow("a link to a pseudo-terminal") << "/dev/ttyV0"
                                                     << "/dev/pts/3" << QStringList{"LCK..ttyV0", "LCK..3"};
        QTest::newRow("a link to a device") << "/dev/serial/by-id/usb-FTDI"
                                            << "/dev/ttyUSB1" << QStringList{"LCK..usb-FTDI", "LCK..ttyUSB1"};
    }
    void lockFileNames() {
        QFETCH(QString, path);
        QFETCH(QString, device);
        QFETCH(QStringList, names);
        QStringList got;
        for (const std::string& n : platform::lockFileNames(path.toStdString(), device.toStdString()))
            got << QString::fromStdString(n);
        // Compares lists, so the order of names matters as well as the set.
        QCOMPARE(got, names);
    }

    // Another live program's lock refuses; a lock whose program is gone, one that names no
    // program, or one written by someone who does not own the program it names is replaced
    // by ours; ours goes when we let go. What is no lock file at all is neither trusted nor
    // removed, and is named; it is read without waiting and without following a link.
    void lockDirectory_data() {
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QString>("outcome");  // "refused", "replaced" or "foreign"
        QTest::newRow("no lock") << "none" << "replaced";
        QTest::newRow("a live program's lock") << "live" << "refused";
        QTest::newRow("a lock whose program is gone") << "gone" << "replaced";
        QTest::newRow("a lock that names no program") << "garbage" << "replaced";
        QTest::newRow("another user's lock naming PID 1") << "planted" << "replaced";
        QTest::newRow("a named pipe") << "fifo" << "foreign";
        QTest::newRow("a link to /dev/zero") << "zero" << "foreign";
        QTest::newRow("a link to a live program's lock") << "link" << "foreign";
        QTest::newRow("a folder") << "folder" << "foreign";
        QTest::newRow("a gigabyte") << "huge" << "foreign";
    }
    void lockDirectory() {
        QFETCH(QString, existing);
        QFETCH(QString, outcome);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("LCK..ttyUSB0"));
        const std::string path = file.toStdString();
        // A live child named "minicom"; its PID fills the live, link and huge rows, and the
        // refusal must name it.
        HolderProcess other({.name = "minicom"});
        if (existing == "live") writeFile(file, platform::lockFileContents(other.pid()));
        // The "gone" row gets its PID from HolderProcess::vanishedPid().
        if (existing == "gone") writeFile(file, platform::lockFileContents(HolderProcess::vanishedPid()));
        if (existing == "garbage") writeFile(file, "garbage\n");
        if (existing == "planted") {
            // PID 1 is running. As root the file is handed to uid 65534, which is not root.
            // Otherwise it belongs to the test's own non-root user, and replacement is still
            // expected.
            writeFile(file, platform::lockFileContents(1));
            // Written by a user who is neither root nor the owner of PID 1.
            if (::geteuid() == 0) QCOMPARE(::chown(path.c_str(), 65534, 65534), 0);
        }
        // Reading a FIFO with no writer would block, which the lock must not do.
        if (existing == "fifo") QCOMPARE(::mkfifo(path.c_str(), 0644), 0);
        // A link to an endless device; following it would read without end.
        if (existing == "zero") QCOMPARE(::symlink("/dev/zero", path.c_str()), 0);
        if (existing == "link") {
            writeFile(dir.filePath(QStringLiteral("elsewhere")), platform::lockFileContents(other.pid()));
            // A relative link resolved inside the temporary directory. Its target holds a live
            // lock, yet the link itself must be reported as foreign, not followed and refused.
            QCOMPARE(::symlink("elsewhere", path.c_str()), 0);
        }
        if (existing == "folder") QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("LCK..ttyUSB0")));
        if (existing == "huge") {
            writeFile(file, platform::lockFileContents(other.pid()));
            // 1 << 30 is 1073741824 bytes, a file too large to read as a lock.
            QCOMPARE(::truncate(path.c_str(), qint64(1) << 30), 0);  // sparse: no disk needed
        }
        struct stat before {};
        // lstat records the entry itself, not a link's target, so the foreign case can prove it
        // was left as it was.
        const bool existed = ::lstat(path.c_str(), &before) == 0;
        // Foreign entries are not read here: a FIFO would block and the huge file would read a
        // gigabyte.
        const QByteArray bytesBefore = outcome == "foreign" ? QByteArray() : fileBytes(file);

        UucpLock lock({dir.path().toStdString()});
        // A Refusal comes back only when a live holder is found. Foreign entries do not refuse and
        // are only recorded.
        const std::optional<UucpLock::Refusal> refusal = lock.acquire({"LCK..ttyUSB0"});
        QCOMPARE(refusal.has_value(), outcome == "refused");
        // A refusal names the lock file and the holder's PID and program name, and leaves the
        // file's bytes untouched.
        if (outcome == "refused") {
            QCOMPARE(QString::fromStdString(refusal->file), file);
            QCOMPARE(refusal->holder, (PortHolder{other.pid(), "minicom"}));
            QCOMPARE(fileBytes(file), bytesBefore);
            QVERIFY(lock.foreignLocks().empty());
            return;
        }
        if (outcome == "foreign") {
            // Exactly one foreign entry, with a non-empty description. Unchanged inode, mode and
            // size show it was neither replaced nor rewritten, and release leaves it in place.
            QCOMPARE(lock.foreignLocks().size(), size_t(1));
            QCOMPARE(QString::fromStdString(lock.foreignLocks().front().file), file);
            QVERIFY(!lock.foreignLocks().front().what.empty());
            struct stat after {};
            QCOMPARE(::lstat(path.c_str(), &after), 0);
            QVERIFY(existed);
            QCOMPARE(after.st_ino, before.st_ino);
            QCOMPARE(after.st_mode, before.st_mode);
            QCOMPARE(after.st_size, before.st_size);
            lock.release();
            QCOMPARE(::lstat(path.c_str(), &after), 0);
            return;
        }
        QVERIFY(lock.foreignLocks().empty());
        // The file now holds our own PID in the lock format, readable by other users so other
        // programs can check it.
        QCOMPARE(fileBytes(file), QByteArray::fromStdString(platform::lockFileContents(::getpid())));
        QCOMPARE(QFileInfo(file).permissions() & QFile::ReadOther, QFile::ReadOther);
        // The file the lock was written in under a name of its own is gone.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("LCK..ttyUSB0")});
        lock.release();
        // release removes the lock this object wrote.
        QVERIFY(!QFile::exists(file));
    }

    // A program starting at the same moment reads an empty lock file as stale and removes
    // it: under its name a lock must appear whole. The folder's events tell whether the
    // lock's name was ever written to, however fast the writer was.
    void lockAppearsWhole() {
        QTemporaryDir dir;
        // A stale lock in the way is replaced in the same manner.
        writeFile(dir.filePath(QStringLiteral("LCK..ttyACM1")),
                  platform::lockFileContents(HolderProcess::vanishedPid()));
        // Non-blocking, so the read loop below ends once the queued events are drained instead of
        // waiting.
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        QVERIFY(::inotify_add_watch(watch, dir.path().toLocal8Bit().constData(),
                                    IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO) >= 0);
        UucpLock lock({dir.path().toStdString()});
        // LCK..ttyACM0 is free and LCK..ttyACM1 holds a stale lock; both must be taken.
        QVERIFY(!lock.acquire({"LCK..ttyACM0", "LCK..ttyACM1"}).has_value());

        QStringList appeared;
        QStringList writtenUnderTheName;
        // Aligned so the bytes can be read as inotify_event headers.
        alignas(struct inotify_event) char events[16384];
        ssize_t n = 0;
        while ((n = ::read(watch, events, sizeof events)) > 0) {
            for (const char* at = events; at < events + n;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(at);
                // Each event is a fixed header followed by len bytes of name, so the cursor moves
                // by both.
                at += sizeof(struct inotify_event) + event->len;
                const QString name = QString::fromLocal8Bit(event->name);
                // Other names, such as the temporary file the lock is first written in, are
                // ignored.
                if (!name.startsWith(QStringLiteral("LCK.."))) continue;
                if (event->mask & (IN_CREATE | IN_MOVED_TO)) appeared << name;
                if (event->mask & (IN_MODIFY | IN_CLOSE_WRITE)) writtenUnderTheName << name;
            }
        }
        ::close(watch);
        // Each lock name appears once, in order. LCK..ttyACM1 existed before the watch, so its
        // replacement can only show up as a move onto the name.
        QCOMPARE(appeared, (QStringList{"LCK..ttyACM0", "LCK..ttyACM1"}));
        // No write ever happens under a lock name, so the contents arrive whole through the move.
        QCOMPARE(writtenUnderTheName, QStringList());
        for (const char* name : {"LCK..ttyACM0", "LCK..ttyACM1"})
            QCOMPARE(fileBytes(dir.filePath(QString::fromLatin1(name))),
                     QByteArray::fromStdString(platform::lockFileContents(::getpid())));
    }

    // Whose lock is honoured: root's, and that of the user who runs the program it names.
    void lockOwnerMustOwnTheProgram_data() {
        QTest::addColumn<uint>("fileOwner");
        QTest::addColumn<uint>("programOwner");
        QTest::addColumn<bool>("honoured");
        QTest::newRow("root's lock of another user's program") << uint(0) << uint(65534) << true;
        QTest::newRow("the program owner's own lock") << uint(65534) << uint(65534) << true;
        QTest::newRow("a third user's lock") << uint(65533) << uint(65534) << false;
        QTest::newRow("a user's lock of root's program") << uint(65534) << uint(0) << false;
    }
    void lockOwnerMustOwnTheProgram() {
        QFETCH(uint, fileOwner);
        QFETCH(uint, programOwner);
        QFETCH(bool, honoured);
        // Giving files and folders other owners needs chown as root.
        if (::geteuid() != 0)
            QSKIP("the suite does not run as root: only root can give files and programs other owners");
        // The program's owner is what its folder under /proc says; a fake /proc tells it here.
        QTemporaryDir proc;
        HolderProcess other({.name = "picocom"});
        const QString processDir = proc.filePath(QString::number(other.pid()));
        QVERIFY(QDir(proc.path()).mkdir(QString::number(other.pid())));
        writeFile(processDir + QStringLiteral("/comm"), "picocom\n");
        QCOMPARE(::chown(processDir.toLocal8Bit().constData(), programOwner, programOwner), 0);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("LCK..ttyACM0"));
        writeFile(file, platform::lockFileContents(other.pid()));
        QCOMPARE(::chown(file.toLocal8Bit().constData(), fileOwner, fileOwner), 0);

        const platform::LockFileState state =
            platform::inspectLockFile(file.toStdString(), proc.path().toStdString());
        QCOMPARE(int(state.kind),
                 int(honoured ? platform::LockFileState::Kind::Held : platform::LockFileState::Kind::Stale));
        // UucpLock gets the same fake proc root, so acquire is refused exactly when the lock is
        // honoured.
        UucpLock lock({dir.path().toStdString()}, proc.path().toStdString());
        QCOMPARE(lock.acquire({"LCK..ttyACM0"}).has_value(), honoured);
    }

    // Every name is checked in every directory (the first one gets ours), each directory
    // once however it is reached.
    void lockDirectoriesAndNames() {
        QTemporaryDir first;
        QTemporaryDir second;
        HolderProcess other({});
        UucpLock lock(
            {first.path().toStdString(), first.path().toStdString() + "/.", second.path().toStdString()});
        writeFile(second.filePath(QStringLiteral("LCK..3")), platform::lockFileContents(other.pid()));
        // LCK..3 in the second folder is live, so acquire refuses and writes nothing, not even
        // LCK..ttyV0 in the first folder.
        QVERIFY(lock.acquire({"LCK..ttyV0", "LCK..3"}).has_value());
        QVERIFY(!QFile::exists(first.filePath(QStringLiteral("LCK..ttyV0"))));

        QFile::remove(second.filePath(QStringLiteral("LCK..3")));
        // With the live lock gone, both names are written in the first folder only.
        QVERIFY(!lock.acquire({"LCK..ttyV0", "LCK..3"}).has_value());
        QVERIFY(QFile::exists(first.filePath(QStringLiteral("LCK..ttyV0"))));
        QVERIFY(QFile::exists(first.filePath(QStringLiteral("LCK..3"))));
        QVERIFY(!QFile::exists(second.filePath(QStringLiteral("LCK..3"))));
    }

    // A lock that another program took over after ours stays its own when we let go.
    void releaseLeavesOtherLocksAlone() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("LCK..ttyS0"));
        UucpLock lock({dir.path().toStdString()});
        QVERIFY(!lock.acquire({"LCK..ttyS0"}).has_value());
        // Another program takes over the name after we acquired it; release must see that the file
        // no longer names us.
        writeFile(file, platform::lockFileContents(4242));
        lock.release();
        QCOMPARE(fileBytes(file), QByteArray("      4242\n"));
    }

    void missingLockDirectoryLocksNothing() {
        // A lock folder that does not exist gives nothing to check or write, and acquire succeeds.
        UucpLock lock({"/nonexistent/lock"});
        QVERIFY(!lock.acquire({"LCK..ttyS0"}).has_value());
    }

    // ---- Programs that hold a device

    void ptySlaveIndex_data() {
        QTest::addColumn<uint>("major");
        QTest::addColumn<uint>("minor");
        QTest::addColumn<std::optional<int>>("index");
        using P = std::optional<int>;
        // The rows fit index = (major - 136) * 256 + minor for majors 136 to 143. 137 and 44 give
        // 256 + 44 = 300, and 143 and 255 give 7 * 256 + 255 = 2047.
        QTest::newRow("first slave") << 136u << 0u << P(0);
        QTest::newRow("slave 3") << 136u << 3u << P(3);
        QTest::newRow("slave 300") << 137u << 44u << P(300);
        QTest::newRow("last major") << 143u << 255u << P(2047);
        // Majors outside that range are not pseudo-terminal slaves and give no index.
        QTest::newRow("USB adapter") << 188u << 0u << P();
        QTest::newRow("on-board UART") << 4u << 64u << P();
        QTest::newRow("multiplexer") << 5u << 2u << P();
    }
    void ptySlaveIndex() {
        QFETCH(uint, major);
        QFETCH(uint, minor);
        QFETCH(std::optional<int>, index);
        QCOMPARE(platform::ptySlaveIndex(major, minor), index);
    }

    void ptyIndexFromFdinfo_data() {
        QTest::addColumn<QByteArray>("fdinfo");
        QTest::addColumn<std::optional<int>>("index");
        using P = std::optional<int>;
        // The index comes from the tty-index line, which only a pseudo-terminal master's fdinfo
        // carries.
        QTest::newRow("master") << QByteArray(
                                       "pos:\t0\nflags:\t0100002\nmnt_id:\t29\nino:\t2\ntty-index:\t7\n")
                                << P(7);
        // A last line without a newline is still parsed.
        QTest::newRow("no line end") << QByteArray("pos:\t0\ntty-index:\t12") << P(12);
        QTest::newRow("another file") << QByteArray("pos:\t0\nflags:\t02\nmnt_id:\t29\nino:\t1043\n") << P();
        QTest::newRow("empty") << QByteArray() << P();
    }
    void ptyIndexFromFdinfo() {
        QFETCH(QByteArray, fdinfo);
        QFETCH(std::optional<int>, index);
        QCOMPARE(platform::ptyIndexFromFdinfo(fdinfo.toStdString()), index);
    }

    void otherHolders_data() {
        // PID 100 is passed as our own and never reported. A process that holds the master of
        // pseudo-terminal 3 is not reported when the device is that slave, but a master of 4 or a
        // non-slave device does not excuse it.
        QTest::addColumn<QList<int>>("holding");    // pids that hold the device
        QTest::addColumn<QList<int>>("masterOf3");  // pids that hold the master of pseudo-terminal 3
        QTest::addColumn<QList<int>>("masterOf4");
        QTest::addColumn<bool>("slave3");  // the device is the slave of pseudo-terminal 3
        QTest::addColumn<QList<int>>("holders");
        using L = QList<int>;
        QTest::newRow("nobody") << L{} << L{} << L{} << true << L{};
        QTest::newRow("only us") << L{100} << L{} << L{} << true << L{};
        QTest::newRow("a reader") << L{200} << L{} << L{} << true << L{200};
        QTest::newRow("the emulator keeps the slave") << L{300} << L{300} << L{} << true << L{};
        QTest::newRow("the emulator and a reader") << L{200, 300} << L{300} << L{} << true << L{200};
        QTest::newRow("master of another pseudo-terminal") << L{400} << L{} << L{400} << true << L{400};
        QTest::newRow("master elsewhere, the slave held") << L{400} << L{400} << L{} << false << L{400};
        QTest::newRow("several readers") << L{200, 500} << L{} << L{} << true << L{200, 500};
    }
    void otherHolders() {
        QFETCH(QList<int>, holding);
        QFETCH(QList<int>, masterOf3);
        QFETCH(QList<int>, masterOf4);
        QFETCH(bool, slave3);
        QFETCH(QList<int>, holders);
        std::vector<ProcessHandles> processes;
        for (int pid : {100, 200, 300, 400, 500}) {
            // Fields in order: PID, program name, whether it holds the device, and the indices of
            // pseudo-terminal masters it holds.
            ProcessHandles p{pid, "p" + std::to_string(pid), holding.contains(pid), {}};
            if (masterOf3.contains(pid)) p.ptyMasters.push_back(3);
            if (masterOf4.contains(pid)) p.ptyMasters.push_back(4);
            // Processes are built in ascending PID order, and the expected holders follow that
            // order.
            processes.push_back(p);
        }
        QList<int> got;
        for (const PortHolder& h :
             platform::otherHolders(processes, 100, slave3 ? std::optional<int>(3) : std::nullopt)) {
            // Each holder keeps the program name of its process.
            QCOMPARE(h.program, "p" + std::to_string(h.pid));
            got << h.pid;
        }
        QCOMPARE(got, holders);
    }

    // The scan sees a program holding the slave, and names the pseudo-terminal whose
    // master an emulator holds.
    void scanSeesHoldersAndEmulators() {
        PtyDevice device;
        // One child opens the slave of the test's own pseudo-terminal; the other opens a
        // pseudo-terminal of its own and keeps its master.
        HolderProcess reader({.open = device.slavePath(), .name = "reader"});
        HolderProcess emulator({.ownPseudoTerminal = true, .name = "emulator"});
        const std::vector<ProcessHandles> forDevice =
            platform::scanProcesses("/proc", deviceNumber(device.slavePath()));
        bool sawReader = false;
        bool sawEmulator = false;
        for (const ProcessHandles& p : forDevice) {
            if (p.pid == reader.pid()) {
                sawReader = true;
                QVERIFY(p.holdsDevice);
                QCOMPARE(p.program, std::string("reader"));
                QVERIFY(p.ptyMasters.empty());
            }
            if (p.pid == emulator.pid()) {
                sawEmulator = true;
                QVERIFY(!p.holdsDevice);
                // The emulator's master index must match the number in its own slave path.
                QCOMPARE(p.ptyMasters, std::vector<int>{ptyIndex(emulator.slavePath())});
            }
            // The test keeps only PtyDevice's master, so it does not count as holding the slave.
            if (p.pid == ::getpid()) QVERIFY(!p.holdsDevice);  // the test holds only the master
        }
        QVERIFY(sawReader);
        QVERIFY(sawEmulator);
    }
};

// The class declares Q_OBJECT inside this .cpp file, so the .moc include that follows is needed to
// build it.
SARVIK_TEST_MAIN(PortBusyTest)
#include "port_busy_test.moc"
