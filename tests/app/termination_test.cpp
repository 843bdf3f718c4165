#include <sys/stat.h>
#include <unistd.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <csignal>

#include "app/cfg_terminal_record.h"
#include "app/window/main_form.h"
#include "app/window/termination.h"
#include "platform/record_file.h"
#include "support/file_bytes.h"
#include "support/form_fixture.h"
#include "support/pty_device.h"
#include "support/test_main.h"
#include "ui/window/reporting_dialogs.h"

namespace {

// The disposition a signal has when the program starts, as the shell or nohup leaves it;
// the test's own comes back afterwards.
class SignalAsAShellLeavesIt {
public:
    SignalAsAShellLeavesIt(int signal, void (*disposition)(int)) : m_signal(signal) {
        struct sigaction given {};
        given.sa_handler = disposition;
        sigemptyset(&given.sa_mask);
        ::sigaction(signal, &given, &m_before);
    }
    ~SignalAsAShellLeavesIt() { ::sigaction(m_signal, &m_before, nullptr); }
    SignalAsAShellLeavesIt(const SignalAsAShellLeavesIt&) = delete;
    SignalAsAShellLeavesIt& operator=(const SignalAsAShellLeavesIt&) = delete;

private:
    int m_signal;
    struct sigaction m_before {};
};

}  // namespace

class TerminationTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing_support::FormFixture> m_fx;
    QStringList m_reported;

    // The dialogs as the program has them: shown (here: recorded) until a signal comes,
    // then reported on the error stream (here: collected).
    std::unique_ptr<ui::ReportingDialogs> reportingOver(ui::Dialogs& shown) {
        return std::make_unique<ui::ReportingDialogs>(shown, [this](const QString& text) { m_reported << text; });
    }
    app::Services servicesWith(ui::Dialogs& dialogs) {
        app::Services s = m_fx->services();
        return {s.clock, dialogs, s.port, s.ports, s.timers};
    }

private slots:
    void init() {
        m_fx = std::make_unique<testing_support::FormFixture>();
        m_reported.clear();
    }
    void cleanup() { m_fx.reset(); }

    // A logout, Ctrl+C in the launching shell, or that shell's terminal or ssh session
    // closing: the window closes as its close box does, and writes the history and the
    // settings.
    void signalClosesTheMainWindow_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void signalClosesTheMainWindow() {
        QFETCH(int, signal);
        const SignalAsAShellLeavesIt hangUp(SIGHUP, SIG_DFL);
        testing_support::PtyDevice device;
        app::TForm1 form(m_fx->services());
        app::TerminationWatcher watcher;
        watcher.watch(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(m_fx->connect(form, device.slavePath()));
        ui::child<QLineEdit>(form, "MainStrCmd").setText(QStringLiteral("AT"));
        QTest::mouseClick(&ui::child(form, "ButtonSend"), Qt::LeftButton);
        QCOMPARE(device.receive(3), std::string("AT\r"));
        ui::child<QLineEdit>(form, "FiltrLog").setText(QStringLiteral("ERR"));
        ::raise(signal);
        QTRY_VERIFY(!form.isVisible());
        QCOMPARE(readFile(QStringLiteral("OldCmd")).left(3), QByteArray("\x02"
                                                                        "AT"));
        const QByteArray settings = readFile(QStringLiteral("CfgTerminal"));
        QCOMPARE(settings.size(), qsizetype(app::cfgterminal::kRecordSize));
        QCOMPARE(app::CfgTerminalRecord(settings.toStdString()).filter(), std::string("ERR"));
    }

    // Started by nohup, the program was asked to outlive its terminal.
    void hangUpIgnoredUnderNohup() {
        const SignalAsAShellLeavesIt hangUp(SIGHUP, SIG_IGN);
        app::TForm1 form(m_fx->services());
        app::TerminationWatcher watcher;
        watcher.watch(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        ::raise(SIGHUP);
        // A watched signal has written to the watcher's socket by the time raise() returns,
        // and one pass of the event loop would close the window.
        QCoreApplication::processEvents();
        QVERIFY(!watcher.requested());
        QVERIFY(form.isVisible());
    }

    // A message box open inside some handler is closed first; then the main window goes.
    void signalWhileAMessageBoxIsOpen() {
        app::TForm1 form(m_fx->services());
        app::TerminationWatcher watcher;
        watcher.watch(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        bool boxReturned = false;
        QTimer::singleShot(0, &form, [&] {
            QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Sarvik"), QStringLiteral("text"),
                            QMessageBox::Ok, &form);
            QTimer::singleShot(0, [] { ::raise(SIGTERM); });
            box.exec();
            boxReturned = true;
        });
        QTRY_VERIFY(boxReturned);
        QTRY_VERIFY(!form.isVisible());
    }

    // A signal while start-up shows a message: the message goes, start-up finishes, and the
    // window is then closed through its shutdown sequence. Later messages are not shown.
    void signalDuringAStartUpMessage() {
        QCOMPARE(::mkfifo("OldCmd", 0644), 0);  // start-up reports it in a message box
        ui::QtDialogs real;
        auto dialogs = reportingOver(real);
        app::TerminationWatcher watcher([&] { dialogs->setUnattended(); });
        bool boxWasOpen = false;
        QTimer::singleShot(0, [&] {
            boxWasOpen = QApplication::activeModalWidget() != nullptr;
            ::raise(SIGTERM);
        });
        app::TForm1 form(servicesWith(*dialogs));
        QVERIFY(boxWasOpen);
        QVERIFY(watcher.requested());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        form.show();
        watcher.watch(form);
        QTRY_VERIFY(!form.isVisible());
        // Anything said after the signal went to the error stream, not into a box.
        dialogs->message(&form, QStringLiteral("after"));
        QCOMPARE(m_reported, QStringList{QStringLiteral("after")});
    }

    // A save that fails while closing on a signal is reported on the error stream, and the
    // close goes on: nobody is there to press OK.
    void failedSaveOnASignalIsReportedNotAsked() {
        auto dialogs = reportingOver(m_fx->dialogs);
        app::TerminationWatcher watcher([&] { dialogs->setUnattended(); });
        app::TForm1 form(servicesWith(*dialogs));
        form.show();
        watcher.watch(form);
        QVERIFY(QFile::remove(QStringLiteral("OldCmd")));
        QCOMPARE(::mkfifo("OldCmd", 0644), 0);
        ::raise(SIGTERM);
        QTRY_VERIFY(!form.isVisible());
        QVERIFY(m_fx->dialogs.shown().empty());
        QCOMPARE(m_reported,
                 QStringList{QStringLiteral("OldCmd: ") + QString::fromUtf8(platform::kNotARegularFile)});
    }
};

SARVIK_TEST_MAIN(TerminationTest)
#include "termination_test.moc"
