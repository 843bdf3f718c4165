/*
 * Tests ui::findInText, which appends the start offsets of a byte pattern in a byte text to an
 * output vector, with or without case folding. It also tests ui::foldCase. found_data lists text,
 * pattern, case flag and expected offsets, and found runs each row. foldAgreesWithUnicode checks
 * foldCase on all 256 bytes against Qt lowering, using cp1251ToChar and toCp1251.
 */
#include <QTest>

#include "support/test_main.h"
#include "ui/cp1251.h"
#include "ui/text_find.h"

class TextFindTest : public QObject {
    Q_OBJECT
private slots:
    void found_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<QList<int>>("columns");
        using C = QList<int>;
        QTest::newRow("once") << QByteArray("ERROR 12") << QByteArray("OR") << true << C{3};
        // A match that ends exactly at the end of the text is still reported.
        QTest::newRow("at both ends") << QByteArray("ok, ok") << QByteArray("ok") << true << C{0, 4};
        // Offsets 0 and 2, not 1: matches do not overlap, and the search resumes after the end of
        // each find.
        QTest::newRow("steps past a find") << QByteArray("aaaa") << QByteArray("aa") << true << C{0, 2};
        QTest::newRow("odd run") << QByteArray("aaa") << QByteArray("aa") << false << C{0};
        QTest::newRow("case kept") << QByteArray("Error error") << QByteArray("error") << true << C{6};
        // Folding applies to both sides, so eRRor matches Error at 0 and ERROR at 6.
        QTest::newRow("case folded") << QByteArray("Error ERROR") << QByteArray("eRRor") << false << C{0, 6};
        // Offsets count bytes, and here the second word starts at byte 7, after six bytes and a
        // space.
        QTest::newRow("Cyrillic folded") << QByteArray("\xCE\xF8\xE8\xE1\xEA\xE0 \xEE\xF8\xE8\xE1\xEA\xE0")
                                         << QByteArray("\xCE\xD8\xC8\xC1\xCA\xC0") << false << C{0, 7};
        QTest::newRow("Cyrillic kept") << QByteArray("\xCE\xF8\xE8\xE1\xEA\xE0 \xEE\xF8\xE8\xE1\xEA\xE0")
                                       << QByteArray("\xEE\xF8") << true << C{7};
        QTest::newRow("Yo folded") << QByteArray("\xA8\xEB\xEA\xE0") << QByteArray("\xB8") << false << C{0};
        // These pairs differ in the same bit as ASCII upper and lower letters, but they are not
        // letters, so folding must not join them.
        QTest::newRow("no fold past letters") << QByteArray("[@]") << QByteArray("{`}") << false << C{};
        // Explicit lengths keep the zero bytes in the data; without them QByteArray would stop at
        // the first zero.
        QTest::newRow("bytes of any value") << QByteArray("\x00\xFF\x00\xFF", 4) << QByteArray("\xFF\x00", 2)
                                            << true << C{1};
        // An empty pattern gives no offsets rather than one at every position.
        QTest::newRow("empty pattern") << QByteArray("abc") << QByteArray() << false << C{};
        QTest::newRow("longer than the text") << QByteArray("ab") << QByteArray("abc") << false << C{};
        QTest::newRow("nowhere") << QByteArray("OK") << QByteArray("ERR") << false << C{};
    }
    void found() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, pattern);
        QFETCH(bool, matchCase);
        QFETCH(QList<int>, columns);
        // Brace initialisation makes a vector of one element, 99. Results must be appended after
        // it, which is why out.front() is checked and offsets are read from index 1.
        std::vector<std::size_t> out{99};  // what was there before stays
        // Sizes are passed explicitly so embedded zero bytes stay in the views.
        ui::findInText(std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
                       std::string_view(pattern.constData(), static_cast<std::size_t>(pattern.size())), matchCase,
                       out);
        QList<int> got;
        for (std::size_t i = 1; i < out.size(); ++i) got.push_back(static_cast<int>(out[i]));
        QCOMPARE(out.front(), std::size_t{99});
        QCOMPARE(got, columns);
    }

    // Every byte folds as Unicode lowers the character it stands for, where Windows-1251
    // holds the lower case; any other byte stays.
    void foldAgreesWithUnicode() {
        for (int b = 0; b < 256; ++b) {
            const QChar c = ui::cp1251ToChar(static_cast<unsigned char>(b));
            const QChar lower = c.toLower();
            const std::string back = ui::toCp1251(QString(lower));
            // If lowering changes the character and toCp1251 can encode the result, the byte must
            // fold to that encoding. If toCp1251 returns "?", the byte must stay.
            const bool held = lower == c || back != "?";
            const unsigned char expected = held ? static_cast<unsigned char>(back[0]) : static_cast<unsigned char>(b);
            // On failure, the message names the byte in hex.
            QVERIFY2(ui::foldCase(static_cast<unsigned char>(b)) == expected, qPrintable(QString::number(b, 16)));
        }
    }
};

SARVIK_TEST_MAIN(TextFindTest)
#include "text_find_test.moc"
