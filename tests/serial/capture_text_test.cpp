/*
 * Checks how CaptureLogText turns a run of sent and received chunks into the log's bytes. Each
 * data row gives its chunks as short text, which chunkOf turns into CaptureChunk values; clockOf
 * stands in for the local clock. The test feeds every chunk in order through add() into one
 * string, calls finish() once, and compares the whole string with the expected log.
 */
#include "serial/capture_text.h"

#include <QTest>
#include <string>
#include <vector>

#include "support/test_main.h"

using namespace std::string_literals;

namespace capture_text_test {

// "r@MS:BYTES" or "s@MS:BYTES", MS the milliseconds of the chunk.
serial::CaptureChunk chunkOf(const QString& step) {
    const qsizetype at = step.indexOf(QLatin1Char('@'));
    // Only the first ':' ends the time, so a ':' inside the bytes stays part of them.
    const qsizetype colon = step.indexOf(QLatin1Char(':'));
    // The time is MS*1000+250: "r@2001:B" gives 2001250, which clockOf reads as second 2, msec 1,
    // so the extra 250 never shows in a stamp.
    return {step.startsWith(QLatin1Char('s')) ? serial::Direction::Sent : serial::Direction::Received,
            step.mid(at + 1, colon - at - 1).toLongLong() * 1000 + 250, step.mid(colon + 1).toStdString()};
}

// Midnight and the milliseconds of the moment, whatever the zone the test runs in.
ui::LocalTime clockOf(std::int64_t us) {
    // Only second and msec are set from the value, so the stamps do not depend on the machine's
    // time zone.
    ui::LocalTime t;
    t.second = static_cast<int>(us / 1000000 % 60);
    t.msec = static_cast<int>(us / 1000 % 1000);
    return t;
}

}  // namespace capture_text_test

// A capture as the log's lines: where its chunks make packets and lines, and how each shows.
class CaptureTextTest : public QObject {
    Q_OBJECT

private slots:
    void linesOfTheLog_data() {
        QTest::addColumn<QStringList>("chunks");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<bool>("withTime");
        QTest::addColumn<int>("timeRx");
        QTest::addColumn<QByteArray>("log");
        QTest::newRow("a command and its answer") << QStringList{"s@0:AT\r", "r@3:\r\nOK\r\n"} << false
                                                  << false << 0 << QByteArray("AT$0D\r\n\r\nOK\r\r\n");
        // ab at 0 and cd at 10 are 10 apart, not more than TimeRX, so they join; ef at 21 comes 11
        // after and starts a new line.
        QTest::newRow("chunks within TimeRX make one packet, a pause longer cuts it")
            << QStringList{"r@0:ab", "r@10:cd", "r@21:ef"} << false << false << 10
            << QByteArray("abcd\r\nef\r\n");
        QTest::newRow("a command going out cuts the packet before it")
            << QStringList{"r@0:ab", "s@1:X", "s@2:Y", "r@3:cd"} << false << false << 100
            << QByteArray("ab\r\nXY\r\ncd\r\n");
        // AT at 50 and I\r at 51 join into ATI, while the AT\r at 0 stays its own line.
        QTest::newRow("commands apart by more than TimeRX are lines of their own")
            << QStringList{"s@0:AT\r", "s@50:AT", "s@51:I\r"} << false << false << 10
            << QByteArray("AT$0D\r\nATI$0D\r\n");
        QTest::newRow("sent control bytes and dollars as a command line writes them")
            << QStringList{"s@0:$\x01\x7f" "a"} << false << false << 0 << QByteArray("$24$01\x7f" "a\r\n");
        QTest::newRow("line feeds alone make no line")
            << QStringList{"r@0:\n\n", "r@50:x"} << false << false << 10 << QByteArray("x\r\n");
        QTest::newRow("HEX, both ways") << QStringList{"s@0:\x01\x02", "r@5:OK"} << true << false << 0
                                        << QByteArray("01 02\r\n4F 4B\r\n");
        // B at 2001 and C at 2002 are within TimeRX 5, so BC carries B's stamp.
        QTest::newRow("stamped with the time of a line's first byte")
            << QStringList{"s@1000:A", "r@2001:B", "r@2002:C"} << false << true << 5
            << QByteArray(" [ 00:00:01:000 > ] A\r\n [ 00:00:02:001 < ] BC\r\n");
    }
    void linesOfTheLog() {
        QFETCH(QStringList, chunks);
        QFETCH(bool, hex);
        QFETCH(bool, withTime);
        QFETCH(int, timeRx);
        QFETCH(QByteArray, log);
        serial::CaptureLogText text(
            {.hex = hex, .withTime = withTime, .timeRxMs = timeRx, .localTime = capture_text_test::clockOf});
        std::string out;
        // Every chunk goes into the same output string, so lines that span several chunks are
        // compared whole.
        for (const QString& step : chunks) text.add(capture_text_test::chunkOf(step), out);
        text.finish(out);
        QCOMPARE(QByteArray::fromStdString(out), log);
    }
};

SARVIK_TEST_MAIN(CaptureTextTest)
#include "capture_text_test.moc"
