#include "plot/frame_pacer.h"

#include <QTest>

#include "support/test_main.h"

using plot::FramePacer;

// When the plot's frames come: ten times their drawing's time apart while the port is idle,
// forty times while it floods.
class FramePacerTest : public QObject {
    Q_OBJECT

private slots:
    void due_data() {
        // The last frame's drawing time (none before the first), and the tick's time since
        // that frame began.
        QTest::addColumn<bool>("drawnBefore");
        QTest::addColumn<int>("costMs");
        QTest::addColumn<int>("sinceStartMs");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("due");
        QTest::newRow("the first frame, in a flood") << false << 0 << 0 << true << true;
        QTest::newRow("a frame of no measurable time, in a flood") << true << 0 << 0 << true << true;
        QTest::newRow("idle: a quick frame at every tick")
            << true << 2 << FramePacer::kTickMs << false << true;
        QTest::newRow("idle: a long one waits ten times its time") << true << 5 << 49 << false << false;
        QTest::newRow("idle: and is due then") << true << 5 << 50 << false << true;
        QTest::newRow("busy: waits forty times its time") << true << 5 << 199 << true << false;
        QTest::newRow("busy: and is due then") << true << 5 << 200 << true << true;
        QTest::newRow("the flood over: due at the next tick the tenth allows")
            << true << 5 << 66 << false << true;
    }
    void due() {
        QFETCH(bool, drawnBefore);
        QFETCH(int, costMs);
        QFETCH(int, sinceStartMs);
        QFETCH(bool, busy);
        QFETCH(bool, due);
        FramePacer pacer;
        const std::int64_t start = 7000000;
        if (drawnBefore) pacer.drawn(start, start + costMs);
        QCOMPARE(pacer.due(start + sinceStartMs, busy), due);
    }
};

SARVIK_TEST_MAIN(FramePacerTest)
#include "frame_pacer_test.moc"
