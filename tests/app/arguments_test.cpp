#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include "app/arguments.h"
#include "support/test_main.h"

// The program's command line, as a user types it: the built program runs in a scratch
// folder, which it must leave as empty as it found it whatever it was asked.
class ArgumentsTest : public QObject {
    Q_OBJECT

    // What --help prints, as the program has it: the test checks where it goes and what
    // it leaves behind, not its wording.
    static QString usage() { return QString::fromStdString(app::usageText()); }

private slots:
    void answersWithoutTouchingAFile_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("display");  // false: no display and no platform chosen
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("errors");
        using L = QStringList;
        const QString version = QStringLiteral("Sarvik " SARVIK_VERSION "\n");
        auto unknown = [](const char* argument) {
            return QStringLiteral("sarvik: неизвестный аргумент «%1»\n").arg(QString::fromUtf8(argument)) +
                   usage();
        };

        QTest::newRow("--help") << L{"--help"} << false << 0 << usage() << QString();
        QTest::newRow("-h") << L{"-h"} << false << 0 << usage() << QString();
        QTest::newRow("--version") << L{"--version"} << false << 0 << version << QString();
        QTest::newRow("-v") << L{"-v"} << false << 0 << version << QString();
        QTest::newRow("help before version")
            << L{"--version", "--help"} << false << 0 << usage() << QString();
        QTest::newRow("help beside a Qt option")
            << L{"-platform", "offscreen", "--help"} << false << 0 << usage() << QString();
        QTest::newRow("version beside an unknown option")
            << L{"--bogus", "--version"} << false << 0 << version << QString();
        // Refused before Qt starts, which without a display would end the process itself.
        QTest::newRow("unknown option") << L{"--bogus"} << false << 2 << QString() << unknown("--bogus");
        QTest::newRow("unknown single-dash option") << L{"-x"} << false << 2 << QString() << unknown("-x");
        QTest::newRow("a file name") << L{"CmdConfig"} << false << 2 << QString() << unknown("CmdConfig");
        QTest::newRow("Qt's option is Qt's, the rest is unknown")
            << L{"-platform", "offscreen", "--bogus"} << false << 2 << QString() << unknown("--bogus");
        QTest::newRow("Qt's option in its double-dash form, and with =")
            << L{"--display", ":99", "-style=fusion", "--bogus"} << false << 2 << QString() << unknown("--bogus");
        QTest::newRow("Qt's option without its value")
            << L{"-reverse", "-display"} << false << 2 << QString() << unknown("-display");
        // An X11 option on another platform: only Qt can tell, once it has started.
        QTest::newRow("an option Qt does not take here")
            << L{"-title", "Bench"} << true << 2 << QString() << unknown("-title");
    }
    void answersWithoutTouchingAFile() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, display);
        QFETCH(int, status);
        QFETCH(QString, output);
        QFETCH(QString, errors);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());

        QTemporaryDir runtime;  // else Qt says on standard error that it has none
        QVERIFY(runtime.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        if (display) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
                env.remove(QString::fromLatin1(name));
        }
        QProcess program;
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(folder.path());
        program.start(QStringLiteral(SARVIK_PROGRAM), arguments);
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), status);
        QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()), output);
        QCOMPARE(QString::fromUtf8(program.readAllStandardError()), errors);
        const QStringList left =
            QDir(folder.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        QCOMPARE(left, QStringList());
    }
};

SARVIK_TEST_MAIN(ArgumentsTest)
#include "arguments_test.moc"
