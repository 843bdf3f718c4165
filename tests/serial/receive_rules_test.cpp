/*
 * Checks the receive-side rules with table-driven Qt tests: how the receive time value steps up
 * and down, where a local time falls in the week in milliseconds, and the log file name built from
 * a local time. Each *_data slot fills rows that QTest feeds one at a time to the slot of the same
 * name.
 */
#include <QTest>

#include "serial/log_file_name.h"
#include "serial/receive_rules.h"
#include "support/test_main.h"

class ReceiveRulesTest : public QObject {
    Q_OBJECT
private slots:
    void timeRxSteps_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("up");
        QTest::addColumn<int>("result");
        // Below 10 the step is 1, from 10 it is 5, and from 100 it is 50, so each step is half the
        // decade's lowest value. The step is added without rounding, so 999 up gives 1049. Results
        // clamp to 100000, so 99999 up and 150000 down both give 100000. A negative value going
        // down stays put.
        const std::tuple<int, bool, int> rows[] = {
            {0, true, 1},          {0, false, 0},         {-3, true, -2},        {-3, false, -3},
            {1, false, 0},         {9, true, 10},         {10, true, 15},        {10, false, 5},
            {95, true, 100},       {100, false, 50},      {100, true, 150},      {999, true, 1049},
            {1000, false, 500},    {9500, true, 10000},   {10000, false, 5000},  {10000, true, 15000},
            {95000, true, 100000}, {99999, true, 100000}, {100000, true, 100000}, {100000, false, 50000},
            {150000, false, 100000}, {150000, true, 100000},  {100001, true, 100000},
        };
        for (const auto& [v, up, r] : rows)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(v).arg(up ? "up" : "down"))) << v << up << r;
    }
    void timeRxSteps() {
        QFETCH(int, value);
        QFETCH(bool, up);
        QFETCH(int, result);
        QCOMPARE(serial::stepTimeRx(value, up), result);
    }

    // Walking up from 0 and down from the top gives the designed sequences.
    void timeRxRunsBothWays() {
        int v = 0;
        QList<int> ups;
        while (v < 100000) ups << (v = serial::stepTimeRx(v, true));
        QCOMPARE(ups.mid(0, 12), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 20}));
        QVERIFY(ups.contains(1500) && ups.contains(15000));
        QList<int> downs;
        while (v > 0) downs << (v = serial::stepTimeRx(v, false));
        QCOMPARE(downs.mid(0, 3), (QList<int>{50000, 45000, 40000}));
        QVERIFY(downs.contains(4500) && downs.contains(450) && downs.contains(45));
        QCOMPARE(downs.back(), 0);
    }

    void weekClock_data() {
        QTest::addColumn<int>("dayOfWeek");
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<int>("second");
        QTest::addColumn<int>("msec");
        QTest::addColumn<int>("ms");
        QTest::newRow("Monday midnight") << 1 << 0 << 0 << 0 << 0 << 0;
        QTest::newRow("Monday 09:05:03.007") << 1 << 9 << 5 << 3 << 7 << 32703007;
        QTest::newRow("Tuesday midnight") << 2 << 0 << 0 << 0 << 0 << 86400000;
        QTest::newRow("end of Sunday") << 7 << 23 << 59 << 59 << 999 << 604799999;
    }
    void weekClock() {
        QFETCH(int, dayOfWeek);
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(int, second);
        QFETCH(int, msec);
        QFETCH(int, ms);
        // Counted from Monday 00:00: 09:05:03.007 is 32400000+300000+3007 = 32703007, and Sunday's
        // last millisecond is 604799999, one below a full week.
        QCOMPARE(serial::WeekClockMs({2026, 12, 14, dayOfWeek, hour, minute, second, msec}), ms);
    }

    void logFileNames() {
        const ui::LocalTime t{2026, 12, 14, 1, 9, 5, 3, 7};
        // Fields are joined by single spaces with no zero padding, and the day of week and
        // milliseconds are left out; a second argument adds _2 before the extension.
        QCOMPARE(QString::fromStdString(serial::logFileName(t)), QStringLiteral("LOG_2026 12 14 9 5 3.txt"));
        QCOMPARE(QString::fromStdString(serial::logFileName(t, 2)), QStringLiteral("LOG_2026 12 14 9 5 3_2.txt"));
    }
};

SARVIK_TEST_MAIN(ReceiveRulesTest)
#include "receive_rules_test.moc"
