/*
 * Checks the pure text functions behind the serial log and window. They build log lines with an
 * optional time stamp and direction marker, and the stamp itself. They turn received packets into
 * bodies in ASCII or HEX under each line-end choice. They also cover the substring filter and the
 * window text, where only a CR LF pair breaks a line. Several functions have an Into form that
 * writes into a caller's string, and the tests hand it a longer leftover string to show none of it
 * survives. Each _data table feeds the slot of the same name.
 */
#include <QTest>

#include "serial/log_format.h"
#include "serial/window/log_view.h"
#include "support/test_main.h"

using serial::Direction;

namespace {

// Built with an explicit size, so NUL and high bytes survive into the comparison where a plain
// char pointer would stop at the first NUL.
QByteArray qb(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

// The whole received body: convert, then drop the closing character.
QByteArray receivedBody(const QByteArray& packet, bool hex) {
    const std::string raw = packet.toStdString();
    std::string text = hex ? serial::hexPacketText(raw) : serial::asciiPacketText(raw);
    return qb(serial::closePacketText(std::move(text), hex));
}

}  // namespace

class LogFormatTest : public QObject {
    Q_OBJECT
private slots:
    void lines_data() {
        QTest::addColumn<bool>("sent");
        QTest::addColumn<bool>("withTime");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("sent, plain") << true << false << QByteArray("AT\r");
        QTest::newRow("received, plain") << false << false << QByteArray("AT\r");
        // The stamp is " [ hh:mm:ss:mmm " then ">" for sent or "<" for received, then " ] "; hour
        // 9, minute 5, second 3 and millisecond 7 give " [ 09:05:03:007 > ] ".
        QTest::newRow("sent, stamped") << true << true << QByteArray(" [ 09:05:03:007 > ] AT\r");
        QTest::newRow("received, stamped") << false << true << QByteArray(" [ 09:05:03:007 < ] AT\r");
    }
    void lines() {
        QFETCH(bool, sent);
        QFETCH(bool, withTime);
        QFETCH(QByteArray, line);
        const ui::LocalTime t{2026, 12, 14, 1, 9, 5, 3, 7};
        QCOMPARE(qb(serial::formatLogLine(sent ? Direction::Sent : Direction::Received, "AT\r", withTime, t)), line);
        // Made in a string kept from line to line, nothing of the line before stays.
        std::string kept = " [ 23:59:59:999 < ] a longer line before this one\r";
        // kept starts longer than any expected line, so a leftover tail would fail the comparison.
        serial::formatLogLineInto(kept, sent ? Direction::Sent : Direction::Received, "AT\r", withTime, t);
        QCOMPARE(qb(kept), line);
    }

    void timeStampPadsEveryField() {
        // Hours, minutes and seconds pad to two digits and milliseconds to three, with leading
        // zeros.
        QCOMPARE(qb(serial::timeStamp({2026, 1, 1, 4, 0, 0, 0, 0})), QByteArray("00:00:00:000"));
        QCOMPARE(qb(serial::timeStamp({2026, 1, 1, 4, 23, 59, 59, 999})), QByteArray("23:59:59:999"));
    }

    void receivedBodies_data() {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QByteArray>("body");
        // A closing CR LF leaves only the CR.
        QTest::newRow("OK CR LF") << QByteArray("OK\r\n") << false << QByteArray("OK\r");
        QTest::newRow("OK CR") << QByteArray("OK\r") << false << QByteArray("OK\r");
        // A NUL byte is spelled out as <NULL> rather than cutting the text short.
        QTest::newRow("NUL inside") << QByteArray("A\0B\r", 4) << false << QByteArray("A<NULL>B\r");
        QTest::newRow("two lines") << QByteArray("A\r\nB\r\n") << false << QByteArray("A\r\nB\r");
        // With the default line end, lone LFs are dropped outright.
        QTest::newRow("LF only lines") << QByteArray("A\nB\n") << false << QByteArray("AB");
        QTest::newRow("no closing CR keeps its data") << QByteArray("ABC") << false << QByteArray("ABC");
        QTest::newRow("ends with NUL") << QByteArray("A\0", 2) << false << QByteArray("A<NULL>");
        // Nothing is left once the LFs go, so the body is empty; this is the one row where
        // receivedBodyInto returns false.
        QTest::newRow("only LFs") << QByteArray("\n\n") << false << QByteArray();
        // HEX writes every byte as two uppercase digits separated by spaces and drops no line end.
        QTest::newRow("HEX OK CR LF") << QByteArray("OK\r\n") << true << QByteArray("4F 4B 0D 0A");
        QTest::newRow("HEX zero byte") << QByteArray("\0", 1) << true << QByteArray("00");
        QTest::newRow("HEX high bytes") << QByteArray("\xFF\x80") << true << QByteArray("FF 80");
    }
    void receivedBodies() {
        QFETCH(QByteArray, packet);
        QFETCH(bool, hex);
        QFETCH(QByteArray, body);
        QCOMPARE(receivedBody(packet, hex), body);
        std::string kept = "4F 4B 0D 0A 4F 4B 0D 0A 4F 4B 0D 0A 4F 4B 0D 0A";
        // The return value is false exactly when the body comes out empty.
        QCOMPARE(serial::receivedBodyInto(kept, packet.toStdString(), hex), !body.isEmpty());
        QCOMPARE(qb(kept), body);
    }

    // The same packets under each choice of line end: the chosen end becomes the body's
    // CR LF, the other of CR and LF is dropped (with "any" a CR LF pair is one end), and a
    // closing end is one the log's own CR LF closes.
    void receivedLineEnds_data() {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<int>("end");
        QTest::addColumn<QByteArray>("body");
        // The enum travels through the table as an int and is cast back in receivedLineEnds.
        const int cr = static_cast<int>(serial::LineEnd::Cr);
        const int lf = static_cast<int>(serial::LineEnd::Lf);
        const int any = static_cast<int>(serial::LineEnd::Any);
        QTest::newRow("LF lines, CR") << QByteArray("A\nB\n") << cr << QByteArray("AB");
        QTest::newRow("LF lines, LF") << QByteArray("A\nB\n") << lf << QByteArray("A\r\nB\r");
        QTest::newRow("LF lines, any") << QByteArray("A\nB\n") << any << QByteArray("A\r\nB\r");
        QTest::newRow("CR lines, LF") << QByteArray("A\rB\r") << lf << QByteArray("AB");
        QTest::newRow("CR lines, any") << QByteArray("A\rB\r") << any << QByteArray("A\r\nB\r");
        QTest::newRow("CR LF lines, CR") << QByteArray("A\r\nB\r\n") << cr << QByteArray("A\r\nB\r");
        QTest::newRow("CR LF lines, LF") << QByteArray("A\r\nB\r\n") << lf << QByteArray("A\r\nB\r");
        QTest::newRow("CR LF lines, any") << QByteArray("A\r\nB\r\n") << any << QByteArray("A\r\nB\r");
        // With Any, LF then CR is not a pair, so each is its own end and becomes CR LF.
        QTest::newRow("LF CR is two ends with any")
            << QByteArray("A\n\rB") << any << QByteArray("A\r\n\r\nB");
        QTest::newRow("mixed, any") << QByteArray("A\rB\nC\r\nD") << any << QByteArray("A\r\nB\r\nC\r\nD");
        // With LF chosen, the lone CR goes, the lone LF becomes CR LF, and the CR LF pair stays
        // one CR LF.
        QTest::newRow("mixed, LF") << QByteArray("A\rB\nC\r\nD") << lf << QByteArray("AB\r\nC\r\nD");
        // Each LF becomes CR LF except the closing one, which is cut to CR, giving "\r\n\r".
        QTest::newRow("empty lines, LF") << QByteArray("\n\n") << lf << QByteArray("\r\n\r");
        // With LF chosen, both CRs are dropped, leaving nothing.
        QTest::newRow("only CRs, LF") << QByteArray("\r\r") << lf << QByteArray();
        QTest::newRow("NUL kept, LF") << QByteArray("A\0B\n", 4) << lf << QByteArray("A<NULL>B\r");
        QTest::newRow("no end, any") << QByteArray("ABC") << any << QByteArray("ABC");
    }
    void receivedLineEnds() {
        QFETCH(QByteArray, packet);
        QFETCH(int, end);
        QFETCH(QByteArray, body);
        const auto lineEnd = static_cast<serial::LineEnd>(end);
        // An empty optional stands for an empty body, as the next check pins down.
        const std::optional<std::string> made = serial::receivedBody(packet.toStdString(), false, lineEnd);
        QCOMPARE(made.has_value(), !body.isEmpty());
        QCOMPARE(qb(made.value_or(std::string())), body);
        // The two-step path through asciiPacketText with the same line end gives the same body.
        QCOMPARE(qb(serial::closePacketText(serial::asciiPacketText(packet.toStdString(), lineEnd), false)),
                 body);
        // HEX shows the bytes whatever ends a line.
        QCOMPARE(serial::receivedBody(packet.toStdString(), true, lineEnd),
                 serial::receivedBody(packet.toStdString(), true));
    }

    void filter_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("filter");
        QTest::addColumn<bool>("passes");
        QTest::newRow("empty filter") << QByteArray("anything") << QByteArray() << true;
        QTest::newRow("contained") << QByteArray(" [ 09:05:03:120 < ] OK\r") << QByteArray("OK") << true;
        // Matching is a case-sensitive substring search over the whole line, stamp and direction
        // marker included, as the colon and "> ]" rows show.
        QTest::newRow("case matters") << QByteArray("ok\r") << QByteArray("OK") << false;
        QTest::newRow("colon matches a stamp") << QByteArray(" [ 09:05:03:120 > ] AT") << QByteArray(":") << true;
        QTest::newRow("HEX text") << QByteArray("4F 4B 0D") << QByteArray("4B 0D") << true;
        QTest::newRow("marker counts") << QByteArray(" [ 09:05:03:120 > ] AT") << QByteArray("> ]") << true;
    }
    void filter() {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, filter);
        QFETCH(bool, passes);
        QCOMPARE(serial::passesFilter(line.toStdString(), filter.toStdString()), passes);
    }

    // In the window only a CR LF pair breaks a line; a lone CR or LF (a closing CR, a tail
    // of $0A) shows as nothing.
    void displayLines_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("closing CR") << QByteArray("AT\r") << QByteArray("AT");
        QTest::newRow("CR LF inside") << QByteArray("A\r\nB\r") << QByteArray("A\nB");
        QTest::newRow("lone CR inside") << QByteArray("A\rB") << QByteArray("AB");
        QTest::newRow("closing LF") << QByteArray("AT\n") << QByteArray("AT");
        // LF then CR is no pair, so both vanish.
        QTest::newRow("LF before CR") << QByteArray("A\n\rB") << QByteArray("AB");
        // The first CR is lone and dropped; the CR LF after it becomes the one break.
        QTest::newRow("CR before a pair") << QByteArray("A\r\r\nB") << QByteArray("A\nB");
        QTest::newRow("closing pair") << QByteArray("AT\r\n") << QByteArray("AT\n");
        QTest::newRow("only breaks") << QByteArray("\n\r") << QByteArray();
        QTest::newRow("empty") << QByteArray() << QByteArray();
        // Traced: A, a lone LF dropped, B, a pair becomes a break, C, a lone CR dropped, D, a pair
        // becomes a break, E, a closing LF dropped, giving "AB\nCD\nE".
        QTest::newRow("lone breaks in several lines") << QByteArray("A\nB\r\nC\rD\r\nE\n") << QByteArray("AB\nCD\nE");
        QTest::newRow("pairs only") << QByteArray("\r\n\r\n") << QByteArray("\n\n");
        QTest::newRow("a lone break before the closing one") << QByteArray("AB\nC\r") << QByteArray("ABC");
    }
    void displayLines() {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, shown);
        QCOMPARE(qb(serial::windowText(line.toStdString())), shown);
        // Longer than every expected result, so leftover text from before would show.
        std::string kept = "a longer line shown before this one";
        serial::windowTextInto(kept, line.toStdString());
        QCOMPARE(qb(kept), shown);
    }
};

SARVIK_TEST_MAIN(LogFormatTest)
#include "log_format_test.moc"
