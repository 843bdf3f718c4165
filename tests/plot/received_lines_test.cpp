/*
 * Checks plot::ReceivedLines, which gathers received packet text and hands each complete line to a
 * callback. take() gets the packet's bytes, a flag saying whether that packet ends its line, and
 * the sink. CR, LF and both together end lines; empty lines are never handed on; and text without
 * an end waits across packets until an end or a set flag comes. A line that grows very long
 * without an end is handed on as it stands. clear() drops the waiting part.
 */
#include "plot/received_lines.h"

#include <QTest>

#include "support/test_main.h"

// Where the lines whose numbers are plotted begin and end, packet after packet.
class ReceivedLinesTest : public QObject {
    Q_OBJECT

private slots:
    void lines_data() {
        // Packets as "text|e" where e is 1 when the packet ends its line; the lines joined by '/'.
        QTest::addColumn<QStringList>("packets");
        QTest::addColumn<QString>("lines");
        QTest::newRow("a packet is a line") << QStringList{"1 2|1", "3 4|1"} << "1 2/3 4";
        QTest::newRow("CR and LF end lines, empty ones are none")
            << QStringList{"a\r\nb\n\nc\r|1"} << "a/b/c";
        // "c" waits at the packet's end and is closed by the CR at the start of the next packet.
        // The closing "\r|1" then adds only an empty line, which is dropped.
        QTest::newRow("LF before CR, CR alone, and both at a packet's edges")
            << QStringList{"\na\n\rb\rc|0", "\rd\n|0", "\r|1"} << "a/b/c/d";
        // The flag is 0 where the packet was cut, so "t:1." waits and joins "5,2" to form one
        // line.
        QTest::newRow("a packet cut while more waited goes on in the next")
            << QStringList{"t:1.|0", "5,2\r\nt:|0", "3|1"} << "t:1.5,2/t:3";
        // The CR ending one packet and the LF opening the next form a single line end, so no empty
        // line appears between "12,3" and "45".
        QTest::newRow("HEX-mode packets join until a line end")
            << QStringList{"1|0", "2,|0", "3\r|0", "\n4|0", "5\n|0"} << "12,3/45";
        QTest::newRow("an unfinished line waits") << QStringList{"7 8|0"} << "";
        // The 4000 x and 100 y come out as one line before z arrives, and z then starts a line of
        // its own.
        QTest::newRow("a line that runs away is taken as it is")
            << QStringList{QString(4000, 'x') + "|0", QString(100, 'y') + "|0", "z|1"}
            << QString(4000, 'x') + QString(100, 'y') + "/z";
    }
    void lines() {
        QFETCH(QStringList, packets);
        QFETCH(QString, lines);
        plot::ReceivedLines cutter;
        QStringList got;
        for (const QString& p : packets) {
            // Only the text before the first '|' is taken, so test texts cannot hold '|'. toLatin1
            // keeps one byte per character for the CR and LF.
            const QByteArray text = p.section('|', 0, 0).toLatin1();
            cutter.take(std::string_view(text.constData(), size_t(text.size())), p.endsWith("|1"),
                        [&](std::string_view line) { got << QString::fromLatin1(line.data(), qsizetype(line.size())); });
        }
        QCOMPARE(got.join('/'), lines);
    }

    // After a clear, what came before starts no line with what comes next.
    void clearDropsTheUnfinishedLine() {
        plot::ReceivedLines cutter;
        QStringList got;
        auto sink = [&](std::string_view line) { got << QString::fromLatin1(line.data(), qsizetype(line.size())); };
        // "12" has no line end and the flag is false, so it only waits.
        cutter.take("12", false, sink);
        cutter.clear();
        cutter.take("34\r", false, sink);
        // Without the clear the output would be "1234".
        QCOMPARE(got, QStringList{"34"});
    }
};

SARVIK_TEST_MAIN(ReceivedLinesTest)
#include "received_lines_test.moc"
