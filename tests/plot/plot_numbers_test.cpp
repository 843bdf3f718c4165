#include "plot/plot_numbers.h"

#include <QTest>

#include "support/test_main.h"

Q_DECLARE_METATYPE(std::vector<plot::Reading>)

namespace {
using R = std::vector<plot::Reading>;
}

namespace QTest {
template <>
char* toString(const std::vector<plot::Reading>& readings) {
    QByteArray s = "{";
    for (const plot::Reading& r : readings)
        s += " " + QByteArray::fromStdString(r.series) + "=" + QByteArray::number(r.value, 'g', 17);
    return qstrdup(s + " }");
}
}  // namespace QTest

// The numbers a received line gives, and the series each belongs to.
class PlotNumbersTest : public QObject {
    Q_OBJECT

private slots:
    void lineNumbers_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<R>("readings");
        QTest::newRow("one number") << QByteArray("42") << R{{"#1", 42}};
        QTest::newRow("blanks") << QByteArray("1 2\t3") << R{{"#1", 1}, {"#2", 2}, {"#3", 3}};
        QTest::newRow("commas") << QByteArray("1,2,3") << R{{"#1", 1}, {"#2", 2}, {"#3", 3}};
        QTest::newRow("semicolons and blanks mixed")
            << QByteArray("  1; 2 ,3 ;;4  ") << R{{"#1", 1}, {"#2", 2}, {"#3", 3}, {"#4", 4}};
        QTest::newRow("signs") << QByteArray("-5 +7 -0") << R{{"#1", -5}, {"#2", 7}, {"#3", -0.0}};
        QTest::newRow("decimals") << QByteArray("3.25 -.5 7. 0.125")
                                  << R{{"#1", 3.25}, {"#2", -0.5}, {"#3", 7}, {"#4", 0.125}};
        QTest::newRow("exponents") << QByteArray("1e3 -2.5E-2 +4e+1")
                                   << R{{"#1", 1000}, {"#2", -0.025}, {"#3", 40}};
        QTest::newRow("labels with colon and equals")
            << QByteArray("temp:21.5 hum=40") << R{{"temp", 21.5}, {"hum", 40}};
        QTest::newRow("blanks around the label mark")
            << QByteArray("temp: 21.5, hum = 40 ;p :-3") << R{{"temp", 21.5}, {"hum", 40}, {"p", -3}};
        QTest::newRow("label then places") << QByteArray("t:1.0,2,3") << R{{"t", 1}, {"#2", 2}, {"#3", 3}};
        QTest::newRow("units after the number")
            << QByteArray("T=21.5C RH:40% 3.3V") << R{{"T", 21.5}, {"RH", 40}, {"#3", 3.3}};
        QTest::newRow("a word takes no place") << QByteArray("ADC 12 ok 34") << R{{"#1", 12}, {"#2", 34}};
        QTest::newRow("CR LF are blanks") << QByteArray("1\r\n2\r") << R{{"#1", 1}, {"#2", 2}};
        QTest::newRow("empty") << QByteArray("") << R{};
        QTest::newRow("only separators") << QByteArray(" ,; \r\n") << R{};
        QTest::newRow("words") << QByteArray("OK ready >") << R{};
        QTest::newRow("time of day is no number") << QByteArray("12:30:05 boot") << R{};
        QTest::newRow("hexadecimal is no number") << QByteArray("0x1F 0XAB") << R{};
        QTest::newRow("inf and nan are no numbers") << QByteArray("inf nan -inf NaN") << R{};
        QTest::newRow("digits inside a word") << QByteArray("ch1 v2.0b1 1-2 5..6") << R{};
        QTest::newRow("label without a value") << QByteArray("temp: hum=") << R{};
        QTest::newRow("value without a label") << QByteArray(":5 =6") << R{};
        QTest::newRow("a second mark in the value") << QByteArray("a=b=3 t=1:2") << R{};
        QTest::newRow("lone sign and point") << QByteArray("- + . -.") << R{};
        QTest::newRow("too large") << QByteArray("1e999 2") << R{{"#1", 2}};
        QTest::newRow("Cyrillic label") << QByteArray("\xD2\xE5\xEC\xEF:5") << R{{"\xD2\xE5\xEC\xEF", 5}};
    }
    void lineNumbers() {
        QFETCH(QByteArray, line);
        QFETCH(R, readings);
        const std::string_view text(line.constData(), size_t(line.size()));
        QCOMPARE(plot::lineNumbers(text), readings);
        // Read into readings kept from longer lines before, nothing of them stays.
        for (const char* before : {"a_long_label_of_a_board=1 b=2 c=3 d=4 e=5", ""}) {
            std::vector<plot::Reading> kept;
            plot::lineNumbersInto(kept, before);
            plot::lineNumbersInto(kept, text);
            QCOMPARE(kept, readings);
        }
    }
};

SARVIK_TEST_MAIN(PlotNumbersTest)
#include "plot_numbers_test.moc"
