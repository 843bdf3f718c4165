#include "plot/frame_pacer.h"

#include <QTest>

#include "support/test_main.h"

using plot::FramePacer;

// When the plot's frames come: ten times their drawing's time apart while the port is idle,
// forty times while it floods, told by the port or by what came.
class FramePacerTest : public QObject {
    Q_OBJECT

private slots:
    void due_data() {
        // The last frame's drawing time (none before the first); the tick's time since that
        // frame began, and what the port did since the last tick.
        QTest::addColumn<bool>("drawnBefore");
        QTest::addColumn<int>("costMs");
        QTest::addColumn<int>("sinceStartMs");
        QTest::addColumn<bool>("heldMore");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("due");
        const int flood = int(FramePacer::kFloodBytes);
        QTest::newRow("the first frame, in a flood") << false << 0 << 0 << true << flood << true;
        QTest::newRow("a frame of no measurable time, in a flood") << true << 0 << 0 << true << 0 << true;
        QTest::newRow("idle: a quick frame at every tick")
            << true << 2 << FramePacer::kTickMs << false << 100 << true;
        QTest::newRow("idle: a long one waits ten times its time") << true << 5 << 49 << false << 0 << false;
        QTest::newRow("idle: and is due then") << true << 5 << 50 << false << flood - 1 << true;
        QTest::newRow("the port held more: forty times") << true << 5 << 199 << true << 10 << false;
        QTest::newRow("the port held more: and due then") << true << 5 << 200 << true << 10 << true;
        QTest::newRow("a flood the polls took whole: forty times")
            << true << 5 << 199 << false << flood << false;
        QTest::newRow("a flood the polls took whole: and due then")
            << true << 5 << 200 << false << flood << true;
        QTest::newRow("the flood over: due at the next tick the tenth allows")
            << true << 5 << 66 << false << 0 << true;
    }
    void due() {
        QFETCH(bool, drawnBefore);
        QFETCH(int, costMs);
        QFETCH(int, sinceStartMs);
        QFETCH(bool, heldMore);
        QFETCH(int, bytes);
        QFETCH(bool, due);
        FramePacer pacer;
        const std::int64_t start = 7000000;
        if (drawnBefore) pacer.drawn(start, start + costMs);
        QCOMPARE(pacer.due(start + sinceStartMs, heldMore, std::size_t(bytes)), due);
    }
};

SARVIK_TEST_MAIN(FramePacerTest)
#include "frame_pacer_test.moc"
