/*
 * Drives serial::LogFile through its Start/Pause/Go button, its status label, a fake clock and
 * recording dialogs, checking the button text, the label text, the recording flag and what reaches
 * the disk. Each test runs in a fresh temporary directory that init makes current, so the
 * clock-named log files land there and are deleted with it in cleanup. Failures are forced from
 * outside: names already taken, a read-only folder, or the log's descriptor swapped for /dev/full.
 * Each of these must give exactly one dialog message and leave recording off.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <memory>

#include "serial/window/log_file.h"
#include "serial/log_file_name.h"
#include "support/fake_clock.h"
#include "support/recording_dialogs.h"
#include "support/test_main.h"
#include "ui/window/widgets.h"

using testing_support::FakeClock;
using testing_support::RecordingDialogs;

class LogFileTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_previousDir;
    FakeClock m_clock;
    RecordingDialogs m_dialogs;
    QWidget m_owner;
    QPushButton* m_button = nullptr;
    QLabel* m_status = nullptr;
    // Holds references to the widgets, clock and dialogs, so cleanup destroys it before any of
    // them.
    std::unique_ptr<serial::LogFile> m_file;

    // The descriptor this process holds on a file, found the way the kernel lists them.
    static int descriptorOf(const std::string& name) {
        namespace fs = std::filesystem;
        // canonical turns the relative log name into an absolute path, resolved against the
        // temporary current directory, which is what the /proc/self/fd links point to.
        const fs::path file = fs::canonical(name);
        std::error_code ec;
        for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd", ec)) {
            // Each entry is named by its descriptor number; with the error code set, a link that
            // cannot be read yields an empty path and matches nothing.
            if (fs::read_symlink(fd.path(), ec) == file) return std::stoi(fd.path().filename().string());
        }
        return -1;
    }

    QByteArray contents(const QString& name) {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private slots:
    void init() {
        m_previousDir = QDir::currentPath();
        m_dir = std::make_unique<QTemporaryDir>();
        // LogFile names its log relative to the current directory, so the log lands in this
        // temporary one.
        QDir::setCurrent(m_dir->path());
        m_button = new QPushButton(QStringLiteral("Start Log"), &m_owner);
        m_status = new QLabel(QStringLiteral("Запись в файл не ведётся"), &m_owner);
        m_dialogs.clear();
        // The file name takes the hour, minute and second unpadded, so every expected name here
        // carries "9 5 3", with "_N" before ".txt" when a suffix is needed.
        m_clock.set({2026, 12, 14, 1, 9, 5, 3, 7});
        m_file = std::make_unique<serial::LogFile>(*m_button, *m_status, m_clock, m_dialogs, m_owner);
    }
    void cleanup() {
        m_file.reset();
        delete m_button;
        delete m_status;
        QDir::setCurrent(m_previousDir);
        // Removed only after switching back out of it.
        m_dir.reset();
    }

    void startPauseResume() {
        const QString name = QStringLiteral("LOG_2026 12 14 9 5 3.txt");
        // Written before any start, so it must not appear; the final contents hold only "one" and
        // "two".
        m_file->writeLine("before");  // not recording yet
        m_file->StartLogClick();
        QCOMPARE(m_button->text(), QStringLiteral("Pause Log"));
        QCOMPARE(m_status->text(), QStringLiteral("Лог записывается в файл ") + name);
        QVERIFY(m_file->LogRecording());
        m_file->writeLine("one");

        // A second press pauses, and the line written while paused is dropped too.
        m_file->StartLogClick();
        QCOMPARE(m_button->text(), QStringLiteral("Go Log"));
        QCOMPARE(m_status->text(), QStringLiteral("Запись в файл лога приостановлена (") + name + QStringLiteral(")"));
        QVERIFY(!m_file->LogRecording());
        m_file->writeLine("while paused");

        // Resuming opens no new file: the clock has moved on a second, yet the directory still
        // holds only the file named at the first press.
        m_clock.set({2026, 12, 14, 1, 9, 6, 0, 0});  // a later press makes no new file
        m_file->StartLogClick();
        QCOMPARE(m_button->text(), QStringLiteral("Pause Log"));
        m_file->writeLine("two");
        QCOMPARE(QDir().entryList(QDir::Files), QStringList{name});
        // Every line is on the disk as soon as it is written, before any close.
        QCOMPARE(contents(name), QByteArray("one\r\ntwo\r\n"));
    }

    void linesAreWindows1251WithCrLf() {
        m_file->StartLogClick();
        // The line already ends in CR and writeLine appends CR LF, so the file ends CR CR LF; the
        // other bytes pass through as given.
        m_file->writeLine(std::string(" [ 09:05:03:007 < ] \xCE\xCA\r"));
        QCOMPARE(contents(QStringLiteral("LOG_2026 12 14 9 5 3.txt")), QByteArray(" [ 09:05:03:007 < ] \xCE\xCA\r\r\n"));
    }

    // A second terminal starting its log in the same second gets a file of its own.
    void anExistingLogIsNeverEmptied() {
        {
            QFile other(QStringLiteral("LOG_2026 12 14 9 5 3.txt"));
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.write("the other terminal's log\r\n");
        }
        m_file->StartLogClick();
        // The taken name is skipped by adding "_2" before the extension, not opened over.
        QCOMPARE(QString::fromStdString(m_file->LogFileName()), QStringLiteral("LOG_2026 12 14 9 5 3_2.txt"));
        m_file->writeLine("mine");
        QCOMPARE(contents(QStringLiteral("LOG_2026 12 14 9 5 3.txt")), QByteArray("the other terminal's log\r\n"));
        QCOMPARE(contents(QStringLiteral("LOG_2026 12 14 9 5 3_2.txt")), QByteArray("mine\r\n"));
    }

    // Every name of the second taken, up to the last one tried: one message, no recording.
    void aLogThatCannotBeCreatedLeavesRecordingOff() {
        // Directories, so that root cannot take the names over either.
        for (int attempt = 1; attempt <= 1000; ++attempt)
            QVERIFY(QDir().mkdir(QString::fromStdString(serial::logFileName(m_clock.now(), attempt))));
        // Every name from attempt 1 to 1000 is a directory, so the single message reports the last
        // name tried.
        m_file->StartLogClick();
        QCOMPARE(m_dialogs.messages().size(), 1);
        QVERIFY2(m_dialogs.messages()[0].startsWith(QStringLiteral("LOG_2026 12 14 9 5 3_1000.txt: ")),
                 qPrintable(m_dialogs.messages()[0]));
        QCOMPARE(m_button->text(), QStringLiteral("Start Log"));
        QCOMPARE(ui::tag(*m_button), 0);
        QCOMPARE(m_status->text(), QStringLiteral("Запись в файл не ведётся"));
        QVERIFY(!m_file->LogRecording());
        QVERIFY(!m_file->LogFileOpen());
        // With no file open, a later line is dropped without a second message.
        m_file->writeLine("nothing happens");
        QCOMPARE(m_dialogs.messages().size(), 1);
    }

    void aFolderThatRefusesTheLog() {
        // Mode 0500 takes write permission off the temporary directory, so no log file can be
        // created in it.
        QVERIFY(::chmod(qPrintable(m_dir->path()), 0500) == 0);
        // A process that can still create a file here is not bound by modes, so the test restores
        // them and skips.
        const bool rootIgnoresModes = QFile(QStringLiteral("probe")).open(QIODevice::WriteOnly);
        QFile::remove(QStringLiteral("probe"));
        if (rootIgnoresModes) {
            ::chmod(qPrintable(m_dir->path()), 0700);
            QSKIP("file modes do not bind this user");
        }
        // The mode is restored straight after the press, before any check can return early, so the
        // temporary directory can still be removed.
        m_file->StartLogClick();
        ::chmod(qPrintable(m_dir->path()), 0700);
        QCOMPARE(m_dialogs.messages().size(), 1);
        QVERIFY(m_dialogs.messages()[0].startsWith(QStringLiteral("LOG_2026 12 14 9 5 3.txt: ")));
        QCOMPARE(m_button->text(), QStringLiteral("Start Log"));
        QVERIFY(!m_file->LogRecording());
    }

    // A write that fails (a full disk, played by /dev/full) shows one message and pauses
    // recording; the lines after it are not tried until the user resumes.
    void aFailedWritePausesRecording() {
        m_file->StartLogClick();
        const int logFd = descriptorOf(m_file->LogFileName());
        QVERIFY(logFd >= 0);
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        QVERIFY(full >= 0);
        // dup2 puts /dev/full under the same descriptor number, so LogFile's next write to it
        // fails as a full disk would.
        QVERIFY(::dup2(full, logFd) == logFd);
        ::close(full);

        m_file->writeLine("one");
        QCOMPARE(m_dialogs.messages().size(), 1);
        QVERIFY(m_dialogs.messages()[0].startsWith(QStringLiteral("LOG_2026 12 14 9 5 3.txt: ")));
        // The failure leaves the button at "Go Log", the same state as a user's pause.
        QCOMPARE(m_button->text(), QStringLiteral("Go Log"));
        QVERIFY(!m_file->LogRecording());
        // The paused log does not try this line, so no second message appears.
        m_file->writeLine("two");
        QCOMPARE(m_dialogs.messages().size(), 1);
    }
};

SARVIK_TEST_MAIN(LogFileTest)
#include "log_file_test.moc"
