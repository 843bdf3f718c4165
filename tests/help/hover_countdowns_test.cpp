#include "help/hover_countdowns.h"

#include <QTest>

#include "support/fake_clock.h"
#include "support/test_main.h"

using help::HoverCountdowns;

// The second's delay before a control explains itself, tick by tick on a pointer the test
// moves.
class HoverCountdownsTest : public QObject {
    Q_OBJECT

private slots:
    // Control 0 is moved over before the ticks listed in `restarts`, the pointer moves by one
    // pixel before the ticks in `moves`; `due` lists the ticks (1-based) after which its
    // help is due.
    void countdown_data() {
        QTest::addColumn<QList<int>>("restarts");
        QTest::addColumn<QList<int>>("moves");
        QTest::addColumn<QList<int>>("due");
        QTest::newRow("resting a second") << QList<int>{1} << QList<int>{} << QList<int>{100};
        QTest::newRow("never moved over") << QList<int>{} << QList<int>{} << QList<int>{};
        QTest::newRow("a move restarts the count") << QList<int>{1, 61} << QList<int>{61} << QList<int>{160};
        QTest::newRow("moved away after the first tick") << QList<int>{1} << QList<int>{2} << QList<int>{};
        QTest::newRow("moved away just before the end") << QList<int>{1} << QList<int>{100} << QList<int>{};
        // The position is taken at the first tick, not at the movement.
        QTest::newRow("settled before the first tick") << QList<int>{1} << QList<int>{1} << QList<int>{100};
        QTest::newRow("away and back again") << QList<int>{1} << QList<int>{20, 40} << QList<int>{100};
        QTest::newRow("two rests") << QList<int>{1, 151} << QList<int>{} << QList<int>{100, 250};
    }
    void countdown() {
        QFETCH(QList<int>, restarts);
        QFETCH(QList<int>, moves);
        QFETCH(QList<int>, due);
        testing_support::FakeClock clock;
        clock.setPointer({500, 300});
        HoverCountdowns countdowns;
        QList<int> shown;
        for (int tick = 1; tick <= 300; ++tick) {
            if (restarts.contains(tick)) countdowns.restart(0);
            if (moves.contains(tick)) {
                const ui::ScreenPoint p = clock.pointerPos();
                // Out by one pixel, and back on the second move.
                clock.setPointer({p.x == 500 ? 501 : 500, p.y});
            }
            const HoverCountdowns::Due d = countdowns.tick(clock);
            QCOMPARE(d.count() > 1, false);
            if (d.test(0)) shown << tick;
        }
        QCOMPARE(shown, due);
        QVERIFY(!countdowns.counting());
    }

    // Every control counts on its own; their helps can fall due in one tick.
    void controlsCountApart() {
        testing_support::FakeClock clock;
        HoverCountdowns countdowns;
        countdowns.restart(5);
        countdowns.restart(12);
        for (int tick = 1; tick < 50; ++tick) QVERIFY(countdowns.tick(clock).none());
        countdowns.restart(12);
        for (int tick = 50; tick < 100; ++tick) QVERIFY(countdowns.tick(clock).none());
        QCOMPARE(countdowns.tick(clock), HoverCountdowns::Due().set(5));
        QVERIFY(countdowns.counting());
        QCOMPARE(countdowns.count(12), 49);
        for (int tick = 101; tick < 149; ++tick) QVERIFY(countdowns.tick(clock).none());
        QCOMPARE(countdowns.tick(clock), HoverCountdowns::Due().set(12));
        QVERIFY(!countdowns.counting());
    }
};

SARVIK_TEST_MAIN(HoverCountdownsTest)
#include "hover_countdowns_test.moc"
