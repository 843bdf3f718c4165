#include "app/cfg_terminal_record.h"

#include <QTest>
#include <string>

#include "support/cfg_terminal_image.h"
#include "support/file_bytes.h"
#include "support/test_main.h"

using app::CfgTerminalRecord;
using testing_support::CfgTerminalImage;

namespace {

// Every field with a value of its own.
CfgTerminalImage everyField() {
    CfgTerminalImage r;
    r.setBytes(0, "COM7");
    r.set8(4, 7);
    r.set8(5, 2);
    r.set8(6, 1);
    r.set8(7, 1);
    r.set32(8, 150);
    r.putString(12, "ERR");
    r.set32(264, 12);
    r.set32(268, 0x00112233);
    r.set32(272, 0x00FFEEDD);
    r.set8(276, 1);
    r.set8(277, 2);
    r.set8(278, 4);
    r.set32(280, 250);
    r.set8(284, 1);
    r.putString(285, "AT");
    r.putString(536, "$0D$0A");
    r.set8(787, 0);
    return r;
}

// A record whose every byte means something, so that a byte the codec should leave alone
// and does not shows up in the comparison.
CfgTerminalImage patterned() {
    CfgTerminalImage r;
    for (std::size_t k = 0; k < CfgTerminalImage::kRecord; ++k)
        r.bytes()[k] = static_cast<char>(k * 13 % 251 + 1);
    r.putString(12, "a filter that was longer");
    r.putString(285, "a command line that was longer");
    r.putString(536, "a tail that was longer");
    return r;
}

std::string repeated(std::size_t count, char from = 'A') {
    std::string s;
    for (std::size_t k = 0; k < count; ++k) s += static_cast<char>(from + k % 26);
    return s;
}

}  // namespace

// The byte image of the settings.
class CfgTerminalRecordTest : public QObject {
    Q_OBJECT
private slots:
    void readsEveryFieldAtItsOffset() {
        const CfgTerminalRecord r(everyField().bytes());
        QCOMPARE(r.portName(), std::string("COM7"));
        QCOMPARE(int(r.baudIndex()), 7);
        QCOMPARE(int(r.bitsIndex()), 2);
        QCOMPARE(int(r.stopBitsIndex()), 1);
        QVERIFY(r.autoConnectOn());
        QCOMPARE(r.timeRXMs(), 150);
        QCOMPARE(r.filter(), std::string("ERR"));
        QCOMPARE(r.fontSize(), 12);
        QCOMPARE(r.backColor(), 0x00112233u);
        QCOMPARE(r.textColor(), 0x00FFEEDDu);
        QVERIFY(r.showTime());
        QCOMPARE(int(r.dataMode()), 2);
        QCOMPARE(int(r.sendMode()), 4);
        QCOMPARE(r.periodMs(), 250);
        QVERIFY(r.sendOnConnect());
        QCOMPARE(r.cmdLine(), std::string("AT"));
        QCOMPARE(r.tail(), std::string("$0D$0A"));
        QVERIFY(!r.nameView());
    }

    void writesEveryFieldAtItsOffset() {
        CfgTerminalRecord r;
        r.setPortName("COM7");
        r.setBaudIndex(7);
        r.setBitsIndex(2);
        r.setStopBitsIndex(1);
        r.setAutoConnectOn(true);
        r.setTimeRXMs(150);
        r.setFilter("ERR");
        r.setFontSize(12);
        r.setBackColor(0x00112233);
        r.setTextColor(0x00FFEEDD);
        r.setShowTime(true);
        r.setDataMode(2);
        r.setSendMode(4);
        r.setPeriodMs(250);
        r.setSendOnConnect(true);
        r.setCmdLine("AT");
        r.setTail("$0D$0A");
        r.setNameView(false);
        QCOMPARE(qb(r.bytes()), qb(everyField().bytes()));
    }

    // Only the fields change: the reserved bytes, the bytes after each text and the end of
    // a longer text before go back as they were read.
    void otherBytesAreWrittenBackAsRead() {
        CfgTerminalRecord r(patterned().bytes());
        r.setBaudIndex(-1);
        r.setTimeRXMs(-5);
        r.setFilter("ERR");
        r.setCmdLine(std::string(300, 'c'));
        r.setTail("$0D");
        r.setNameView(true);
        CfgTerminalImage expected = patterned();
        expected.set8(4, 255);
        expected.set32(8, 0xFFFFFFFB);
        expected.putString(12, "ERR");
        expected.putString(285, std::string(250, 'c'));
        expected.putString(536, "$0D");
        expected.set8(787, 1);
        // PortSlot is the port's own field; the rest must match byte for byte.
        QCOMPARE(qb(r.bytes()).mid(4), qb(expected.bytes()).mid(4));
        QCOMPARE(r.cmdLine(), std::string(250, 'c'));
    }

    void decodingRules_data() {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("reads");
        QTest::newRow("AutoConnect 2 is on") << 7 << 2 << "autoConnect" << 1;
        QTest::newRow("ShowTime 255 is on") << 276 << 255 << "showTime" << 1;
        QTest::newRow("SendOnConnect 0 is off") << 284 << 0 << "sendOnConnect" << 0;
        QTest::newRow("NameView 1 is names") << 787 << 1 << "nameView" << 1;
        QTest::newRow("NameView 2 is command lines") << 787 << 2 << "nameView" << 0;
        QTest::newRow("NameView 255 is command lines") << 787 << 255 << "nameView" << 0;
        QTest::newRow("filter length 255 reads 250") << 12 << 255 << "filterLength" << 250;
        QTest::newRow("command length 251 reads 250") << 285 << 251 << "cmdLineLength" << 250;
        QTest::newRow("tail length 255 reads 250") << 536 << 255 << "tailLength" << 250;
        QTest::newRow("no baud rate selected") << 4 << 255 << "baudIndex" << 255;
        QTest::newRow("send mode 9 as it stands") << 278 << 9 << "sendMode" << 9;
        QTest::newRow("data mode 0 as it stands") << 277 << 0 << "dataMode" << 0;
    }
    void decodingRules() {
        QFETCH(int, offset);
        QFETCH(int, value);
        QFETCH(QString, field);
        QFETCH(int, reads);
        CfgTerminalImage image = patterned();
        image.set8(static_cast<std::size_t>(offset), static_cast<std::uint8_t>(value));
        const CfgTerminalRecord r(image.bytes());
        const std::map<QString, int> got = {
            {"autoConnect", r.autoConnectOn()},
            {"showTime", r.showTime()},
            {"sendOnConnect", r.sendOnConnect()},
            {"nameView", r.nameView()},
            {"filterLength", int(r.filter().size())},
            {"cmdLineLength", int(r.cmdLine().size())},
            {"tailLength", int(r.tail().size())},
            {"baudIndex", r.baudIndex()},
            {"sendMode", r.sendMode()},
            {"dataMode", r.dataMode()},
        };
        QCOMPARE(got.at(field), reads);
        if (field == "filterLength") QCOMPARE(qb(r.filter()), qb(image.bytes()).mid(13, 250));
    }

    void portSlotAsFound_data() {
        QTest::addColumn<QByteArray>("slot");
        QTest::addColumn<QString>("name");
        QTest::newRow("four characters") << QByteArray("COM3") << "COM3";
        QTest::newRow("two characters") << QByteArray("S1\0\0", 4) << "S1";
        QTest::newRow("nothing") << QByteArray(4, '\0') << "";
        QTest::newRow("bytes that name nothing") << QByteArray("\x01\x02\x03\x04") << "";
        QTest::newRow("a blank inside") << QByteArray("CO 3") << "";
        QTest::newRow("marker, unknown field") << QByteArray("\xFF\x07\x05\x00", 4) << "";
        QTest::newRow("marker, no name behind it") << QByteArray("\xFF\x01\x05\x00", 4) << "";
    }
    void portSlotAsFound() {
        QFETCH(QByteArray, slot);
        QFETCH(QString, name);
        CfgTerminalImage image = patterned();
        image.setBytes(0, slot.toStdString());
        QCOMPARE(QString::fromStdString(CfgTerminalRecord(image.bytes()).portName()), name);
    }

    // A name longer than four bytes goes to the end of the text field with the most room;
    // PortSlot says where. It survives the trip through the file's bytes.
    void longPortNames_data() {
        QTest::addColumn<int>("filterLength");
        QTest::addColumn<int>("cmdLineLength");
        QTest::addColumn<int>("tailLength");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("field");  // 0: nowhere
        QTest::newRow("pseudo-terminal") << 0 << 10 << 3 << "/dev/pts/17" << 1;
        QTest::newRow("USB adapter, long filter") << 250 << 30 << 3 << "ttyUSB0" << 3;
        QTest::newRow("long filter and tail") << 250 << 240 << 250 << "ttyACM10" << 2;
        QTest::newRow("a name of 250") << 250 << 0 << 250 << QString(250, 'n') << 2;
        QTest::newRow("no room anywhere") << 246 << 246 << 246 << "ttyUSB0" << 0;
        QTest::newRow("four bytes not printable") << 0 << 0 << 0 << QString::fromUtf8("тт") << 1;
    }
    void longPortNames() {
        QFETCH(int, filterLength);
        QFETCH(int, cmdLineLength);
        QFETCH(int, tailLength);
        QFETCH(QString, name);
        QFETCH(int, field);
        const std::string bytes = name.toStdString();
        CfgTerminalRecord r(patterned().bytes());
        r.setFilter(repeated(size_t(filterLength)));
        r.setCmdLine(repeated(size_t(cmdLineLength)));
        r.setTail(repeated(size_t(tailLength)));
        r.setPortName(bytes);
        const QByteArray written = qb(r.bytes());
        const CfgTerminalRecord read(r.bytes());
        if (field == 0) {
            QCOMPARE(written.left(4), QByteArray(4, '\0'));
            QCOMPARE(read.portName(), std::string());
            return;
        }
        const int fieldAt = field == 1 ? 12 : field == 2 ? 285 : 536;
        QCOMPARE(quint8(written[0]), quint8(0xFF));
        QCOMPARE(int(written[1]), field);
        QCOMPARE(int(quint8(written[2])), int(bytes.size()));
        QCOMPARE(written.mid(fieldAt + 251 - int(bytes.size()), int(bytes.size())), qb(bytes));
        QCOMPARE(read.portName(), bytes);
        // The texts are untouched by it.
        QCOMPARE(read.filter(), repeated(size_t(filterLength)));
        QCOMPARE(read.cmdLine(), repeated(size_t(cmdLineLength)));
        QCOMPARE(read.tail(), repeated(size_t(tailLength)));
        // A damaged check reads as no name.
        std::string damaged = r.bytes();
        damaged[3] = static_cast<char>(damaged[3] ^ 1);
        QCOMPARE(CfgTerminalRecord(damaged).portName(), std::string());
    }

    // The name stays in its field while it fits after the text there; a text that takes
    // its room moves it to another field.
    void textTakingTheRoomMovesTheName() {
        CfgTerminalRecord r;
        r.setPortName("/dev/ttyUSB0");
        QCOMPARE(int(r.bytes()[1]), 1);
        r.setFilter(repeated(238, 'a'));
        QCOMPARE(int(r.bytes()[1]), 1);
        r.setFilter(repeated(250, 'a'));
        QCOMPARE(int(r.bytes()[1]), 2);
        r.setCmdLine(repeated(245, 'b'));
        QCOMPARE(int(r.bytes()[1]), 3);
        const CfgTerminalRecord read(r.bytes());
        QCOMPARE(read.portName(), std::string("/dev/ttyUSB0"));
        QCOMPARE(read.filter(), repeated(250, 'a'));
        QCOMPARE(read.cmdLine(), repeated(245, 'b'));
    }

    void shortNamesStayInTheSlot() {
        CfgTerminalRecord r(patterned().bytes());
        r.setPortName("COM4");
        QCOMPARE(qb(r.bytes()).left(4), QByteArray("COM4"));
        r.setPortName("S0");
        QCOMPARE(qb(r.bytes()).left(4), QByteArray("S0\0\0", 4));
        r.setPortName("");
        QCOMPARE(qb(r.bytes()).left(4), QByteArray(4, '\0'));
        QCOMPARE(qb(r.bytes()).mid(4), qb(patterned().bytes()).mid(4));
    }
};

SARVIK_TEST_MAIN(CfgTerminalRecordTest)
#include "cfg_terminal_record_test.moc"
