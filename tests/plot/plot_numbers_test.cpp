/*
 * Checks plot::lineNumbers, which turns one received text line into readings, each a series name
 * and a double, against a table of lines and the readings they must give. Unlabelled numbers are
 * named "#1", "#2" and so on by their place among the readings kept. A label joined by ':' or '='
 * names its value. Words, times of day, hexadecimal, inf and nan, and malformed tokens give
 * nothing. Each row is then read again through lineNumbersInto into a vector already filled from
 * another line, so the result must not depend on what the vector held.
 */
#include "plot/plot_numbers.h"

#include <QTest>

#include "support/test_main.h"

// Registers the reading vector with Qt's meta-type system so it can be a QTest data column and be
// fetched with QFETCH.
Q_DECLARE_METATYPE(std::vector<plot::Reading>)

namespace {
using R = std::vector<plot::Reading>;
}

namespace QTest {
// Used by QCOMPARE to print both sides when a row fails. QTest takes the returned buffer and frees
// it, hence the copy made with qstrdup.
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
        // A lone number has no label and takes the first place, "#1".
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
        // The place counts every reading before it, labelled or not: after "t" the next bare
        // numbers are the second and third, not the first and second.
        QTest::newRow("label then places") << QByteArray("t:1.0,2,3") << R{{"t", 1}, {"#2", 2}, {"#3", 3}};
        QTest::newRow("units after the number")
            << QByteArray("T=21.5C RH:40% 3.3V") << R{{"T", 21.5}, {"RH", 40}, {"#3", 3.3}};
        // A word with no digits is skipped and takes no place, so 12 and 34 stay "#1" and "#2".
        QTest::newRow("a word takes no place") << QByteArray("ADC 12 ok 34") << R{{"#1", 12}, {"#2", 34}};
        QTest::newRow("CR LF are blanks") << QByteArray("1\r\n2\r") << R{{"#1", 1}, {"#2", 2}};
        QTest::newRow("empty") << QByteArray("") << R{};
        QTest::newRow("only separators") << QByteArray(" ,; \r\n") << R{};
        QTest::newRow("words") << QByteArray("OK ready >") << R{};
        // Read as label "12" with the value "30:05", which holds a second mark and is refused like
        // "t=1:2", so the whole line gives nothing.
        QTest::newRow("time of day is no number") << QByteArray("12:30:05 boot") << R{};
        QTest::newRow("hexadecimal is no number") << QByteArray("0x1F 0XAB") << R{};
        QTest::newRow("inf and nan are no numbers") << QByteArray("inf nan -inf NaN") << R{};
        // A digit glued into a word, a second sign or a second point makes the whole token no
        // number.
        QTest::newRow("digits inside a word") << QByteArray("ch1 v2.0b1 1-2 5..6") << R{};
        QTest::newRow("label without a value") << QByteArray("temp: hum=") << R{};
        QTest::newRow("value without a label") << QByteArray(":5 =6") << R{};
        QTest::newRow("a second mark in the value") << QByteArray("a=b=3 t=1:2") << R{};
        QTest::newRow("lone sign and point") << QByteArray("- + . -.") << R{};
        // 1e999 overflows a double and is dropped without taking a place, so the following 2
        // becomes "#1".
        QTest::newRow("too large") << QByteArray("1e999 2") << R{{"#1", 2}};
        // Read in one pass, eight bytes at a time where eight follow, or left to from_chars.
        QTest::newRow("digits eight at a time")
            << QByteArray("12345678 -1234567.87654321 0000000123 t=98765432109")
            << R{{"#1", 12345678}, {"#2", -1234567.87654321}, {"#3", 123}, {"t", 98765432109}};
        // The run of letters after 123 is a unit and is dropped, and the trailing CR LF count as
        // blanks.
        QTest::newRow("a flood's line: a long word after the number")
            << QByteArray("0000000123KLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJ\r\n")
            << R{{"#1", 123}};
        // A unit may be of any length and may hold '%' and bytes of 0x80 and above anywhere in it.
        QTest::newRow("long units with '%' and 8-bit bytes in any place")
            << QByteArray("7abcdefg%hij 8\xE3\xF0\xE0\xE4\xF3\xF1\xEE\xE2 9ABCDEFGHIJKLMNOP%")
            << R{{"#1", 7}, {"#2", 8}, {"#3", 9}};
        // A byte that cannot stand in a unit ('-', '.', '[') spoils the whole token however far
        // from the number it comes. Only 8 survives, and it becomes "#1".
        QTest::newRow("a long unit broken by a byte of no unit")
            << QByteArray("5abcdefghij-k 6abcdefgh.i 7abcdefg[ 8") << R{{"#1", 8}};
        // Past the 53-bit mantissa the value must round to nearest. 9007199254740993 is 2^53+1,
        // which lies halfway and rounds to the even 2^53 = 9007199254740992.
        QTest::newRow("more digits than a mantissa holds")
            << QByteArray("123456789012345678901 9007199254740993 0.00000000000000000000012")
            << R{{"#1", 123456789012345678901.0}, {"#2", 9007199254740992.0}, {"#3", 1.2e-22}};
        // 10^22 is the largest power of ten a double holds exactly. These exponents go past it,
        // and one has leading zeros, yet each must still round to the same double the literal
        // gives.
        QTest::newRow("powers of ten beyond the exact ones")
            << QByteArray("1e23 7e-30 1.5e22 3e0022")
            << R{{"#1", 1e23}, {"#2", 7e-30}, {"#3", 1.5e22}, {"#4", 3e22}};
        // "1e" and "5ex" keep their numbers with units "e" and "ex", and "4e5x" reads its exponent
        // before the unit. "2E+" and "3e-x" are dropped, since '+' and '-' cannot stand in a unit.
        QTest::newRow("an e without digits is a unit")
            << QByteArray("1e 2E+ 3e-x 4e5x 5ex") << R{{"#1", 1}, {"#2", 400000}, {"#3", 5}};
        // Blanks may surround the mark, and a number standing before it becomes the label, as "12"
        // and "3" do here.
        QTest::newRow("a number before a label mark is a label")
            << QByteArray("12 : 5 3=4") << R{{"12", 5}, {"3", 4}};
        // The label's bytes are kept exactly as they came and are compared byte for byte.
        QTest::newRow("Cyrillic label") << QByteArray("\xD2\xE5\xEC\xEF:5") << R{{"\xD2\xE5\xEC\xEF", 5}};
    }
    void lineNumbers() {
        QFETCH(QByteArray, line);
        QFETCH(R, readings);
        const std::string_view text(line.constData(), size_t(line.size()));
        // The plain call returns a fresh vector, so it is checked first on its own.
        QCOMPARE(plot::lineNumbers(text), readings);
        // Read into readings kept from longer lines before, nothing of them stays.
        for (const char* before : {"a_long_label_of_a_board=1 b=2 c=3 d=4 e=5", ""}) {
            // A new vector on each pass: the first line leaves five readings in it, one with a
            // label longer than any expected here, and the empty line leaves none.
            std::vector<plot::Reading> kept;
            plot::lineNumbersInto(kept, before);
            plot::lineNumbersInto(kept, text);
            QCOMPARE(kept, readings);
        }
    }
};

SARVIK_TEST_MAIN(PlotNumbersTest)
#include "plot_numbers_test.moc"
