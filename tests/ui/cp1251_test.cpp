/*
 * Checks the conversions between the Windows-1251 code page and Unicode: single bytes against
 * known code points in both directions, the whole upper half against a chart, a round trip of all
 * 256 bytes, a Russian phrase, and characters the code page lacks.
 */
#include <QTest>

#include "support/test_main.h"
#include "ui/cp1251.h"

class Cp1251Test : public QObject {
    Q_OBJECT
private slots:
    void knownBytes_data() {
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("unicode");
        QTest::newRow("ascii A") << 0x41 << 0x41;
        QTest::newRow("CR") << 0x0D << 0x0D;
        QTest::newRow("NUL") << 0x00 << 0x00;
        QTest::newRow("Ђ") << 0x80 << 0x0402;
        QTest::newRow("euro") << 0x88 << 0x20AC;
        // A byte the code page leaves unassigned maps to the code point with the same number, so
        // it also survives the round trip.
        QTest::newRow("unassigned 98") << 0x98 << 0x0098;
        QTest::newRow("Ё") << 0xA8 << 0x0401;
        QTest::newRow("Ї") << 0xAF << 0x0407;
        QTest::newRow("№") << 0xB9 << 0x2116;
        QTest::newRow("ё") << 0xB8 << 0x0451;
        QTest::newRow("А") << 0xC0 << 0x0410;
        QTest::newRow("я") << 0xFF << 0x044F;
    }
    void knownBytes() {
        QFETCH(int, byte);
        QFETCH(int, unicode);
        QCOMPARE(ui::cp1251ToChar(static_cast<unsigned char>(byte)).unicode(), unicode);
        const std::string back = ui::toCp1251(QString(QChar(static_cast<char16_t>(unicode))));
        QCOMPARE(back, std::string(1, static_cast<char>(byte)));
    }

    // Byte by byte against the code page's chart: two entries that traded places would
    // survive a round trip, not this.
    void upperHalfMatchesTheChart() {
        const QString chart = QStringLiteral(
            "ЂЃ‚ѓ„…†‡€‰Љ‹ЊЌЋЏ"
            "ђ‘’“”•–—\u0098™љ›њќћџ"
            "\u00A0ЎўЈ¤Ґ¦§Ё©Є«¬\u00AD®Ї"
            "°±Ііґµ¶·ё№є»јЅѕї"
            "АБВГДЕЖЗИЙКЛМНОП"
            "РСТУФХЦЧШЩЪЫЬЭЮЯ"
            "абвгдежзийклмноп"
            "рстуфхцчшщъыьэюя");
        // One character for each byte from 0x80 to 0xFF; a missing or extra character in the chart
        // would shift every entry after it.
        QCOMPARE(chart.size(), 128);
        std::string upper;
        for (int b = 0x80; b <= 0xFF; ++b) upper.push_back(static_cast<char>(b));
        QCOMPARE(ui::fromCp1251(upper), chart);
        QCOMPARE(ui::toCp1251(chart), upper);
    }

    // Received bytes pass through widgets on their way to a log file: none may change.
    void everyByteSurvivesTheRoundTrip() {
        std::string all;
        for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
        // Includes NUL and the control bytes, which must come back unchanged like the rest.
        QCOMPARE(ui::toCp1251(ui::fromCp1251(all)), all);
    }

    void russianText() {
        const QString text = QStringLiteral("Выбери порт!");
        const std::string bytes = ui::toCp1251(text);
        QCOMPARE(bytes, std::string("\xC2\xFB\xE1\xE5\xF0\xE8 \xEF\xEE\xF0\xF2!"));
        QCOMPARE(ui::fromCp1251(bytes), text);
    }

    void unmappableCharactersBecomeQuestionMarks() {
        // The accented letter and the CJK character have no byte in the code page, so each becomes
        // one '?' while the letters around them stay.
        QCOMPARE(ui::toCp1251(QStringLiteral("a\u00E9b\u4E2D")), std::string("a?b?"));
    }
};

SARVIK_TEST_MAIN(Cp1251Test)
#include "cp1251_test.moc"
