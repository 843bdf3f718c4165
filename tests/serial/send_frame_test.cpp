/*
 * Tests how a typed command and its tail become the bytes sent and the text echoed back. Table
 * rows run buildSendFrame in Ascii or Hex mode and compare both fields of the returned frame. One
 * case checks that a long command is not cut. A last table pins the hex digit values that the
 * parsing relies on.
 */
#include <QTest>

#include "serial/send_frame.h"
#include "support/test_main.h"

using serial::OutputMode;

namespace {

// Takes the length from the string, so the zero byte in the non-hex-escape row is kept in the
// comparison.
QByteArray bytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

class SendFrameTest : public QObject {
    Q_OBJECT
private slots:
    void frames_data() {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QByteArray>("echo");

        // In Ascii mode the command goes out as typed, and only the tail's $hh pairs become single
        // bytes; in every Ascii row the echo equals the wire bytes.
        QTest::newRow("AT with CR") << QByteArray("AT") << QByteArray("$0D") << false
                                    << QByteArray::fromHex("41540D") << QByteArray("AT\r");
        QTest::newRow("$ in the command is a $") << QByteArray("A$0D") << QByteArray() << false
                                                 << QByteArray::fromHex("41243044") << QByteArray("A$0D");
        // A pair with a non-hex digit gives 00, and a lone digit at the end is the high half, so
        // $1 sends 0x10.
        QTest::newRow("non-hex escape is 00") << QByteArray("B") << QByteArray("$zz") << false
                                              << QByteArray::fromHex("4200") << QByteArray("B\0", 2);
        QTest::newRow("escape cut short at the end") << QByteArray("C") << QByteArray("$1") << false
                                                     << QByteArray::fromHex("4310") << QByteArray("C\x10");
        QTest::newRow("lower-case escape") << QByteArray("x") << QByteArray("$0d$0a") << false
                                           << QByteArray::fromHex("780D0A") << QByteArray("x\r\n");
        QTest::newRow("text around escapes") << QByteArray("*") << QByteArray("5A$0D") << false
                                             << QByteArray("*5A\r") << QByteArray("*5A\r");
        QTest::newRow("escape right after the command") << QByteArray("AB") << QByteArray("$41") << false
                                                        << QByteArray("ABA") << QByteArray("ABA");
        QTest::newRow("Cyrillic is one byte each") << QByteArray("\xC0\xFF") << QByteArray() << false
                                                   << QByteArray("\xC0\xFF") << QByteArray("\xC0\xFF");

        // In Hex mode the command and tail are read as one text, and the echo is that text as
        // typed. The rows fit taking two digits and then passing over one character, whatever it
        // is. So 0102 gives 01, skips the second 0, and ends with a lone 2 as 0x20; 01 02 with
        // tail 0D ends in D0 the same way.
        QTest::newRow("HEX pairs and a $ tail") << QByteArray("01 02 03") << QByteArray("$0D") << true
                                                << QByteArray::fromHex("0102030D") << QByteArray("01 02 03$0D");
        QTest::newRow("HEX without separators") << QByteArray("0102") << QByteArray() << true
                                                << QByteArray::fromHex("0120") << QByteArray("0102");
        QTest::newRow("HEX tail without separator") << QByteArray("01 02") << QByteArray("0D") << true
                                                    << QByteArray::fromHex("0102D0") << QByteArray("01 020D");
        QTest::newRow("HEX trailing single digit") << QByteArray("01 2") << QByteArray() << true
                                                   << QByteArray::fromHex("0120") << QByteArray("01 2");
        QTest::newRow("HEX any separator") << QByteArray("ff,A0;7b") << QByteArray() << true
                                           << QByteArray::fromHex("ffa07b") << QByteArray("ff,A0;7b");
        QTest::newRow("HEX odd characters are 0") << QByteArray("G1 zz") << QByteArray() << true
                                                  << QByteArray::fromHex("0100") << QByteArray("G1 zz");
    }
    void frames() {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, tail);
        QFETCH(bool, hex);
        QFETCH(QByteArray, wire);
        QFETCH(QByteArray, echo);
        const serial::SendFrame f = serial::buildSendFrame(command.toStdString(), tail.toStdString(),
                                                           hex ? OutputMode::Hex : OutputMode::Ascii);
        QCOMPARE(bytes(f.bytes), wire);
        QCOMPARE(bytes(f.echo), echo);
    }

    // Nothing is cut: a command longer than the 2048-byte send buffer goes out whole.
    void longCommandsGoOutWhole() {
        // 5000 command bytes plus one from $0D make 5001.
        const std::string command(5000, 'A');
        const auto f = serial::buildSendFrame(command, "$0D", OutputMode::Ascii);
        QCOMPARE(f.bytes.size(), size_t(5001));
        QCOMPARE(f.bytes.back(), '\r');
    }

    void hexDigits_data() {
        QTest::addColumn<char>("digit");
        QTest::addColumn<int>("value");
        // Any character outside 0-9, A-F and a-f counts as 0, which the frames' odd-character rows
        // depend on.
        const std::pair<char, int> rows[] = {{'0', 0},  {'9', 9},  {'A', 10}, {'F', 15}, {'a', 10},
                                             {'f', 15}, {'G', 0},  {'g', 0},  {' ', 0},  {'$', 0}};
        for (const auto& [c, v] : rows) QTest::newRow(std::string(1, c).c_str()) << c << v;
    }
    void hexDigits() {
        QFETCH(char, digit);
        QFETCH(int, value);
        QCOMPARE(int(serial::HexToInt(digit)), value);
    }
};

SARVIK_TEST_MAIN(SendFrameTest)
#include "send_frame_test.moc"
