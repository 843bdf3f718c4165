/*
 * Checks the RFC 2217 encoding in platform::rfc2217. It covers the commands the client sends for
 * line speed, data size, parity, stop bits and control lines, and how LineSettings maps onto those
 * settings or is refused. It also covers how control values and modem state bits are classified
 * and how the server's answers are parsed. Expected bytes are written in hex and compared as
 * spaced hex text, so a mismatch is reported byte by byte. settingsOnTheWire joins the settings in
 * the order settingsFor returns them, so the tests that build expected strings piece by piece also
 * pin that order: speed, size, parity, stop size.
 */
#include "platform/rfc2217.h"

#include <QTest>

#include "support/hex_bytes.h"
#include "support/test_main.h"

using platform::FlowControl;
using platform::LineSettings;
namespace rfc2217 = platform::rfc2217;
using testing_support::asHex;
using testing_support::hexBytes;

namespace {

// The four commands as they go out, one after the other.
std::string settingsOnTheWire(const LineSettings& settings) {
    // The optional from settingsFor is dereferenced directly, so callers must pass settings it
    // accepts.
    std::string wire;
    for (const rfc2217::Setting& s : std::array<rfc2217::Setting, 4>(*rfc2217::settingsFor(settings)))
        wire += rfc2217::command(s.code, s.value);
    return wire;
}

}  // namespace

class Rfc2217Test : public QObject {
    Q_OBJECT

private slots:
    // Speeds go out as four bytes, most significant first, any 32-bit rate; a 255 among
    // them is doubled like any other.
    void everySpeed_data() {
        // Each expected string is the frame ff fa 2c, command code 01, the rate in four bytes with
        // the most significant first, then ff f0. For example, 9600 is 0x2580, so it goes out as
        // 00 00 25 80.
        QTest::addColumn<quint32>("baud");
        QTest::addColumn<QByteArray>("wire");
        const auto row = [](quint32 baud, const char* hex) {
            QTest::addRow("%u", baud) << baud << QByteArray::fromStdString(hexBytes(hex));
        };
        row(1200, "ff fa 2c 01 00 00 04 b0 ff f0");
        row(2400, "ff fa 2c 01 00 00 09 60 ff f0");
        row(4800, "ff fa 2c 01 00 00 12 c0 ff f0");
        row(9600, "ff fa 2c 01 00 00 25 80 ff f0");
        row(19200, "ff fa 2c 01 00 00 4b 00 ff f0");
        row(38400, "ff fa 2c 01 00 00 96 00 ff f0");
        row(57600, "ff fa 2c 01 00 00 e1 00 ff f0");
        row(115200, "ff fa 2c 01 00 01 c2 00 ff f0");
        row(230400, "ff fa 2c 01 00 03 84 00 ff f0");
        row(250000, "ff fa 2c 01 00 03 d0 90 ff f0");
        row(460800, "ff fa 2c 01 00 07 08 00 ff f0");
        row(921600, "ff fa 2c 01 00 0e 10 00 ff f0");
        row(1000000, "ff fa 2c 01 00 0f 42 40 ff f0");
        row(3000000, "ff fa 2c 01 00 2d c6 c0 ff f0");
        // Rates as low as 1 are accepted; settingsNoLineTakes shows that only 0 is refused.
        row(1, "ff fa 2c 01 00 00 00 01 ff f0");
        // 255 is 00 00 00 ff, and its ff is doubled, giving 00 00 00 ff ff. 65535 doubles both of
        // its ff bytes, and 4294967295 doubles all four, making eight ff bytes before the closing
        // ff f0.
        row(255, "ff fa 2c 01 00 00 00 ff ff ff f0");
        row(65535, "ff fa 2c 01 00 00 ff ff ff ff ff f0");
        row(0xff00ff00u, "ff fa 2c 01 ff ff 00 ff ff 00 ff f0");
        row(4294967295u, "ff fa 2c 01 ff ff ff ff ff ff ff ff ff f0");
    }
    void everySpeed() {
        QFETCH(quint32, baud);
        QFETCH(QByteArray, wire);
        // First checks the single command. Then checks that settingsFor, with 8 data bits, no
        // parity and stop position 0, accepts every rate here and puts the same bytes first.
        QCOMPARE(asHex(rfc2217::setBaudRate(baud)), wire.toHex(' '));
        const std::string all = settingsOnTheWire(LineSettings{baud, 8, 0, 0});
        QVERIFY(all.starts_with(wire.toStdString()));
    }

    // Each data size, with no parity, and each stop-bit position of the terminal's list.
    void everySizeParityAndStop_data() {
        // Rows give the data size command (code 02) with the size as its value, then parity none
        // as 01 under code 03, then the stop size under code 04. Stop position 0 sends 1, and
        // positions 1 and 2 both send 2.
        QTest::addColumn<int>("byteSize");
        QTest::addColumn<int>("stopBits");
        QTest::addColumn<QByteArray>("wire");
        const auto row = [](int size, int stop, const char* hex) {
            QTest::addRow("%d data bits, stop position %d", size, stop)
                << size << stop << QByteArray::fromStdString(hexBytes(hex));
        };
        row(5, 0, "ff fa 2c 02 05 ff f0 ff fa 2c 03 01 ff f0 ff fa 2c 04 01 ff f0");
        row(6, 0, "ff fa 2c 02 06 ff f0 ff fa 2c 03 01 ff f0 ff fa 2c 04 01 ff f0");
        row(7, 0, "ff fa 2c 02 07 ff f0 ff fa 2c 03 01 ff f0 ff fa 2c 04 01 ff f0");
        row(8, 0, "ff fa 2c 02 08 ff f0 ff fa 2c 03 01 ff f0 ff fa 2c 04 01 ff f0");
        // One and a half goes out as two, what a POSIX line makes of it.
        row(5, 1, "ff fa 2c 02 05 ff f0 ff fa 2c 03 01 ff f0 ff fa 2c 04 02 ff f0");
        row(8, 1, "ff fa 2c 02 08 ff f0 ff fa 2c 03 01 ff f0 ff fa 2c 04 02 ff f0");
        row(5, 2, "ff fa 2c 02 05 ff f0 ff fa 2c 03 01 ff f0 ff fa 2c 04 02 ff f0");
        row(8, 2, "ff fa 2c 02 08 ff f0 ff fa 2c 03 01 ff f0 ff fa 2c 04 02 ff f0");
    }
    void everySizeParityAndStop() {
        QFETCH(int, byteSize);
        QFETCH(int, stopBits);
        QFETCH(QByteArray, wire);
        const LineSettings settings{9600, static_cast<std::uint8_t>(byteSize), 0,
                                    static_cast<std::uint8_t>(stopBits)};
        const std::string speed = rfc2217::setBaudRate(9600);
        // The expected bytes are the 9600 speed command followed by the row's three commands.
        QCOMPARE(asHex(settingsOnTheWire(settings)), asHex(speed + wire.toStdString()));
    }

    // settingsFor accepts only speeds from 1 up, 5 to 8 data bits, parity 0 to 4 and stop
    // positions 0 to 2; each row sits just past one of those bounds.
    void settingsNoLineTakes_data() {
        QTest::addColumn<quint32>("baud");
        QTest::addColumn<int>("byteSize");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("stopBits");
        QTest::newRow("no speed: it would ask for the server's") << 0u << 8 << 0 << 0;
        QTest::newRow("4 data bits") << 9600u << 4 << 0 << 0;
        QTest::newRow("9 data bits") << 9600u << 9 << 0 << 0;
        QTest::newRow("no size") << 9600u << 0 << 0 << 0;
        QTest::newRow("a parity beyond space") << 9600u << 8 << 5 << 0;
        QTest::newRow("unknown stop position") << 9600u << 8 << 0 << 3;
    }
    void settingsNoLineTakes() {
        QFETCH(quint32, baud);
        QFETCH(int, byteSize);
        QFETCH(int, parity);
        QFETCH(int, stopBits);
        const LineSettings settings{baud, static_cast<std::uint8_t>(byteSize),
                                    static_cast<std::uint8_t>(parity), static_cast<std::uint8_t>(stopBits)};
        // Only the empty optional is checked; nothing is encoded for these settings.
        QVERIFY(!rfc2217::settingsFor(settings));
    }

    // No flow control either way, DTR and RTS low: the line as the local port leaves it.
    void fixedControls() {
        // All three commands use code 05: value 01 for no flow control, 09 for DTR low and 0c for
        // RTS low, the same bytes as the first row of controls_data.
        QCOMPARE(asHex(rfc2217::fixedControls()),
                 asHex(hexBytes("ff fa 2c 05 01 ff f0 ff fa 2c 05 09 ff f0 ff fa 2c 05 0c ff f0")));
    }

    // The parity goes out as the terminal's number plus one.
    void everyParity_data() {
        QTest::addColumn<int>("parity");
        QTest::addColumn<QByteArray>("wire");
        // h turns spaced hex text into raw bytes for the expected column.
        const auto h = [](const char* text) { return QByteArray::fromStdString(hexBytes(text)); };
        QTest::newRow("none") << 0 << h("ff fa 2c 03 01 ff f0");
        QTest::newRow("odd") << 1 << h("ff fa 2c 03 02 ff f0");
        QTest::newRow("even") << 2 << h("ff fa 2c 03 03 ff f0");
        QTest::newRow("mark") << 3 << h("ff fa 2c 03 04 ff f0");
        QTest::newRow("space") << 4 << h("ff fa 2c 03 05 ff f0");
    }
    void everyParity() {
        QFETCH(int, parity);
        QFETCH(QByteArray, wire);
        const LineSettings settings{9600, 8, static_cast<std::uint8_t>(parity), 0};
        // The parity command sits between speed and size before it and stop size 1 after it, so
        // stop position 0 encodes as 1 here as well.
        const std::string speedAndSize =
            rfc2217::setBaudRate(9600) + rfc2217::setByte(rfc2217::kSetDataSize, 8);
        QCOMPARE(asHex(settingsOnTheWire(settings)),
                 asHex(speedAndSize + wire.toStdString() + rfc2217::setByte(rfc2217::kSetStopSize, 1)));
    }

    void controls_data() {
        // Each row expects three code-05 commands in a fixed order: flow, then DTR, then RTS.
        // None, XonXoff and RtsCts give 01, 02 and 03; DTR high or low gives 08 or 09; RTS high or
        // low gives 0b or 0c.
        QTest::addColumn<int>("flow");
        QTest::addColumn<bool>("dtr");
        QTest::addColumn<bool>("rts");
        QTest::addColumn<QByteArray>("wire");
        const auto h = [](const char* text) { return QByteArray::fromStdString(hexBytes(text)); };
        QTest::newRow("none, both low")
            << int(FlowControl::None) << false << false
            << h("ff fa 2c 05 01 ff f0 ff fa 2c 05 09 ff f0 ff fa 2c 05 0c ff f0");
        QTest::newRow("XON/XOFF, DTR high")
            << int(FlowControl::XonXoff) << true << false
            << h("ff fa 2c 05 02 ff f0 ff fa 2c 05 08 ff f0 ff fa 2c 05 0c ff f0");
        QTest::newRow("RTS/CTS, RTS high")
            << int(FlowControl::RtsCts) << false << true
            << h("ff fa 2c 05 03 ff f0 ff fa 2c 05 09 ff f0 ff fa 2c 05 0b ff f0");
        QTest::newRow("none, both high")
            << int(FlowControl::None) << true << true
            << h("ff fa 2c 05 01 ff f0 ff fa 2c 05 08 ff f0 ff fa 2c 05 0b ff f0");
    }
    void controls() {
        QFETCH(int, flow);
        QFETCH(bool, dtr);
        QFETCH(bool, rts);
        QFETCH(QByteArray, wire);
        // The int column is cast back to FlowControl, and the whole three-command string is
        // compared.
        QCOMPARE(asHex(rfc2217::controls(FlowControl(flow), dtr, rts)), wire.toHex(' '));
    }

    void unknownFlowControlIsNoSetting() {
        LineSettings settings{9600, 8, 0, 0};
        // settingsFor treats FlowControl(3) as unknown and refuses the settings as a whole, even
        // though the speed, size, parity and stop position are all valid.
        settings.flow = FlowControl(3);
        QVERIFY(!rfc2217::settingsFor(settings));
    }

    // Which line a control's value, or the server's answer to it, is about: each line's
    // value that asks for its state, then its settings.
    void controlLines_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("line");
        using Line = rfc2217::ControlLine;
        // Values fall into bands: 0 to 3 flow control, 4 to 6 break, 7 to 9 DTR, 10 to 12 RTS. The
        // rows 13, 19 and 255 sample the values past 12, which are all Other.
        for (int v : {0, 1, 2, 3}) QTest::addRow("%d", v) << v << int(Line::FlowControl);
        for (int v : {4, 5, 6}) QTest::addRow("%d", v) << v << int(Line::Break);
        for (int v : {7, 8, 9}) QTest::addRow("%d", v) << v << int(Line::Dtr);
        for (int v : {10, 11, 12}) QTest::addRow("%d", v) << v << int(Line::Rts);
        for (int v : {13, 19, 255}) QTest::addRow("%d", v) << v << int(Line::Other);
    }
    void controlLines() {
        QFETCH(int, value);
        QFETCH(int, line);
        QCOMPARE(int(rfc2217::controlLine(std::uint8_t(value))), line);
    }

    void modemState_data() {
        QTest::addColumn<int>("state");
        // The line bits are the high four: 0x10 CTS, 0x20 DSR, 0x40 RI and 0x80 DCD. The low four
        // bits set no line, as the 0x0f row shows. The column lists DCD before RI, which is not
        // bit order.
        QTest::addColumn<QString>("lines");  // CTS DSR DCD RI
        QTest::newRow("none") << 0x00 << "0000";
        QTest::newRow("CTS") << 0x10 << "1000";
        QTest::newRow("DSR") << 0x20 << "0100";
        QTest::newRow("RI") << 0x40 << "0001";
        QTest::newRow("DCD") << 0x80 << "0010";
        QTest::newRow("all, with every change bit") << 0xff << "1111";
        QTest::newRow("only change bits") << 0x0f << "0000";
    }
    void modemState() {
        QFETCH(int, state);
        QFETCH(QString, lines);
        const platform::ModemLines got = rfc2217::modemLines(std::uint8_t(state));
        const auto bit = [](std::optional<bool> line) {
            // value() requires modemLines to report all four lines; an unset line throws
            // std::bad_optional_access and fails the test.
            return line.value() ? QLatin1Char('1') : QLatin1Char('0');
        };
        QCOMPARE(QString() + bit(got.cts) + bit(got.dsr) + bit(got.dcd) + bit(got.ri), lines);
    }

    void purgeBothQueues() {
        // Purge uses code 0c, with kPurgeBoth sent as 03.
        QCOMPARE(asHex(rfc2217::setByte(rfc2217::kPurgeData, rfc2217::kPurgeBoth)),
                 asHex(hexBytes("ff fa 2c 0c 03 ff f0")));
    }

    void answers_data() {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("isAnswer");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("value");
        const auto h = [](const char* text) { return QByteArray::fromStdString(hexBytes(text)); };
        // An answer payload starts with the client's code plus 100, and the rest is its value. For
        // example, 0x65 is 101, giving code 1 (speed), and 0x70 is 112, giving code 12.
        QTest::newRow("speed") << h("65 00 01 c2 00") << true << 1 << h("00 01 c2 00");
        // Bytes past the fixed value size are dropped: a speed keeps exactly four bytes, and a
        // suspend keeps none.
        QTest::newRow("speed with a byte to spare")
            << h("65 00 00 25 80 07") << true << 1 << h("00 00 25 80");
        // A value shorter than its code needs is not an answer.
        QTest::newRow("speed cut short") << h("65 00 01 c2") << false << 0 << QByteArray();
        QTest::newRow("size") << h("66 07") << true << 2 << h("07");
        QTest::newRow("parity") << h("67 01") << true << 3 << h("01");
        QTest::newRow("stop size") << h("68 02") << true << 4 << h("02");
        QTest::newRow("control") << h("69 01") << true << 5 << h("01");
        QTest::newRow("line state") << h("6a 60") << true << 6 << h("60");
        QTest::newRow("modem state") << h("6b b0") << true << 7 << h("b0");
        QTest::newRow("suspend") << h("6c") << true << 8 << QByteArray();
        QTest::newRow("resume") << h("6d") << true << 9 << QByteArray();
        QTest::newRow("suspend with a byte to spare") << h("6c 00") << true << 8 << QByteArray();
        QTest::newRow("purge") << h("70 03") << true << 12 << h("03");
        // Code 0 takes whatever bytes follow, possibly none.
        QTest::newRow("signature") << h("64 73 65 72") << true << 0 << h("73 65 72");
        QTest::newRow("empty signature") << h("64") << true << 0 << QByteArray();
        QTest::newRow("size without a value") << h("66") << false << 0 << QByteArray();
        // Codes below 0x64 are the client's own commands, and 0x71 is past the last answer code,
        // so both are refused, as is an empty payload.
        QTest::newRow("a client's command") << h("01 00 00 25 80") << false << 0 << QByteArray();
        QTest::newRow("beyond the last answer") << h("71 00") << false << 0 << QByteArray();
        QTest::newRow("empty") << QByteArray() << false << 0 << QByteArray();
    }
    void answers() {
        QFETCH(QByteArray, payload);
        QFETCH(bool, isAnswer);
        QFETCH(int, code);
        QFETCH(QByteArray, value);
        const auto answer = rfc2217::parseAnswer(payload.toStdString());
        QCOMPARE(answer.has_value(), isAnswer);
        // On a refusal the code and value columns are filler and are not compared.
        if (!answer) return;
        QCOMPARE(static_cast<int>(answer->code), code);
        QCOMPARE(asHex(answer->value), value.toHex(' '));
    }
};

SARVIK_TEST_MAIN(Rfc2217Test)
#include "rfc2217_test.moc"
