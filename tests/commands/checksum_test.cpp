/*
 * Checks commands::ConvAddStr, which replaces checksum templates in a command tail with two hex
 * digits computed over the command's bytes. In text mode those bytes are the command's characters;
 * in HEX mode they are pairs of hex digits read at every third character. Each data row gives the
 * expected output of all nine entries of kChecksumTemplates, in their order, and further tests
 * cover tails with several templates, look-alikes, and commands longer than 255 bytes.
 */
#include <QTest>

#include "commands/checksum.h"
#include "commands/checksum_templates.h"
#include "support/test_main.h"

using serial::OutputMode;

namespace {

// Formats v as two uppercase hex digits padded with a zero: 44 gives "2C", 5 gives "05".
QString hex2(int v) { return QStringLiteral("%1").arg(v, 2, 16, QChar('0')).toUpper(); }

// Expands tail against command in the given mode and converts the std::string result to a QString
// for comparison.
QString expand(const char* tail, const std::string& command, OutputMode mode) {
    return QString::fromStdString(commands::ConvAddStr(tail, command, mode));
}

}  // namespace

class ChecksumTest : public QObject {
    Q_OBJECT
private slots:
    // Each template alone in the tail, over a command, in both modes.
    void templates_data() {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<bool>("hex");
        // The nine values are three sums, taken from byte 0, 1 and 2 onward, then three XORs and
        // three FF-minus-sums over the same ranges: for ABC (41 42 43), 41+42+43 = C6, 42^43 = 01,
        // FF-43 = BC.
        QTest::addColumn<QStringList>("values");  // templates 0..8
        QTest::newRow("text ABC") << QByteArray("ABC") << false
                                  << QStringList{"C6", "85", "43", "40", "01", "43", "39", "7A", "BC"};
        // HEX mode reads the bytes 01 03 00 00 00 0A: their sum 0E gives F1 once taken from FF.
        QTest::newRow("HEX 01 03 00 00 00 0A") << QByteArray("01 03 00 00 00 0A") << true
                                               << QStringList{"0E", "0D", "0A", "08", "09", "0A", "F1", "F2", "F5"};
        // With a single byte, the ranges from byte 1 and byte 2 are empty: their sums and XORs are
        // 00, and FF minus 00 is FF.
        QTest::newRow("one byte") << QByteArray("A") << false
                                  << QStringList{"41", "00", "00", "41", "00", "00", "BE", "FF", "FF"};
        QTest::newRow("empty command") << QByteArray() << false
                                       << QStringList{"00", "00", "00", "00", "00", "00", "FF", "FF", "FF"};
        // "$01" in text mode is three ordinary bytes: 24 30 31.
        QTest::newRow("dollar in text") << QByteArray("$01") << false
                                        << QStringList{"85", "61", "31", "25", "01", "31", "7A", "9E", "CE"};
        // Seven characters: the pair starting at the last character is not read.
        QTest::newRow("HEX 01 02 0") << QByteArray("01 02 0") << true
                                     << QStringList{"03", "02", "00", "03", "02", "00", "FC", "FD", "FF"};
        // The same with a digit that would count if it were read: still 01 and 02 only.
        QTest::newRow("HEX 01 02 3") << QByteArray("01 02 3") << true
                                     << QStringList{"03", "02", "00", "03", "02", "00", "FC", "FD", "FF"};
        // No separators: the pairs are still read at every third character (01, 20).
        QTest::newRow("HEX 010203") << QByteArray("010203") << true
                                    << QStringList{"21", "20", "00", "21", "20", "00", "DE", "DF", "FF"};
        // Characters that are not hex digits read as 0, so only 10 counts: the range from byte 2
        // is empty, giving 00 and FF.
        QTest::newRow("HEX odd characters are 0") << QByteArray("zz 10") << true
                                                  << QStringList{"10", "10", "00", "10", "10", "00", "EF", "EF", "FF"};
    }
    void templates() {
        QFETCH(QByteArray, command);
        QFETCH(bool, hex);
        QFETCH(QStringList, values);
        // Each template is expanded alone and compared with values[t] at the same index.
        for (int t = 0; t < 9; ++t) {
            const std::string tail(commands::kChecksumTemplates[static_cast<size_t>(t)]);
            QCOMPARE(expand(tail.c_str(), command.toStdString(), hex ? OutputMode::Hex : OutputMode::Ascii),
                     values[t]);
        }
    }

    void tails_data() {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<QString>("expanded");
        // Only the template is replaced: the $0D$0A escapes stay as text, and ABC's XOR from byte
        // 1 is 42^43 = 01.
        QTest::newRow("with marker and escapes") << QByteArray("*[XOR_8 (1..n)]$0D$0A") << QStringLiteral("*01$0D$0A");
        QTest::newRow("template twice") << QByteArray("[SUM_8(0..n)][SUM_8(0..n)]") << QStringLiteral("C6C6");
        QTest::newRow("two templates") << QByteArray("[SUM_8(0..n)]-[FF - SUM_8(2..n)]") << QStringLiteral("C6-BC");
        // A template is matched only as spelt in the list: without the blank, or in lower case, it
        // is left unchanged.
        QTest::newRow("look-alike without the blank")
            << QByteArray("*[XOR_8(1..n)]$0D$0A") << QStringLiteral("*[XOR_8(1..n)]$0D$0A");
        QTest::newRow("wrong case") << QByteArray("[sum_8(0..n)]") << QStringLiteral("[sum_8(0..n)]");
        QTest::newRow("no template") << QByteArray("$0D") << QStringLiteral("$0D");
    }
    void tails() {
        QFETCH(QByteArray, tail);
        QFETCH(QString, expanded);
        QCOMPARE(expand(tail.constData(), "ABC", OutputMode::Ascii), expanded);
    }

    // The checksum covers every byte of the command, also past 255 of them.
    void longCommandsAreCoveredWhole() {
        const std::string command(300, '\x01');
        // 300 bytes of 01 sum to 300, which wraps to 300 % 256 = 44, shown as 2C.
        QCOMPARE(expand("[SUM_8(0..n)]", command, OutputMode::Ascii), hex2(300 % 256));
        std::string hex;
        // The same 300 bytes written as HEX pairs, each followed by a blank, so every pair starts
        // at a multiple of three.
        for (int i = 0; i < 300; ++i) hex += "01 ";
        QCOMPARE(expand("[SUM_8(0..n)]", hex, OutputMode::Hex), hex2(300 % 256));
    }
};

SARVIK_TEST_MAIN(ChecksumTest)
#include "checksum_test.moc"
