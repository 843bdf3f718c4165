#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <csignal>

#include "app/main_form.h"
#include "app/termination.h"
#include "support/form_fixture.h"
#include "support/test_main.h"


class TerminationTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing_support::FormFixture> m_fx = std::make_unique<testing_support::FormFixture>();

private slots:
    void signalClosesTheMainWindow_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }
    void signalClosesTheMainWindow() {
        QFETCH(int, signal);
        app::TForm1 form(m_fx->services());
        app::TerminationWatcher watcher(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        ::raise(signal);
        QTRY_VERIFY(!form.isVisible());
    }

    // A message box open inside some handler is closed first; then the main window goes.
    void signalWhileAMessageBoxIsOpen() {
        app::TForm1 form(m_fx->services());
        app::TerminationWatcher watcher(form);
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
};

SARVIK_TEST_MAIN(TerminationTest)
#include "termination_test.moc"
