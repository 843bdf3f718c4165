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

    std::string path(const char* name) const {
        return (m_dir->path() + '/' + QLatin1String(name)).toStdString();
    }
    static QByteArray contents(const std::string& name) {
        QFile f(QString::fromStdString(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static void put(const std::string& name, const QByteArray& bytes) {
        QFile f(QString::fromStdString(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private slots:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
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
        if (layout != "new" && layout != "old") put(real, "precious");
        if (layout == "old") put(name, "an earlier run's log");
        if (layout == "own" || layout == "foreign") QCOMPARE(::symlink("store/real", name.c_str()), 0);
        if (layout == "foreign") QCOMPARE(::lchown(name.c_str(), 65534, 65534), 0);
        if (layout == "fifo") QCOMPARE(::mkfifo(name.c_str(), 0644), 0);
        if (layout == "folder") QCOMPARE(::mkdir(name.c_str(), 0755), 0);

        serial::LogRecorder log;
        const std::optional<std::string> failed = log.createAt(name);
        QCOMPARE(QString::fromStdString(failed.value_or(std::string())), error);
        QCOMPARE(log.isOpen(), error.isEmpty());
        if (error.isEmpty()) {
            QCOMPARE(log.writeLines("line\r\n"), 0);
            log.close();
            QCOMPARE(contents(name), QByteArray("line\r\n"));
        }
        QCOMPARE(contents(real), target);
    }
};

SARVIK_TEST_MAIN(LogRecorderTest)
#include "log_recorder_test.moc"
