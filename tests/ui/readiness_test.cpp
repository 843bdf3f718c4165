#include "ui/window/readiness.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTest>
#include <memory>

#include "support/test_main.h"

Q_DECLARE_METATYPE(ui::TimerDrive)

// The watch that wakes the terminal when its port has bytes, on a pipe holding one byte.
class ReadinessTest : public QObject {
    Q_OBJECT

    int m_pipe[2] = {-1, -1};
    int m_calls = 0;

    // The callback reads the byte, as the poll it starts would.
    std::unique_ptr<ui::Readiness> watchPipe(ui::TimerDrive drive) {
        auto r = std::make_unique<ui::Readiness>(nullptr, QStringLiteral("Ready"), drive, [this] {
            ++m_calls;
            char byte = 0;
            if (::read(m_pipe[0], &byte, 1) != 1) qWarning("nothing to read");
        });
        r->watch(m_pipe[0]);
        return r;
    }

    // Gives a live watch its chance to call back: the byte is there already, so the event
    // loop sees it on its first pass. A manual watch is asked directly.
    static void settle(ui::Readiness& r, ui::TimerDrive drive) {
        if (drive == ui::TimerDrive::Manual) return r.deliver();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

private slots:
    void init() {
        QCOMPARE(::pipe2(m_pipe, O_NONBLOCK | O_CLOEXEC), 0);
        m_calls = 0;
    }
    void cleanup() {
        for (int& fd : m_pipe) ::close(fd);
    }

    void pausedWatchStaysQuiet_data() {
        QTest::addColumn<ui::TimerDrive>("drive");
        QTest::newRow("live") << ui::TimerDrive::Live;
        QTest::newRow("manual") << ui::TimerDrive::Manual;
    }
    void pausedWatchStaysQuiet() {
        QFETCH(ui::TimerDrive, drive);
        QCOMPARE(::write(m_pipe[1], "x", 1), ssize_t(1));
        auto r = watchPipe(drive);
        r->setPaused(true);
        settle(*r, drive);
        QCOMPARE(m_calls, 0);
        r->setPaused(false);
        settle(*r, drive);
        QCOMPARE(m_calls, 1);
        // Read, the byte is gone: nothing more to call back for.
        settle(*r, drive);
        QCOMPARE(m_calls, 1);
    }

    // A manual watch never calls back by itself; asked, only when a watched descriptor is
    // readable.
    void manualWatchCallsBackOnlyWhenAsked() {
        auto r = watchPipe(ui::TimerDrive::Manual);
        r->deliver();
        QCOMPARE(m_calls, 0);
        QCOMPARE(::write(m_pipe[1], "x", 1), ssize_t(1));
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        QCOMPARE(m_calls, 0);
        r->watch(-1);
        r->deliver();
        QCOMPARE(m_calls, 0);
        r->watch(m_pipe[0]);
        r->deliver();
        QCOMPARE(m_calls, 1);
    }
};

SARVIK_TEST_MAIN(ReadinessTest)
#include "readiness_test.moc"
