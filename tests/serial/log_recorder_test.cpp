/*
 * Tests serial::LogRecorder's createAt() and openAt() against whatever already stands at the
 * chosen name in a fresh temporary folder: nothing, an old log, a symbolic or hard link, a pipe or
 * a folder. Each case builds that layout with POSIX calls and asks the recorder to create the log.
 * It then compares the returned message text and isOpen(), and reads back both the name and any
 * link target to see which file, if any, was written. Cases that need files owned by another user
 * are skipped unless the test runs as root.
 */
#include "serial/log_recorder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "platform/record_file.h"
#include "support/test_main.h"

// A log file at a path the user named: created or emptied there, but only as a regular
// file, and never through a link that another user may have left in a shared folder.
class LogRecorderTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    // Joins a relative name onto this test's temporary folder, so "store/real" becomes
    // <dir>/store/real.
    std::string path(const char* name) const {
        return (m_dir->path() + '/' + QLatin1String(name)).toStdString();
    }
    // A file that cannot be opened for reading reads as "<missing>", which lets rows expect
    // "<missing>" for a target that was never created.
    static QByteArray contents(const std::string& name) {
        QFile f(QString::fromStdString(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Opening WriteOnly truncates the file. If the open fails, QVERIFY marks the test failed but
    // returns only from this helper, so the caller carries on.
    static void put(const std::string& name, const QByteArray& bytes) {
        QFile f(QString::fromStdString(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private slots:
    // Replacing the pointer deletes the previous folder and its contents, so each test function
    // and data row starts empty.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    // In the target column, "new" and "old" never write store/real, so it stays missing. For "own"
    // the log follows the link and writes the line there. Each refused layout must leave
    // "precious" untouched.
    void createsWhereNamed_data() {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("error");      // empty: the log goes where the name leads
        QTest::addColumn<QByteArray>("target");  // what store/real holds afterwards
        const QString foreign = QString::fromUtf8(platform::kForeignLinkNotWritten);
        const QString notRegular = QString::fromUtf8(platform::kNotARegularFile);
        QTest::newRow("a new file") << "new" << QString() << QByteArray("<missing>");
        QTest::newRow("an old log is emptied") << "old" << QString() << QByteArray("<missing>");
        QTest::newRow("own link") << "own" << QString() << QByteArray("line\r\n");
        QTest::newRow("another user's link") << "foreign" << foreign << QByteArray("precious");
        QTest::newRow("a pipe, not waited on") << "fifo" << notRegular << QByteArray("precious");
        QTest::newRow("a folder") << "folder" << notRegular << QByteArray("precious");
    }
    void createsWhereNamed() {
        QFETCH(QString, layout);
        QFETCH(QString, error);
        QFETCH(QByteArray, target);
        if (layout == "foreign" && ::geteuid() != 0)
            QSKIP("only root can make a link that another user owns");
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("store")));
        const std::string real = path("store/real");
        const std::string name = path("run.log");
        // Every layout except new and old gets a target holding "precious", so a write through a
        // link or a wrongful truncation shows up in the final check.
        if (layout != "new" && layout != "old") put(real, "precious");
        if (layout == "old") put(name, "an earlier run's log");
        // The link text is relative, so it resolves from the folder holding run.log and leads to
        // store/real.
        if (layout == "own" || layout == "foreign") QCOMPARE(::symlink("store/real", name.c_str()), 0);
        // lchown changes the link itself and does not follow it, so store/real stays owned by the
        // user running the test.
        if (layout == "foreign") QCOMPARE(::lchown(name.c_str(), 65534, 65534), 0);
        if (layout == "fifo") QCOMPARE(::mkfifo(name.c_str(), 0644), 0);
        if (layout == "folder") QCOMPARE(::mkdir(name.c_str(), 0755), 0);

        serial::LogRecorder log;
        const std::optional<std::string> failed = log.createAt(name);
        // An empty optional becomes the empty string, which matches rows whose error column is
        // empty.
        QCOMPARE(QString::fromStdString(failed.value_or(std::string())), error);
        QCOMPARE(log.isOpen(), error.isEmpty());
        if (error.isEmpty()) {
            QCOMPARE(log.writeLines("line\r\n"), 0);
            log.close();
            // Reading run.log checks that the name itself now yields the line; in the "own" row
            // this read goes through the link.
            QCOMPARE(contents(name), QByteArray("line\r\n"));
        }
        // This single check covers both outcomes: refused layouts must keep "precious", and
        // accepted new or old logs must not have created store/real.
        QCOMPARE(contents(real), target);
    }

    // sarvik-run --log, run by root with a name in a folder that others write to: a file
    // someone else put there is left as it is, with the reason, where root would have
    // emptied it and made it the log's.
    void plantedFilesAreNotEmptied_data() {
        QTest::addColumn<int>("folderOwner");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("fileOwner");
        QTest::addColumn<bool>("hardLink");  // the name is a second link to store/real
        QTest::addColumn<QString>("error");  // empty: the log is written there
        const QString hardLink = QString::fromUtf8(platform::kHardLinkNotWritten);
        const QString planted = QString::fromUtf8(platform::kPlantedFileNotWritten);
        // In the first two rows the name is a second hard link to a root-only file, refused
        // whether the folder belongs to another user or is a shared sticky one.
        QTest::newRow("a root-only file linked from another user's folder")
            << 65534 << 0755 << 0 << true << hardLink;
        QTest::newRow("a root-only file linked from a shared sticky folder")
            << 0 << 01777 << 0 << true << hardLink;
        QTest::newRow("another user's file in a shared sticky folder")
            << 0 << 01777 << 65534 << false << planted;
        // Root's own file in the same sticky folder is accepted, and so is a hard link in a folder
        // only root can enter.
        QTest::newRow("an own old log in a shared sticky folder") << 0 << 01777 << 0 << false << QString();
        QTest::newRow("an own file linked from an own folder") << 0 << 0700 << 0 << true << QString();
    }
    void plantedFilesAreNotEmptied() {
        QFETCH(int, folderOwner);
        QFETCH(int, folderMode);
        QFETCH(int, fileOwner);
        QFETCH(bool, hardLink);
        QFETCH(QString, error);
        if (::geteuid() != 0) QSKIP("only root can give files to other users");
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("store")));
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("shared")));
        const std::string name = path("shared/run.log");
        // With a hard link, content and owner are checked on store/real, which the recorder
        // reaches only through the second name. Otherwise the planted file is the name itself.
        const std::string file = hardLink ? path("store/real") : name;
        put(file, "precious");
        QCOMPARE(::chown(file.c_str(), uid_t(fileOwner), gid_t(fileOwner)), 0);
        // The planted plain file is writable by everyone, so its mode bits alone would not stop
        // the write.
        QCOMPARE(::chmod(file.c_str(), hardLink ? 0600 : 0666), 0);
        if (hardLink) QCOMPARE(::link(file.c_str(), name.c_str()), 0);
        // The folder's owner and mode are set only after the file and link are in place inside it.
        QCOMPARE(::chown(path("shared").c_str(), uid_t(folderOwner), gid_t(folderOwner)), 0);
        QCOMPARE(::chmod(path("shared").c_str(), mode_t(folderMode)), 0);

        serial::LogRecorder log;
        QCOMPARE(QString::fromStdString(log.createAt(name).value_or(std::string())), error);
        QCOMPARE(log.isOpen(), error.isEmpty());
        if (error.isEmpty()) QCOMPARE(log.writeLines("line\r\n"), 0);
        log.close();
        QCOMPARE(contents(file), error.isEmpty() ? QByteArray("line\r\n") : QByteArray("precious"));
        // After a refusal, the owner and link count prove the file was left alone. After an
        // accepted hard link, a count of 2 shows the log went into the existing file and did not
        // replace the name.
        struct stat st {};
        QCOMPARE(::stat(file.c_str(), &st), 0);
        QCOMPARE(int(st.st_uid), fileOwner);
        QCOMPARE(int(st.st_nlink), hardLink ? 2 : 1);
    }

    // What kept the file from being opened comes as a value that says where, worded as the
    // text that createAt() gives.
    void logOpenFailsAsAValue() {
        const std::string fifo = path("log");
        QCOMPARE(::mkfifo(fifo.c_str(), 0644), 0);
        serial::LogRecorder log;
        // openAt reports the failure as a structured platform::Failure carrying its kind and path,
        // instead of as text.
        const std::optional<platform::Failure> failure = log.openAt(fifo);
        QVERIFY(failure.has_value());
        QCOMPARE(failure->what, platform::Failure::What::NotARegularFile);
        QCOMPARE(failure->path, fifo);
        QVERIFY(!log.isOpen());
        // The same pipe through createAt gives the text form of that failure.
        QCOMPARE(log.createAt(fifo), std::optional<std::string>(platform::kNotARegularFile));
        // openAt returns an empty optional on success, hence the negation; a recorder whose open
        // failed can still open a new name.
        QVERIFY(!log.openAt(path("new.log")));
        QVERIFY(log.isOpen());
    }
};

SARVIK_TEST_MAIN(LogRecorderTest)
#include "log_recorder_test.moc"
