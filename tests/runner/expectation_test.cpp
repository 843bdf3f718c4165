/*
 * Checks runner::parseExpectation, which reads the text after "=>" into an Expectation (its kind,
 * its bytes, a time in ms and a compiled pattern) or into an error message. It also checks
 * runner::readEscapes, which turns $XX escapes into bytes. Accepted rows compare kind, bytes and
 * time; refused rows compare the message word for word. The matches rows run the compiled pattern
 * on an answer decoded from Windows-1251 with ui::fromCp1251. They cover word letters, case
 * folding, and CR LF, LF and a lone CR each ending a line unless the pattern chooses its own line
 * end.
 */
#include "runner/expectation.h"

#include <QTest>

#include "support/test_main.h"
#include "ui/cp1251.h"

using runner::Expectation;

namespace {

// The length is passed explicitly so zero bytes inside the string survive. A QByteArray built from
// a plain char pointer would stop at the first zero byte.
QByteArray qb(const std::string& s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// Gives each kind a name so a failing QCOMPARE prints words rather than an enum value.
QString kindName(Expectation::Kind kind) {
    switch (kind) {
        case Expectation::Kind::Contains:
            return "contains";
        case Expectation::Kind::Matches:
            return "matches";
        case Expectation::Kind::Within:
            return "within";
        case Expectation::Kind::Await:
            return "await";
        case Expectation::Kind::Never:
            return "never";
        case Expectation::Kind::NeverMatches:
            return "never-matches";
        case Expectation::Kind::Retry:
            return "retry";
    }
    // Reached only for a value outside the listed kinds, and its empty name then fails any
    // comparison.
    return {};
}

}  // namespace

// What an expectation line says, and what is wrong with one that does not parse.
class ExpectationTest : public QObject {
    Q_OBJECT
private slots:
    void parsed_data() {
        QTest::addColumn<QByteArray>("line");  // what follows "=>"
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("ms");
        // One blank after "=>" is required, then the keyword, then one blank before the text.
        QTest::newRow("contains") << QByteArray(" contains OK") << "contains" << QByteArray("OK") << 0ll;
        QTest::newRow("blanks before the keyword")
            << QByteArray("   contains OK") << "contains" << QByteArray("OK") << 0ll;
        // Only one blank separates the keyword from the text; any further blanks, and trailing
        // ones, belong to the text.
        QTest::newRow("blanks after the one are text")
            << QByteArray(" contains  OK ") << "contains" << QByteArray(" OK ") << 0ll;
        QTest::newRow("escapes") << QByteArray(" contains OK$0D$0a") << "contains" << QByteArray("OK\r\n")
                                 << 0ll;
        // "$24" is how a dollar sign is written. The expected value gives its length, 3, so the
        // zero byte in the middle counts.
        QTest::newRow("a dollar sign and a zero byte")
            << QByteArray(" contains $24$00x") << "contains" << QByteArray("$\0x", 3) << 0ll;
        // Bytes of 0x80 and above pass through unchanged.
        QTest::newRow("Windows-1251")
            << QByteArray(" contains \xCE\xCA") << "contains" << QByteArray("\xCE\xCA") << 0ll;
        QTest::newRow("await") << QByteArray(" await READY$0D") << "await" << QByteArray("READY\r") << 0ll;
        // A pattern is not read for escapes, so the '$' at its end is kept, whereas the same '$'
        // after contains is refused.
        QTest::newRow("matches keeps the pattern as written")
            << QByteArray(" matches ^\\+CSQ: \\d+$") << "matches" << QByteArray("^\\+CSQ: \\d+$") << 0ll;
        QTest::newRow("within") << QByteArray(" within 500") << "within" << QByteArray() << 500ll;
        QTest::newRow("within, blanks around")
            << QByteArray(" within  250 ") << "within" << QByteArray() << 250ll;
        // 86400000 ms is one day (24·60·60·1000), the largest time accepted.
        QTest::newRow("within, a day")
            << QByteArray(" within 86400000") << "within" << QByteArray() << 86400000ll;
    }
    void parsed() {
        QFETCH(QByteArray, line);
        QFETCH(QString, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, ms);
        const runner::ParsedExpectation p = runner::parseExpectation(line.toStdString());
        QVERIFY2(p.expectation, p.error.c_str());
        QCOMPARE(kindName(p.expectation->kind), kind);
        QCOMPARE(qb(p.expectation->bytes), bytes);
        QCOMPARE(p.expectation->ms, ms);
    }

    void refused_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("error");
        // One message serves the four refused escape rows below.
        const QString escape = "после \"$\" нужны две шестнадцатеричные цифры (знак доллара пишется $24)";
        QTest::newRow("nothing after the prefix") << QByteArray() << "после \"=>\" нужен пробел";
        QTest::newRow("no blank after the prefix")
            << QByteArray("contains OK") << "после \"=>\" нужен пробел";
        // Only a space counts as the required blank; a tab is refused with the same message as no
        // blank at all.
        QTest::newRow("a tab after the prefix") << QByteArray("\tcontains OK") << "после \"=>\" нужен пробел";
        // Blanks alone give a shorter message naming four keywords, while an unknown word gets the
        // full list.
        QTest::newRow("only blanks") << QByteArray("   ")
                                     << "после \"=>\" нужно contains, matches, within или await";
        QTest::newRow("unknown keyword")
            << QByteArray(" contain OK")
            << "неизвестное ожидание \"contain\": есть contains, matches, within, await, never, never-matches, retry, include, dtr, rts, pulse, break, wait, send-file, xmodem, xmodem-1k и ymodem";
        // Keywords are matched with their letter case.
        QTest::newRow("letter case counts")
            << QByteArray(" Contains OK")
            << "неизвестное ожидание \"Contains\": есть contains, matches, within, await, never, never-matches, retry, include, dtr, rts, pulse, break, wait, send-file, xmodem, xmodem-1k и ymodem";
        QTest::newRow("contains without text")
            << QByteArray(" contains") << "после \"contains\" нужны пробел и текст, которого ждать";
        // A single trailing blank still counts as no text.
        QTest::newRow("contains with a blank only")
            << QByteArray(" contains ") << "после \"contains\" нужны пробел и текст, которого ждать";
        QTest::newRow("await without text")
            << QByteArray(" await") << "после \"await\" нужны пробел и текст, которого ждать";
        QTest::newRow("one digit after $") << QByteArray(" contains OK$0") << escape;
        QTest::newRow("no digit after $") << QByteArray(" contains 100$") << escape;
        QTest::newRow("not digits after $") << QByteArray(" await $zz") << escape;
        // Two dollars are refused because '$' is not a hexadecimal digit.
        QTest::newRow("$$ is no escape") << QByteArray(" contains $$") << escape;
        QTest::newRow("matches without a pattern")
            << QByteArray(" matches") << "после \"matches\" нужны пробел и регулярное выражение";
        QTest::newRow("within without a time")
            << QByteArray(" within") << "после \"within\" нужно время в миллисекундах, от 1 до 86400000";
        QTest::newRow("within 0") << QByteArray(" within 0")
                                  << "после \"within\" нужно время в миллисекундах, от 1 до 86400000";
        QTest::newRow("within more than a day")
            << QByteArray(" within 86400001")
            << "после \"within\" нужно время в миллисекундах, от 1 до 86400000";
        // The time must be plain decimal digits: no sign, no unit, and no second number.
        QTest::newRow("within a negative time")
            << QByteArray(" within -5") << "после \"within\" нужно время в миллисекундах, от 1 до 86400000";
        QTest::newRow("within with a unit")
            << QByteArray(" within 5ms") << "после \"within\" нужно время в миллисекундах, от 1 до 86400000";
        QTest::newRow("within two numbers")
            << QByteArray(" within 5 6") << "после \"within\" нужно время в миллисекундах, от 1 до 86400000";
    }
    void refused() {
        QFETCH(QByteArray, line);
        QFETCH(QString, error);
        const runner::ParsedExpectation p = runner::parseExpectation(line.toStdString());
        QVERIFY(!p.expectation);
        QCOMPARE(QString::fromStdString(p.error), error);
    }

    // The keyword of an unknown expectation is shown as a person reads it.
    void unknownKeywordIsShownReadably() {
        // A keyword written in Windows-1251 bytes must come back in the message as readable text.
        // The check after it shows a control byte written out as a $XX escape.
        const runner::ParsedExpectation p = runner::parseExpectation(" \xEE\xE6\xE8\xE4\xE0\xE9 x\x01");
        QCOMPARE(QString::fromStdString(p.error),
                 QString("неизвестное ожидание \"ожидай\": есть contains, matches, within, await, never, never-matches, retry, include, dtr, rts, pulse, break, wait, send-file, xmodem, xmodem-1k и ymodem"));
        QVERIFY(runner::parseExpectation(" cont\x01ins x").error.find("\"cont$01ins\"") != std::string::npos);
    }

    // A pattern that does not compile is refused with the reason and the place.
    void badPatternIsRefused() {
        const runner::ParsedExpectation p = runner::parseExpectation(" matches OK(");
        QVERIFY(!p.expectation);
        // Only the fixed prefix and the position are pinned here, character 4 of the
        // three-character pattern. The wording of the reason in between is left free.
        QVERIFY2(p.error.starts_with("не регулярное выражение: ") && p.error.ends_with(" (символ 4)"),
                 p.error.c_str());
    }

    // The answer is read as Windows-1251 text and searched, Perl-style; letters are the
    // Cyrillic ones too.
    void patternsReadWindows1251_data() {
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("matches");
        // The pattern is searched for anywhere in the answer and need not match the whole of it.
        QTest::newRow("anywhere") << QByteArray("\\d+ dBm") << QByteArray("RSSI -73 dBm\r\n") << true;
        // Without (?m), '^' matches only at the start of the whole answer, and this answer begins
        // with CR LF.
        QTest::newRow("anchored at the start") << QByteArray("^OK") << QByteArray("\r\nOK\r\n") << false;
        QTest::newRow("multi-line anchor") << QByteArray("(?m)^OK\\r$") << QByteArray("AT\r\nOK\r\n") << true;
        QTest::newRow("dot and line ends") << QByteArray("A.B") << QByteArray("A\nB") << false;
        QTest::newRow("dot with (?s)") << QByteArray("(?s)A.B") << QByteArray("A\nB") << true;
        QTest::newRow("Cyrillic letters") << QByteArray("^\\w+$") << QByteArray("\xD2\xE5\xF1\xF2") << true;
        // (?i) folds case for the Cyrillic letters too, not only for ASCII.
        QTest::newRow("Cyrillic, any case")
            << QByteArray("(?i)\xEF\xF0\xE8\xE2\xE5\xF2") << QByteArray("\xCF\xD0\xC8\xC2\xC5\xD2!") << true;
        // A zero byte in the answer survives decoding and can be matched with \x00.
        QTest::newRow("a zero byte") << QByteArray("A\\x00B") << QByteArray("A\0B", 3) << true;
        QTest::newRow("counted") << QByteArray("x{3}") << QByteArray("xx") << false;
    }

    // A line ends with CR LF, LF or a CR alone, whichever the device sends: "$" stands
    // before each, "^" after each under (?m), and "." takes none of them but under (?s). A
    // pattern that names its own line end at its start keeps it.
    void lineEnds_data() {
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("matches");
        QTest::newRow("(?m), CR LF") << QByteArray("(?m)^OK$") << QByteArray("AT\r\nOK\r\n") << true;
        QTest::newRow("(?m), LF") << QByteArray("(?m)^OK$") << QByteArray("AT\nOK\n") << true;
        QTest::newRow("(?m), a lone CR") << QByteArray("(?m)^OK$") << QByteArray("AT\rOK\r") << true;
        QTest::newRow("(?m), not inside a line")
            << QByteArray("(?m)^OK$") << QByteArray("AT\r\nOK!\r\n") << false;
        QTest::newRow("(?m), a CR written out before the LF")
            << QByteArray("(?m)^OK\\r$") << QByteArray("AT\r\nOK\r\n") << true;
        // Without (?m), '$' still matches before a final CR LF, not only before a final LF.
        QTest::newRow("$ before the last CR LF") << QByteArray("OK$") << QByteArray("AT\r\nOK\r\n") << true;
        QTest::newRow("$ without (?m) only at the end")
            << QByteArray("AT$") << QByteArray("AT\r\nOK\r\n") << false;
        QTest::newRow("dot and CR") << QByteArray("A.B") << QByteArray("A\rB") << false;
        QTest::newRow("dot and LF") << QByteArray("A.B") << QByteArray("A\nB") << false;
        QTest::newRow("dot and CR with (?s)") << QByteArray("(?s)A.B") << QByteArray("A\rB") << true;
        QTest::newRow("dot up to the line end") << QByteArray("OK.*$") << QByteArray("OK 17\r\n") << true;
        // (*LF) makes LF the only line end, so CR becomes an ordinary character that '.' can take.
        QTest::newRow("the pattern's own LF: dot takes CR")
            << QByteArray("(*LF)A.B") << QByteArray("A\rB") << true;
        // Under (*LF) the CR before each LF is part of the line, so "OK" is followed by CR, not by
        // the line's end.
        QTest::newRow("the pattern's own LF: $ not before CR LF")
            << QByteArray("(*LF)(?m)^OK$") << QByteArray("AT\r\nOK\r\n") << false;
        // Under (*CRLF) a lone CR ends no line, and the answer ends in "X", so '$' finds no place
        // after "OK".
        QTest::newRow("the pattern's own CRLF: a lone CR ends no line")
            << QByteArray("(*CRLF)(?m)^OK$") << QByteArray("AT\rOK\rX") << false;
        // Verbs other than a line-end choice at the start of the pattern leave the default line
        // ends in force. The bytes between the line ends must still read as word characters.
        QTest::newRow("other verbs at the start")
            << QByteArray("(*UCP)(*NO_START_OPT)(?m)^\\w+$") << QByteArray("AT\r\n\xD0\xE0\r\n") << true;
    }
    void lineEnds() {
        QFETCH(QByteArray, pattern);
        QFETCH(QByteArray, answer);
        QFETCH(bool, matches);
        const runner::ParsedExpectation p = runner::parseExpectation(" matches " + pattern.toStdString());
        QVERIFY2(p.expectation, p.error.c_str());
        // The answer is decoded to text first, so the pattern matches characters, and \w and (?i)
        // apply to the Cyrillic letters.
        QCOMPARE(p.expectation->pattern.match(ui::fromCp1251(answer.toStdString())).hasMatch(), matches);
    }
    void patternsReadWindows1251() {
        QFETCH(QByteArray, pattern);
        QFETCH(QByteArray, answer);
        QFETCH(bool, matches);
        const runner::ParsedExpectation p = runner::parseExpectation(" matches " + pattern.toStdString());
        QVERIFY2(p.expectation, p.error.c_str());
        QCOMPARE(p.expectation->pattern.match(ui::fromCp1251(answer.toStdString())).hasMatch(), matches);
    }

    // readEscapes on its own: it returns no value when an escape is bad and accepts hexadecimal
    // digits in either case.
    void escapes_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("plain") << QByteArray("OK") << true << QByteArray("OK");
        QTest::newRow("upper and lower digits") << QByteArray("$0d$0A$fF") << true << QByteArray("\r\n\xFF");
        QTest::newRow("dollar sign") << QByteArray("$24") << true << QByteArray("$");
        QTest::newRow("escape at the end, short") << QByteArray("A$4") << false << QByteArray();
        QTest::newRow("not hexadecimal") << QByteArray("$G0") << false << QByteArray();
        // Empty text is valid and gives an empty string rather than no value.
        QTest::newRow("empty") << QByteArray() << true << QByteArray();
    }
    void escapes() {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QFETCH(QByteArray, bytes);
        const std::optional<std::string> read = runner::readEscapes(text.toStdString());
        QCOMPARE(read.has_value(), valid);
        // The bytes are compared only when the text was valid, since a refused text has no string
        // to compare.
        if (read) QCOMPARE(qb(*read), bytes);
    }
};

SARVIK_TEST_MAIN(ExpectationTest)
#include "expectation_test.moc"
