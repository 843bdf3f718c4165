#include "plot/plot_series.h"

#include <QTest>

#include "support/test_main.h"

using plot::PlotSeries;
using plot::Point;

// The series the readings make: their order, their times, the history length and the CSV.
class PlotSeriesTest : public QObject {
    Q_OBJECT

    static QList<Point> points(const PlotSeries& s, size_t k) {
        return {s.series().at(k).points.begin(), s.series().at(k).points.end()};
    }

private slots:
    // Series come in the order their names first came; times count from the first reading.
    void seriesAndTimes() {
        PlotSeries s;
        s.add(5000, plot::lineNumbers("t:1.0,2,3"));
        s.add(5250, plot::lineNumbers("t:4"));
        s.add(5500, plot::lineNumbers("hum=7 t:5"));
        QCOMPARE(s.series().size(), size_t(4));
        QCOMPARE(s.series()[0].name, "t");
        QCOMPARE(s.series()[3].name, "hum");
        QCOMPARE(points(s, 0), (QList<Point>{{0, 1}, {0.25, 4}, {0.5, 5}}));
        QCOMPARE(points(s, 1), (QList<Point>{{0, 2}}));
        QCOMPARE(points(s, 3), (QList<Point>{{0.5, 7}}));
    }

    // Past kMaxSeries names a new one is passed over wherever in its line it stands, and a
    // known name finds its series at any place.
    void namesPastTheLimitArePassedOver() {
        PlotSeries s;
        std::string line;
        for (std::size_t k = 0; k < PlotSeries::kMaxSeries + 8; ++k) line += "s" + std::to_string(k) + "=1 ";
        s.add(0, plot::lineNumbers(line));
        QCOMPARE(s.series().size(), PlotSeries::kMaxSeries);
        s.add(10, plot::lineNumbers("s35=2 s31=3 s0=4"));
        QCOMPARE(s.series().size(), PlotSeries::kMaxSeries);
        QCOMPARE(s.series()[31].name, "s31");
        QCOMPARE(points(s, 31), (QList<Point>{{0, 1}, {0.01, 3}}));
        QCOMPARE(points(s, 0), (QList<Point>{{0, 1}, {0.01, 4}}));
    }

    // A line with no number adds nothing, not even the time origin.
    void linesWithoutNumbers() {
        PlotSeries s;
        const auto before = s.version();
        s.add(1000, plot::lineNumbers("OK"));
        QCOMPARE(s.version(), before);
        s.add(3000, plot::lineNumbers("9"));
        QCOMPARE(points(s, 0), (QList<Point>{{0, 9}}));
    }

    void historyCuts_data() {
        QTest::addColumn<int>("history");
        QTest::addColumn<int>("kept");
        QTest::newRow("default holds 100000") << int(PlotSeries::kDefaultHistory) << 100000;
        QTest::newRow("at least 100") << 5 << 100;
        QTest::newRow("set to 250") << 250 << 250;
    }
    // The oldest points go; the newest stay, in every series at once.
    void historyCuts() {
        QFETCH(int, history);
        QFETCH(int, kept);
        PlotSeries s;
        for (int i = 0; i < 100500; ++i) s.add(i, {{"#1", double(i)}, {"#2", double(-i)}});
        s.setHistory(size_t(history));
        for (size_t k = 0; k < 2; ++k) {
            QCOMPARE(int(s.series()[k].points.size()), kept);
            QCOMPARE(s.series()[k].points.back().time, 100.499);
            QCOMPARE(s.series()[k].points.front().value, (k == 0 ? 1 : -1) * double(100500 - kept));
            QCOMPARE(s.series()[k].added, std::uint64_t(100500));
        }
        s.add(100500, {{"#1", 1}});
        QCOMPARE(int(s.series()[0].points.size()), kept);
    }

    // A row per time, the series a line did not give left empty; names quoted where CSV needs it.
    void csv() {
        PlotSeries s;
        s.add(1000, plot::lineNumbers("t:1.5,2"));
        s.add(1100, plot::lineNumbers("t:-3e-3"));
        s.add(1250, plot::lineNumbers("x\"y=4"));
        QCOMPARE(QByteArray::fromStdString(s.csv()), QByteArray("time_s,t,#2,\"x\"\"y\"\r\n"
                                                                "0,1.5,2,\r\n"
                                                                "0.1,-0.003,,\r\n"
                                                                "0.25,,,4\r\n"));
    }

    void clearStartsAgain() {
        PlotSeries s;
        s.add(1000, {{"a", 1}});
        s.clear();
        s.add(9000, {{"b", 2}});
        QCOMPARE(s.series().size(), size_t(1));
        QCOMPARE(points(s, 0), (QList<Point>{{0, 2}}));
        QCOMPARE(QByteArray::fromStdString(s.csv()), QByteArray("time_s,b\r\n0,2\r\n"));
    }
};

SARVIK_TEST_MAIN(PlotSeriesTest)
#include "plot_series_test.moc"
