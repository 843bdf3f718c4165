#include "plot/frame_pacer.h"

#include <QTest>

#include "support/test_main.h"

using plot::FramePacer;

// When the plot's frames come: at every tick while the port is idle, far apart while it floods.
class FramePacerTest : public QObject {
    Q_OBJECT

private slots:
    void due_data() {
        // The last frame as its start and end on the steady clock (none before the first), and
        // the tick's time after that end.
        QTest::addColumn<int>("costMs");
        QTest::addColumn<bool>("drawnBefore");
        QTest::addColumn<int>("sinceEndMs");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("due");
        QTest::newRow("the first frame, in a flood") << 0 << false << 0 << true << true;
        QTest::newRow("idle: the next tick, however long the last frame took") << 50 << true << 1 << false << true;
        QTest::newRow("busy: waits forty frames' time") << 4 << true << 159 << true << false;
        QTest::newRow("busy: due once forty frames' time passed") << 4 << true << 160 << true << true;
        QTest::newRow("busy: a frame of no measurable time") << 0 << true << 1 << true << true;
        QTest::newRow("busy: a long frame waits long") << 100 << true << 3999 << true << false;
    }
    void due() {
        QFETCH(int, costMs);
        QFETCH(bool, drawnBefore);
        QFETCH(int, sinceEndMs);
        QFETCH(bool, busy);
        QFETCH(bool, due);
        FramePacer pacer;
        const std::int64_t start = 7000000;
        if (drawnBefore) pacer.drawn(start, start + costMs);
        QCOMPARE(pacer.due(start + costMs + sinceEndMs, busy), due);
    }

    void ticks_data() {
        QTest::addColumn<int>("costMs");
        QTest::addColumn<int>("tickMs");
        QTest::newRow("a quick frame: 30 a second") << 1 << 33;
        QTest::newRow("a tenth of the tick") << 3 << 33;
        QTest::newRow("past it the ticks part") << 4 << 40;
        QTest::newRow("a long history") << 250 << 2500;
    }
    // The ticks themselves come so that an idle stream's frames take a tenth of the thread.
    void ticks() {
        QFETCH(int, costMs);
        QFETCH(int, tickMs);
        FramePacer pacer;
        QCOMPARE(pacer.tickMs(), FramePacer::kTickMs);
        pacer.drawn(100, 100 + costMs);
        QCOMPARE(pacer.tickMs(), tickMs);
    }
};

SARVIK_TEST_MAIN(FramePacerTest)
#include "frame_pacer_test.moc"
