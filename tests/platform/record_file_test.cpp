/*
 * Exercises the platform record-file functions on real files, with a fresh temporary folder for
 * each test. The reading cases check the size cap, reading into a caller's buffer, the
 * missing-file state and the refusal of anything that is not a regular file. The writing cases
 * check that a save keeps mode, owner, symbolic links and hard links, refuses foreign links and
 * planted files, and can rewrite in place when no new entry can be made. The last cases kill saves
 * part-way and check removeSaveLeftovers. Anything that changes ownership forks a child through
 * runAsOtherUser, and the cases that need root skip without it.
 */
#include "platform/record_file.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <random>
#include <string>

#include "support/small_file_system.h"

using platform::readRecordFile;
using platform::RecordFileRead;
using platform::writeRecordFile;

namespace {

constexpr uid_t kOtherUser = 65534;  // "nobody": someone who is not us
// The byte cap passed to readRecordFile in most tests, and the default length of pattern data.
constexpr size_t kSize = 12800;

// Deterministic contents: byte i is seed plus i mod 97. So pattern('a', 3) is "abc", different
// seeds give different bytes, and a prefix never depends on the total length.
std::string pattern(char seed, size_t size = kSize) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(seed + static_cast<char>(i % 97));
    return s;
}

// Writes with plain open and write so that setup never goes through the code under test. O_TRUNC
// replaces any earlier contents. A failed check here returns only from put, but the test is
// already marked failed.
void put(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// Reads back through readRecordFile with a 1 MiB cap. Any state other than Read becomes "<error
// text>", so a comparison with pattern data fails instead of matching empty bytes.
std::string contents(const std::string& path) {
    const RecordFileRead r = readRecordFile(path, 1 << 20);
    return r.state == RecordFileRead::State::Read ? r.bytes : "<" + r.error + ">";
}

// Uses lstat so that a symbolic link is described itself, not its target. If the call fails, st
// stays zeroed and every mode test on it is false.
struct stat statOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

// Lists hidden and system entries too, sorted by name, so a leftover dot-named temporary from a
// save shows up in the comparisons.
QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool isRoot() { return ::geteuid() == 0; }

// Runs fn in a child process, as another user when we are root, and returns its exit code.
int runAsOtherUser(const std::function<int()>& fn) {
    // The child drops supplementary groups, then its group, then its user. The user goes last
    // because once it is dropped the group can no longer be changed. _exit keeps the child from
    // running the parent's exit handlers.
    const pid_t child = ::fork();
    if (child == 0) {
        // Exit code 99 reports that the identity could not be dropped. When not root, fn simply
        // runs as the current user.
        if (isRoot() && (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0))
            ::_exit(99);
        ::_exit(fn());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal is reported as 98, which no check here treats as success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

// Forks a child that exits at once and reaps it, so the returned pid names a process that has
// already ended.
pid_t deadPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

}  // namespace

// The one way the terminal reads and writes its record files.
class RecordFileTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Joins a name onto the current temporary folder. A name may contain '/' to reach a subfolder
    // made by the test.
    std::string path(const char* name) const { return QDir(m_dir.path()).filePath(QString::fromLatin1(name)).toStdString(); }

private slots:
    void init() { QVERIFY(m_dir.isValid()); }
    void cleanup() {
        // Give the folder back its rights so that it can be removed.
        ::chmod(m_dir.path().toLocal8Bit().constData(), 0700);
        m_dir.remove();
        // Each test then starts in a new, empty temporary folder.
        m_dir = QTemporaryDir();
    }

    // ---- Reading

    void readsAtMostWhatTheFormatUses_data() {
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("shorter than the format") << qint64(100) << qint64(100);
        QTest::newRow("exactly the format") << qint64(kSize) << qint64(kSize);
        QTest::newRow("a record more") << qint64(kSize + 256) << qint64(kSize);
        // Truncating to a gigabyte makes a sparse file, and only the first kSize bytes may come
        // back.
        QTest::newRow("a gigabyte") << qint64(1) * 1024 * 1024 * 1024 << qint64(kSize);
    }
    void readsAtMostWhatTheFormatUses() {
        QFETCH(qint64, fileSize);
        QFETCH(qint64, expected);
        const std::string file = path("OldCmd");
        // Writes at most kSize pattern bytes, then truncate sets the real size. For example, kSize
        // + 256 leaves 256 zero bytes after the pattern, and none of them may be read.
        put(file, pattern('a').substr(0, static_cast<size_t>(std::min<qint64>(fileSize, kSize))));
        QCOMPARE(::truncate(file.c_str(), fileSize), 0);  // sparse: no disk needed
        const RecordFileRead r = readRecordFile(file, kSize);
        QCOMPARE(int(r.state), int(RecordFileRead::State::Read));
        QCOMPARE(qint64(r.bytes.size()), expected);
        // The bytes read must be an exact prefix of the pattern, which also shows that the zero
        // bytes past the cap were never read.
        QVERIFY(r.bytes == pattern('a').substr(0, static_cast<size_t>(expected)));
    }

    // Read into memory the caller holds: no more than it has room for, and what came is
    // counted; bytes after that are the caller's own.
    void readsIntoTheCallersMemory_data() {
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("shorter than the room") << qint64(100) << qint64(100);
        QTest::newRow("larger than the room") << qint64(kSize + 256) << qint64(kSize);
    }
    void readsIntoTheCallersMemory() {
        QFETCH(qint64, fileSize);
        QFETCH(qint64, expected);
        const std::string file = path("OldCmd");
        // A prefix of the longer pattern equals the same prefix of pattern('a'), because byte i
        // depends only on i.
        put(file, pattern('a', kSize + 256).substr(0, static_cast<size_t>(fileSize)));
        // The '#' filler shows which bytes of the caller's buffer were touched.
        std::string room(kSize, '#');
        const platform::RecordFileFill r = platform::readRecordFileInto(file, room);
        QCOMPARE(int(r.state), int(RecordFileRead::State::Read));
        QCOMPARE(qint64(r.size), expected);
        QVERIFY(room.substr(0, r.size) == pattern('a').substr(0, r.size));
        // Bytes past the reported size keep their '#'. For the 100-byte file, all 12700 later
        // bytes stay '#'.
        QVERIFY(room.substr(r.size) == std::string(kSize - r.size, '#'));

        // The same buffer, with a named pipe now at the name: the read must fail at once with
        // kNotARegularFile and report zero bytes, not wait for a writer.
        QCOMPARE(::unlink(file.c_str()), 0);
        QCOMPARE(::mkfifo(file.c_str(), 0644), 0);
        const platform::RecordFileFill pipe = platform::readRecordFileInto(file, room);
        QCOMPARE(int(pipe.state), int(RecordFileRead::State::Failed));
        QCOMPARE(pipe.size, size_t(0));
        QCOMPARE(QString::fromStdString(pipe.error), QString::fromUtf8(platform::kNotARegularFile));
    }

    void missingFileIsNotAnError() {
        const RecordFileRead r = readRecordFile(path("OldCmd"), kSize);
        // A missing file has its own state, separate from Failed, and carries no error text.
        QCOMPARE(int(r.state), int(RecordFileRead::State::Missing));
        QVERIFY(r.error.empty());
    }

    // What stands in a record file's place but is no file is refused at once: a device
    // would be read for ever, a pipe would hold the program at open().
    void onlyRegularFilesAreRead_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to /dev/zero") << QStringLiteral("zero");
        QTest::newRow("named pipe") << QStringLiteral("fifo");
        QTest::newRow("folder") << QStringLiteral("folder");
    }
    void onlyRegularFilesAreRead() {
        QFETCH(QString, kind);
        const std::string file = path("OldCmd");
        if (kind == QLatin1String("zero")) QCOMPARE(::symlink("/dev/zero", file.c_str()), 0);
        if (kind == QLatin1String("fifo")) QCOMPARE(::mkfifo(file.c_str(), 0644), 0);
        if (kind == QLatin1String("folder")) QCOMPARE(::mkdir(file.c_str(), 0755), 0);
        const RecordFileRead r = readRecordFile(file, kSize);
        QCOMPARE(int(r.state), int(RecordFileRead::State::Failed));
        QCOMPARE(QString::fromStdString(r.error), QString::fromUtf8(platform::kNotARegularFile));
        QVERIFY(r.bytes.empty());
        // Nor is anything written into it.
        QVERIFY(writeRecordFile(file, pattern('b')).has_value());
        // The name must still be the same kind of thing afterwards. The link, pipe or folder was
        // not replaced by a regular file.
        QCOMPARE(int(statOf(file).st_mode & S_IFMT),
                 kind == QLatin1String("zero") ? int(S_IFLNK) : kind == QLatin1String("fifo") ? int(S_IFIFO) : int(S_IFDIR));
    }

    void unreadableFileFailsWithTheSystemsText() {
        const std::string file = path("OldCmd");
        put(file, pattern('a'));
        // A file with no rights at all, in a folder opened to 0755 so that the other user can
        // reach it.
        QCOMPARE(::chmod(file.c_str(), 0), 0);
        QCOMPARE(::chmod(m_dir.path().toLocal8Bit().constData(), 0755), 0);
        // Computed in the parent, and the forked child sees the same value through the capture.
        const std::string denied = std::strerror(EACCES);
        QCOMPARE(runAsOtherUser([&] {
                     const RecordFileRead r = readRecordFile(file, kSize);
                     return r.state == RecordFileRead::State::Failed && r.error == denied && r.bytes.empty() ? 0 : 1;
                 }),
                 0);
    }

    // ---- Writing

    void newFileGetsTheUsualRights() {
        const std::string file = path("CfgTerminal");
        // Under umask 022 a new file is expected to come out 0644. The old mask is restored right
        // away so other tests are not affected.
        const mode_t mask = ::umask(022);
        const auto error = writeRecordFile(file, pattern('a', 788));
        ::umask(mask);
        QVERIFY(!error);
        QVERIFY(contents(file) == pattern('a', 788));
        QCOMPARE(int(statOf(file).st_mode & 07777), 0644);
        // Only the file itself may remain, with no temporary from the save.
        QCOMPARE(entries(m_dir.path()), QStringList{QStringLiteral("CfgTerminal")});
    }

    void replacedFileKeepsItsMode_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("0600") << 0600;
        QTest::newRow("0640") << 0640;
        QTest::newRow("0664") << 0664;
    }
    void replacedFileKeepsItsMode() {
        QFETCH(int, mode);
        const std::string file = path("OldCmd");
        put(file, pattern('a'));
        QCOMPARE(::chmod(file.c_str(), static_cast<mode_t>(mode)), 0);
        // The replaced file must keep the mode it had before, whatever that mode is.
        QVERIFY(!writeRecordFile(file, pattern('b')));
        QVERIFY(contents(file) == pattern('b'));
        QCOMPARE(int(statOf(file).st_mode & 07777), mode);
    }

    // The link stays a link; the file it names gets the new contents, and the save's own
    // temporary file was made beside that file, not beside the link.
    void symbolicLinkStaysALink() {
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("store")));
        const std::string target = path("store/real");
        put(target, pattern('a'));
        const std::string link = path("OldCmd");
        // The link target is relative, so it resolves against the link's own folder.
        QCOMPARE(::symlink("store/real", link.c_str()), 0);
        QVERIFY(!writeRecordFile(link, pattern('b')));
        QVERIFY(S_ISLNK(statOf(link).st_mode));
        QVERIFY(contents(target) == pattern('b'));
        // The top folder holds only the link and store, so no temporary was left beside the link.
        QCOMPARE(entries(m_dir.path()), (QStringList{QStringLiteral("OldCmd"), QStringLiteral("store")}));
        // store holds only real, so the temporary made beside it was also removed.
        QCOMPARE(entries(m_dir.path() + QStringLiteral("/store")), QStringList{QStringLiteral("real")});
    }

    void linkToAMissingFileCreatesItsTarget() {
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("store")));
        const std::string link = path("OldCmd");
        QCOMPARE(::symlink("store/real", link.c_str()), 0);
        // A dangling link of the program's own user is written through, which creates store/real
        // at its target.
        QVERIFY(!writeRecordFile(link, pattern('b')));
        QVERIFY(S_ISLNK(statOf(link).st_mode));
        QVERIFY(contents(path("store/real")) == pattern('b'));
    }

    void hardLinkIsNotSplit() {
        const std::string file = path("OldCmd");
        const std::string other = path("OldCmd.shared");
        put(file, pattern('a'));
        QCOMPARE(::link(file.c_str(), other.c_str()), 0);
        QVERIFY(!writeRecordFile(file, pattern('b')));
        // The same inode on both names means the shared file was written, not swapped for a new
        // one. After a rename-based save, other would still hold the old contents.
        QCOMPARE(statOf(file).st_ino, statOf(other).st_ino);
        QVERIFY(contents(other) == pattern('b'));
        // A shorter record set cuts the file back.
        QVERIFY(!writeRecordFile(file, pattern('c', 100)));
        QVERIFY(contents(other) == pattern('c', 100));
    }

    // Although the folder would let a rename replace it, and although root may write any
    // file: the owner's wish stands.
    void readOnlyFileStaysAsItIs_data() {
        QTest::addColumn<bool>("byRoot");
        QTest::newRow("its owner") << false;
        QTest::newRow("root") << true;
    }
    void readOnlyFileStaysAsItIs() {
        QFETCH(bool, byRoot);
        if (byRoot && !isRoot()) QSKIP("the suite does not run as root, so root's save cannot be tried");
        const std::string file = path("OldCmd");
        put(file, pattern('a'));
        QCOMPARE(::chmod(file.c_str(), 0444), 0);
        // As root, both folder and file go to the other user, so that either save happens in a
        // folder its writer could rename in.
        if (isRoot()) {
            QCOMPARE(::chown(m_dir.path().toLocal8Bit().constData(), kOtherUser, kOtherUser), 0);
            QCOMPARE(::chown(file.c_str(), kOtherUser, kOtherUser), 0);
        }
        const std::string denied = std::strerror(EACCES);
        auto save = [&] {
            const auto error = writeRecordFile(file, pattern('b'));
            // The save counts as passing only if it is refused with the EACCES text.
            return error && *error == denied ? 0 : 1;
        };
        // The root row saves from this process. The owner row saves from a child that runs as the
        // owner.
        QCOMPARE(byRoot ? save() : runAsOtherUser(save), 0);
        QVERIFY(contents(file) == pattern('a'));
        // No temporary may be left after the refused save.
        QCOMPARE(entries(m_dir.path()), QStringList{QStringLiteral("OldCmd")});
    }

    // The owner of a folder can leave links in it that lead anywhere. A link is followed
    // only when the user the program runs as made it (or root did); any other is neither
    // read through nor written through, and nothing is created where it leads.
    void foreignLinksAreNotFollowed_data() {
        QTest::addColumn<QString>("layout");  // how the name leads to store/real
        QTest::addColumn<bool>("byRoot");     // the program runs as root, else as another user
        QTest::addColumn<bool>("targetExists");
        QTest::addColumn<bool>("followed");
        QTest::newRow("own link") << "own" << false << true << true;
        QTest::newRow("own link to a missing file") << "own" << false << false << true;
        QTest::newRow("root's own link") << "own" << true << true << true;
        QTest::newRow("root's link, used by another user") << "root" << false << true << true;
        QTest::newRow("another user's link, used by root") << "foreign" << true << true << false;
        QTest::newRow("another user's link to a missing file") << "foreign" << true << false << false;
        QTest::newRow("another user's link, used by a user") << "foreign" << false << true << false;
        QTest::newRow("own link to another user's link") << "chain" << true << true << false;
        QTest::newRow("own link through another user's folder link") << "folder" << true << true << false;
    }
    void foreignLinksAreNotFollowed() {
        QFETCH(QString, layout);
        QFETCH(bool, byRoot);
        QFETCH(bool, targetExists);
        QFETCH(bool, followed);
        if (!isRoot())
            QSKIP("the suite does not run as root: only root can make a link that another user owns");
        const std::string dir = m_dir.path().toStdString();
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("store")));
        const std::string target = path("store/real");
        if (targetExists) put(target, pattern('a'));
        const std::string name = path("CfgTerminal");
        // me is the user the program runs as: root in this process, otherwise kOtherUser in a
        // child. stranger is a third user, distinct from both.
        const uid_t me = byRoot ? 0 : kOtherUser;
        const uid_t stranger = kOtherUser - 1;
        // lchown changes the owner of the link itself, not of what it points to.
        auto link = [&](const char* to, const std::string& at, uid_t owner) {
            QCOMPARE(::symlink(to, at.c_str()), 0);
            QCOMPARE(::lchown(at.c_str(), owner, owner), 0);
        };
        if (layout == QLatin1String("own")) link("store/real", name, me);
        if (layout == QLatin1String("root")) link("store/real", name, 0);
        if (layout == QLatin1String("foreign")) link("store/real", name, stranger);
        // chain: the program's own link leads to a stranger's link, and only then to the file.
        if (layout == QLatin1String("chain")) {
            link("store/real", path("middle"), stranger);
            link("middle", name, me);
        }
        // folder: the program's own link passes through a stranger's link to the store folder.
        if (layout == QLatin1String("folder")) {
            link("store", path("via"), stranger);
            link("via/real", name, me);
        }
        // Everything is opened to all users so that the only possible reason for a refusal is who
        // owns a link, not a missing right.
        QCOMPARE(::chmod(dir.c_str(), 0777), 0);
        QCOMPARE(::chmod(path("store").c_str(), 0777), 0);
        if (targetExists) QCOMPARE(::chmod(target.c_str(), 0666), 0);

        const std::string notRead = platform::kForeignLinkNotRead;
        const std::string notWritten = platform::kForeignLinkNotWritten;
        const std::string fresh = pattern('b', 788);
        // Each failing step returns its own code, from 1 to 6, so a failing row shows where it
        // stopped.
        auto program = [&]() -> int {
            const RecordFileRead r = readRecordFile(name, 788);
            if (followed) {
                const auto expected =
                    targetExists ? RecordFileRead::State::Read : RecordFileRead::State::Missing;
                if (r.state != expected) return 1;
                // With a 788-byte cap, a followed link gives exactly the first 788 bytes of the
                // target.
                if (targetExists && r.bytes != pattern('a').substr(0, 788)) return 2;
                return writeRecordFile(name, fresh) ? 3 : 0;
            }
            if (r.state != RecordFileRead::State::Failed || r.error != notRead || !r.bytes.empty()) return 4;
            const auto error = writeRecordFile(name, fresh);
            if (!error || *error != notWritten) return 5;
            // After both refusals, recordFileExists must still report the name as existing.
            return platform::recordFileExists(name) ? 0 : 6;
        };
        QCOMPARE(me == 0 ? program() : runAsOtherUser(program), 0);

        // In every row the name is still a link afterwards.
        QVERIFY(S_ISLNK(statOf(name).st_mode));
        if (followed) {
            QVERIFY(contents(target) == fresh);
        } else if (targetExists) {
            QVERIFY(contents(target) == pattern('a'));
        } else {
            // When the target was missing and the link was not followed, nothing was created at
            // the target.
            QCOMPARE(::access(target.c_str(), F_OK), -1);
        }
        // store holds real only if the file was there before or the save followed the link, and
        // never a leftover temporary.
        QCOMPARE(entries(m_dir.path() + QStringLiteral("/store")),
                 targetExists || followed ? QStringList{QStringLiteral("real")} : QStringList{});
    }

    // A working folder the user may not write to, with a file the user may: the file is
    // rewritten where it stands.
    void folderWithoutWriteRightsRewritesInPlace() {
        const std::string file = path("OldCmd");
        put(file, pattern('a'));
        const std::string dir = m_dir.path().toStdString();
        // As root, the file goes to the other user and the folder stays root's at 0755, so the
        // other user may write the file but cannot add entries beside it.
        if (isRoot()) {
            QCOMPARE(::chown(file.c_str(), kOtherUser, kOtherUser), 0);
            QCOMPARE(::chmod(dir.c_str(), 0755), 0);  // root's folder, closed to the other user
        } else {
            // Without root, the user's own folder loses its write right instead.
            QCOMPARE(::chmod(dir.c_str(), 0555), 0);
        }
        const std::string fresh = pattern('b');
        // The child returns 0 only if the save reports no error.
        const int code = runAsOtherUser([&] { return writeRecordFile(file, fresh) ? 1 : 0; });
        QCOMPARE(code, 0);
        QVERIFY(contents(file) == fresh);
        // The in-place rewrite left no temporary in the folder.
        QCOMPARE(entries(m_dir.path()), QStringList{QStringLiteral("OldCmd")});
        // Without the right to the file as well, nothing is written and the error says why.
        QCOMPARE(::chmod(file.c_str(), 0444), 0);
        // A read-only file in a folder that cannot be written leaves no way to save, so an error
        // is expected and the contents stay as they were.
        QCOMPARE(runAsOtherUser([&] { return writeRecordFile(file, pattern('c')) ? 1 : 0; }), 1);
        QVERIFY(contents(file) == fresh);
    }

    // Root saving in someone else's folder leaves the files theirs, so that their next run
    // can still write them.
    void rootKeepsTheOwnerOfAFile() {
        if (!isRoot())
            QSKIP("the suite does not run as root: only root can save a file that another user owns");
        const std::string dir = m_dir.path().toStdString();
        // The folder and the file both belong to the other user, while root does the saving.
        QCOMPARE(::chown(dir.c_str(), kOtherUser, kOtherUser), 0);
        const std::string file = path("OldCmd");
        put(file, pattern('a'));
        QCOMPARE(::chown(file.c_str(), kOtherUser, kOtherUser), 0);
        QCOMPARE(::chmod(file.c_str(), 0600), 0);
        // After root's save, the owner, group and 0600 mode must be unchanged.
        QVERIFY(!writeRecordFile(file, pattern('b')));
        const struct stat st = statOf(file);
        QCOMPARE(st.st_uid, kOtherUser);
        QCOMPARE(st.st_gid, gid_t(kOtherUser));
        QCOMPARE(int(st.st_mode & 07777), 0600);
        // A new file that root creates in this folder is expected to belong to the folder's owner
        // too.
        QVERIFY(!writeRecordFile(path("CfgTerminal"), pattern('c', 788)));
        QCOMPARE(statOf(path("CfgTerminal")).st_uid, kOtherUser);
        // Writing again as that owner must succeed, which shows the files stay usable for the
        // owner.
        QCOMPARE(runAsOtherUser([&] { return writeRecordFile(file, pattern('d')) ? 1 : 0; }), 0);
        QVERIFY(contents(file) == pattern('d'));
    }

    // A file that someone else may have put at the name, for the user to write: a second
    // name for a file elsewhere (a hard link, which needs no right to the file where
    // fs.protected_hardlinks is 0), in a folder that is not the user's alone; or, in a shared
    // folder with the sticky bit, another user's file, which he would go on reading. Neither
    // is written, in place or by a rename, and the message says why.
    void plantedFilesAreNotWritten_data() {
        QTest::addColumn<int>("folderOwner");  // of the folder that holds the name
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("fileOwner");
        QTest::addColumn<bool>("hardLink");  // the name is a second link to vault/file
        QTest::addColumn<int>("writer");     // who saves: 0 root, else that user
        QTest::addColumn<QString>("error");  // empty: saved
        const int other = int(kOtherUser), stranger = int(kOtherUser - 1);
        const QString hardLink = QString::fromUtf8(platform::kHardLinkNotWritten);
        const QString planted = QString::fromUtf8(platform::kPlantedFileNotWritten);
        // Every hard-link row is refused, whoever owns the folder. Each of these folders can be
        // written by someone other than the saver, or belongs to someone else.
        QTest::newRow("root-only file linked from another user's folder")
            << other << 0755 << 0 << true << 0 << hardLink;
        QTest::newRow("root-only file linked from a shared sticky folder of root's")
            << 0 << 01777 << 0 << true << 0 << hardLink;
        QTest::newRow("root-only file linked from a folder of root's that others write")
            << 0 << 0777 << 0 << true << 0 << hardLink;
        QTest::newRow("the user's own file linked from another user's folder")
            << stranger << 0777 << other << true << other << hardLink;
        // Across the sticky rows, a file owned by neither the writer nor the folder's owner is
        // refused. The last three rows, which match neither rule, are saved.
        QTest::newRow("another user's file in a shared sticky folder, root saves")
            << 0 << 01777 << other << false << 0 << planted;
        QTest::newRow("another user's file in a sticky folder his group writes")
            << 0 << 01770 << other << false << 0 << planted;
        QTest::newRow("another user's file in a shared sticky folder, a user saves")
            << 0 << 01777 << stranger << false << other << planted;
        QTest::newRow("the sticky folder's owner's file")
            << other << 01777 << other << false << 0 << QString();
        QTest::newRow("own file in a shared sticky folder") << 0 << 01777 << 0 << false << 0 << QString();
        QTest::newRow("another user's file in a shared folder without the sticky bit")
            << 0 << 0777 << other << false << 0 << QString();
    }
    void plantedFilesAreNotWritten() {
        QFETCH(int, folderOwner);
        QFETCH(int, folderMode);
        QFETCH(int, fileOwner);
        QFETCH(bool, hardLink);
        QFETCH(int, writer);
        QFETCH(QString, error);
        if (!isRoot()) QSKIP("the suite does not run as root: only root can give files to other users");
        // Opens the temporary folder so that the other user can reach shared and vault.
        QCOMPARE(::chmod(m_dir.path().toLocal8Bit().constData(), 0755), 0);
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("shared")));
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("vault")));
        const std::string folder = path("shared");
        const std::string name = path("shared/CfgTerminal");
        // file is the inode that is checked afterwards: vault/file for hard-link rows, otherwise
        // the name itself.
        const std::string file = hardLink ? path("vault/file") : name;
        put(file, pattern('a'));
        QCOMPARE(::chown(file.c_str(), uid_t(fileOwner), gid_t(fileOwner)), 0);
        // The hard-linked file is 0600, so only its owner may use it. The plain file is 0666, so
        // file rights never cause a refusal.
        QCOMPARE(::chmod(file.c_str(), hardLink ? 0600 : 0666), 0);
        if (hardLink) QCOMPARE(::link(file.c_str(), name.c_str()), 0);
        // Its group is the other user's, so that a folder his group writes is open to him.
        QCOMPARE(::chown(folder.c_str(), uid_t(folderOwner), gid_t(kOtherUser)), 0);
        QCOMPARE(::chmod(folder.c_str(), mode_t(folderMode)), 0);

        const std::string expected = error.toStdString();
        const std::string fresh = pattern('b', 788);
        // An empty expected text means the save must succeed. Otherwise its error must be exactly
        // the expected message.
        auto save = [&] { return writeRecordFile(name, fresh).value_or(std::string()) == expected ? 0 : 1; };
        QCOMPARE(writer == 0 ? save() : runAsOtherUser(save), 0);

        // The contents change only in rows that save. The owner stays and the link count stays, so
        // nothing was split or removed.
        QVERIFY(contents(file) == (error.isEmpty() ? fresh : pattern('a')));
        QCOMPARE(int(statOf(file).st_uid), fileOwner);
        QCOMPARE(int(statOf(name).st_nlink), hardLink ? 2 : 1);
        // shared must hold only the name, with no temporary from a save or a refusal.
        QCOMPARE(entries(QString::fromStdString(folder)), QStringList{QStringLiteral("CfgTerminal")});
    }

    // On a full disk a file that already has its size is rewritten in its own blocks.
    void fullDiskRewritesInPlace() {
        const testing_support::SmallFileSystem disk;
        // A non-empty problem() text is the reason given for skipping.
        if (!disk.problem().isEmpty()) QSKIP(qPrintable(disk.problem()));
        const std::string file = disk.path("OldCmd");
        put(file, pattern('a'));
        disk.fill("filler");
        // Creating a new file must now fail, which confirms that no space is left.
        QVERIFY(writeRecordFile(disk.path("other"), pattern('c')));
        // The existing file of the same size must still save, using its own blocks.
        QVERIFY(!writeRecordFile(file, pattern('b')));
        QVERIFY(contents(file) == pattern('b'));
        // Neither the failed new file nor any temporary remains.
        QCOMPARE(entries(disk.folder()), (QStringList{QStringLiteral("OldCmd"), QStringLiteral("filler")}));
    }

    // ---- A save killed part-way

    void killedSaveLeavesOldOrNewAndNoLeftover() {
        const std::string file = path("OldCmd");
        // b is 4096 bytes longer than a, so a torn save shows up as a length or content mismatch.
        const std::string a = pattern('a'), b = pattern('b', kSize + 4096);
        put(file, a);
        // A fixed seed makes the kill delays the same on every run.
        std::mt19937 random(12345);
        std::uniform_int_distribution<int> delayUs(0, 3000);
        for (int trial = 0; trial < 100; ++trial) {
            const pid_t child = ::fork();
            if (child == 0) {
                // The child alternates b and a for ever, starting with b, until it is killed.
                for (int i = 0;; ++i) writeRecordFile(file, i % 2 ? a : b);
            }
            ::usleep(static_cast<useconds_t>(delayUs(random)));
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            // Whenever the kill lands, the file must be exactly a or exactly b.
            const std::string now = contents(file);
            QVERIFY2(now == a || now == b, qPrintable(QStringLiteral("trial %1: a torn file of %2 bytes")
                                                          .arg(trial)
                                                          .arg(now.size())));
            // The killed child's temporary, if any, must be removed, leaving only OldCmd.
            platform::removeSaveLeftovers(file);
            QCOMPARE(entries(m_dir.path()), QStringList{QStringLiteral("OldCmd")});
        }
    }

    void leftoversOfLiveSavesAndOtherFilesStay() {
        const std::string file = path("OldCmd");
        put(file, pattern('a'));
        // dead names a process that has ended, so its temporary is the only one expected to go.
        const QString dead = QStringLiteral(".OldCmd.saving-%1").arg(deadPid());
        const QString live = QStringLiteral(".OldCmd.saving-1");  // init never ends
        // The running process's own temporary must stay, as must files with another base name or
        // without the .saving- form.
        const QString ours = QStringLiteral(".OldCmd.saving-%1").arg(::getpid());
        for (const QString& name : {dead, live, ours, QStringLiteral("OldCmd.backup"), QStringLiteral(".CmdConfig.saving-x")})
            put(path(name.toLatin1().constData()), "x");
        platform::removeSaveLeftovers(file);
        QStringList expected{QStringLiteral("OldCmd"), live, ours, QStringLiteral("OldCmd.backup"),
                             QStringLiteral(".CmdConfig.saving-x")};
        // Both lists are sorted the same way, so only their contents are compared.
        expected.sort();
        QStringList now = entries(m_dir.path());
        now.sort();
        QCOMPARE(now, expected);
    }
};

QTEST_GUILESS_MAIN(RecordFileTest)
#include "record_file_test.moc"
