#include "app/cfg_terminal_record.h"

#include <QTest>
#include <string>
#include <vector>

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

// A port name of the given length, as the window would remember it: a network port's
// past four bytes.
std::string portNameOf(std::size_t length) {
    if (length == 0) return {};
    if (length == 4) return "COM3";
    if (length == 5) return "COM10";
    return "rfc2217://" + repeated(length - 15, 'a') + ":2000";
}

const std::string kIdentity = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";

std::vector<std::string> eightRemotePorts() {
    std::vector<std::string> names;
    for (char k = '1'; k <= '8'; ++k) names.push_back(std::string("rfc2217://lab") + k + ":200" + k);
    return names;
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

    // ---- Extras: kept in the free ends of the text fields, beside the designed fields

    // Every combination of extras comes back, the texts and every designed field untouched.
    void extrasSurviveTheFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("identity");
        QTest::addColumn<uint>("rate");
        QTest::addColumn<QStringList>("remotes");
        QTest::addColumn<int>("textLength");
        const QString byId = QStringLiteral("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
        const QStringList eight = {"rfc2217://lab1:2001", "rfc2217://lab2:2002", "rfc2217://[fe80::1]:3003",
                                   "rfc2217://10.0.0.4:2004", "rfc2217://lab5:2005", "rfc2217://lab6:2006",
                                   "rfc2217://lab7:2007", "rfc2217://lab8:2008"};
        QTest::newRow("identity") << "ttyUSB0" << byId << 0u << QStringList{} << 0;
        QTest::newRow("short name and identity") << "S0" << byId << 0u << QStringList{} << 0;
        QTest::newRow("typed speed") << "COM1" << "" << 250000u << QStringList{} << 0;
        QTest::newRow("eight network ports") << "rfc2217://lab1:2001" << "" << 0u << eight << 0;
        QTest::newRow("everything, with long texts") << "ttyACM3" << byId << 921600u << eight << 100;
        QTest::newRow("no name, little room") << "" << byId << 74880u << QStringList{} << 200;
    }
    void extrasSurviveTheFile() {
        QFETCH(QString, name);
        QFETCH(QString, identity);
        QFETCH(uint, rate);
        QFETCH(QStringList, remotes);
        QFETCH(int, textLength);
        std::vector<std::string> remoteNames;
        for (const QString& r : remotes) remoteNames.push_back(r.toStdString());
        CfgTerminalRecord r(patterned().bytes());
        r.setFilter(repeated(size_t(textLength), 'f'));
        r.setCmdLine(repeated(size_t(textLength), 'c'));
        r.setTail(repeated(size_t(textLength), 't'));
        r.setPortName(name.toStdString());
        r.setPortIdentity(identity.toStdString());
        r.setBaudRate(rate);
        r.setRemotePorts(remoteNames);
        QCOMPARE(int(r.bytes().size()), 788);
        const CfgTerminalRecord read(r.bytes());
        QCOMPARE(QString::fromStdString(read.portName()), name);
        QCOMPARE(QString::fromStdString(read.portIdentity()), identity);
        QCOMPARE(uint(read.baudRate()), rate);
        QVERIFY(read.remotePorts() == remoteNames);
        QCOMPARE(read.filter(), repeated(size_t(textLength), 'f'));
        QCOMPARE(read.cmdLine(), repeated(size_t(textLength), 'c'));
        QCOMPARE(read.tail(), repeated(size_t(textLength), 't'));
        // The designed fields between the texts keep what they held.
        const QByteArray before = qb(patterned().bytes()), after = qb(r.bytes());
        QCOMPARE(after.mid(4, 8), before.mid(4, 8));
        QCOMPARE(after.mid(263, 22), before.mid(263, 22));
        QCOMPARE(after.mid(787, 1), before.mid(787, 1));
    }

    // The line's settings beyond the designed fields come back beside the other extras; the
    // defaults are stored as nothing, so that a record of them is byte for byte as before.
    void lineSettingsSurviveTheFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<uint>("parity");
        QTest::addColumn<uint>("flow");
        QTest::addColumn<bool>("dtr");
        QTest::addColumn<bool>("rts");
        QTest::addColumn<uint>("breakMs");
        QTest::newRow("8E1 for Modbus") << "ttyUSB0" << 2u << 0u << false << false << 250u;
        QTest::newRow("RTS/CTS, both lines high") << "COM3" << 0u << 1u << true << true << 250u;
        QTest::newRow("space parity, XON/XOFF, a long break, no name") << "" << 4u << 2u << false << true << 3000u;
        QTest::newRow("only the break's length") << "ttyACM0" << 0u << 0u << false << false << 65535u;
    }
    void lineSettingsSurviveTheFile() {
        QFETCH(QString, name);
        QFETCH(uint, parity);
        QFETCH(uint, flow);
        QFETCH(bool, dtr);
        QFETCH(bool, rts);
        QFETCH(uint, breakMs);
        const CfgTerminalRecord::Line line{std::uint8_t(parity), std::uint8_t(flow), dtr, rts, std::uint16_t(breakMs)};
        CfgTerminalRecord r(patterned().bytes());
        r.setPortName(name.toStdString());
        r.setBaudRate(250000);
        r.setLine(line);
        const CfgTerminalRecord read(r.bytes());
        QVERIFY(read.line() == line);
        QCOMPARE(QString::fromStdString(read.portName()), name);
        QCOMPARE(read.baudRate(), 250000u);

        // A record saved with the defaults is the one saved before the line had settings.
        CfgTerminalRecord plain(patterned().bytes());
        plain.setPortName(name.toStdString());
        const std::string before = plain.bytes();
        plain.setLine({});
        QCOMPARE(qb(plain.bytes()), qb(before));
        QVERIFY(CfgTerminalRecord(before).line() == CfgTerminalRecord::Line{});
        // Set back to the defaults, it reads as the defaults.
        r.setLine({});
        QVERIFY(CfgTerminalRecord(r.bytes()).line() == CfgTerminalRecord::Line{});
        QCOMPARE(CfgTerminalRecord(r.bytes()).baudRate(), 250000u);
    }

    // How received lines end and which time stamps them come back with the line's settings;
    // the defaults are stored as nothing.
    void receiveChoicesSurviveTheFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<uint>("lineEnd");
        QTest::addColumn<uint>("stamp");
        QTest::addColumn<bool>("withLine");
        QTest::newRow("LF lines") << "ttyUSB0" << 1u << 0u << false;
        QTest::newRow("either end, first-byte stamps, with the line's settings")
            << "COM3" << 2u << 1u << true;
        QTest::newRow("only first-byte stamps, a long name") << "ttyUSB-some-adapter" << 0u << 1u << false;
        QTest::newRow("no name") << "" << 1u << 1u << true;
    }
    void receiveChoicesSurviveTheFile() {
        QFETCH(QString, name);
        QFETCH(uint, lineEnd);
        QFETCH(uint, stamp);
        QFETCH(bool, withLine);
        const CfgTerminalRecord::Receive receive{std::uint8_t(lineEnd), std::uint8_t(stamp)};
        const CfgTerminalRecord::Line line{2, 1, true, false, 500};
        CfgTerminalRecord r(patterned().bytes());
        r.setPortName(name.toStdString());
        r.setBaudRate(250000);
        r.setReceive(receive);
        if (withLine) r.setLine(line);
        const CfgTerminalRecord read(r.bytes());
        QVERIFY(read.receive() == receive);
        QVERIFY(read.line() == (withLine ? line : CfgTerminalRecord::Line{}));
        QCOMPARE(QString::fromStdString(read.portName()), name);
        QCOMPARE(read.baudRate(), 250000u);

        // The defaults leave a record byte for byte as it was.
        CfgTerminalRecord plain(patterned().bytes());
        plain.setPortName(name.toStdString());
        const std::string before = plain.bytes();
        plain.setReceive({});
        QCOMPARE(qb(plain.bytes()), qb(before));
        QVERIFY(CfgTerminalRecord(before).receive() == CfgTerminalRecord::Receive{});
        // Set back to the defaults, it reads as the defaults, and the rest stays.
        r.setReceive({});
        const CfgTerminalRecord back(r.bytes());
        QVERIFY(back.receive() == CfgTerminalRecord::Receive{});
        QVERIFY(back.line() == (withLine ? line : CfgTerminalRecord::Line{}));
        QCOMPARE(back.baudRate(), 250000u);
    }

    // Whatever the order of the setters, the record read back keeps every extra that fits,
    // gives up the least needed first and invents none. A name too long for an entry's
    // length byte is given up whole: cut, it would name another port, and counted as it
    // was, it would read as entries of its own. The texts leave 452 bytes of room: none
    // after the filter, 209 after the command line, 243 after the tail.
    void extrasSurviveAnyOrder_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("textsFirst");
        QTest::addColumn<bool>("withExtras");
        QTest::addColumn<bool>("nameKept");
        QTest::addColumn<int>("remotesKept");
        struct Length {
            std::size_t length;
            bool kept;
            int remotes;  // with the extras: the name of 255 leaves room for six
        };
        for (const Length& l : {Length{0, true, 8}, Length{4, true, 8}, Length{5, true, 8}, Length{255, true, 6},
                                Length{256, false, 8}, Length{1000, false, 8}}) {
            for (const bool textsFirst : {true, false}) {
                for (const bool withExtras : {false, true}) {
                    QTest::addRow("name of %d, texts %s, %s", int(l.length), textsFirst ? "first" : "last",
                                  withExtras ? "extras" : "no extras")
                        << qb(portNameOf(l.length)) << textsFirst << withExtras << l.kept
                        << (withExtras ? l.remotes : 0);
                }
            }
        }
        // Counted as 0 bytes long, this name would read as a network port and a kind
        // passed over, and the real entries after it.
        std::string entries = std::string("\x04\x13") + "rfc2217://evil:6666";
        entries += std::string("\x7F") + static_cast<char>(256 - entries.size() - 2);
        entries += std::string(256 - entries.size(), 'x');
        for (const bool textsFirst : {true, false})
            QTest::addRow("name of 256 shaped as entries, texts %s", textsFirst ? "first" : "last")
                << qb(entries) << textsFirst << true << false << 8;
    }
    void extrasSurviveAnyOrder() {
        QFETCH(QByteArray, name);
        QFETCH(bool, textsFirst);
        QFETCH(bool, withExtras);
        QFETCH(bool, nameKept);
        QFETCH(int, remotesKept);
        CfgTerminalRecord r(patterned().bytes());
        const auto setTexts = [&r] {
            r.setFilter(repeated(250, 'f'));
            r.setCmdLine(repeated(40, 'c'));
            r.setTail("$0D$0A");
        };
        if (textsFirst) setTexts();
        r.setPortName(name.toStdString());
        if (withExtras) {
            r.setBaudRate(250000);
            r.setPortIdentity(kIdentity);
            r.setRemotePorts(eightRemotePorts());
        }
        if (!textsFirst) setTexts();

        const CfgTerminalRecord read(r.bytes());
        QCOMPARE(qb(read.portName()), nameKept ? name : QByteArray());
        QCOMPARE(read.baudRate(), withExtras ? 250000u : 0u);
        QCOMPARE(read.portIdentity(), withExtras ? kIdentity : std::string());
        std::vector<std::string> remotes = eightRemotePorts();
        remotes.resize(std::size_t(remotesKept));
        QCOMPARE(read.remotePorts(), remotes);
        QCOMPARE(read.filter(), repeated(250, 'f'));
        QCOMPARE(read.cmdLine(), repeated(40, 'c'));
        QCOMPARE(read.tail(), std::string("$0D$0A"));
        const QByteArray before = qb(patterned().bytes()), after = qb(r.bytes());
        QCOMPARE(after.mid(4, 8), before.mid(4, 8));
        QCOMPARE(after.mid(263, 22), before.mid(263, 22));
        QCOMPARE(after.mid(787, 1), before.mid(787, 1));
    }

    // An identity or a network port too long for its length byte is passed over, not cut
    // into a name that was never used; the ports after it keep their places.
    void overlongExtrasAreNotCut() {
        CfgTerminalRecord r;
        r.setPortName("ttyUSB0");
        r.setPortIdentity("usb-" + std::string(252, 'i'));
        const std::string tooLong = "rfc2217://" + std::string(250, 'h') + ":2000";
        r.setRemotePorts({"rfc2217://lab1:2001", tooLong, "rfc2217://lab2:2002"});
        const CfgTerminalRecord read(r.bytes());
        QCOMPARE(read.portName(), std::string("ttyUSB0"));
        QCOMPARE(read.portIdentity(), std::string());
        QCOMPARE(read.remotePorts(), (std::vector<std::string>{"rfc2217://lab1:2001", "rfc2217://lab2:2002"}));
    }

    // A file from before, or one whose block is damaged, has no extras and reads as it did.
    void recordsWithoutExtras_data() {
        QTest::addColumn<QByteArray>("slot");
        QTest::addColumn<QString>("name");
        QTest::newRow("a short name") << QByteArray("COM3") << "COM3";
        QTest::newRow("nothing") << QByteArray(4, '\0') << "";
        QTest::newRow("the marker, no piece anywhere") << QByteArray("\xFE\x00\x12\x34", 4) << "";
        QTest::newRow("the marker, a piece that is not there") << QByteArray("\xFE\x07\x12\x34", 4) << "";
    }
    void recordsWithoutExtras() {
        QFETCH(QByteArray, slot);
        QFETCH(QString, name);
        CfgTerminalImage image = patterned();
        image.setBytes(0, slot.toStdString());
        const CfgTerminalRecord r(image.bytes());
        QCOMPARE(QString::fromStdString(r.portName()), name);
        QVERIFY(r.portIdentity().empty());
        QCOMPARE(r.baudRate(), 0u);
        QVERIFY(r.remotePorts().empty());
    }

    void damagedBlockReadsAsNothing() {
        CfgTerminalRecord r;
        r.setPortName("ttyUSB1");
        r.setPortIdentity("usb-Silicon_Labs_CP2102_0001-if00-port0");
        std::string bytes = r.bytes();
        QCOMPARE(quint8(bytes[0]), quint8(0xFE));
        bytes[12 + 250 - 3] = static_cast<char>(bytes[12 + 250 - 3] ^ 0x20);  // a byte inside the block
        const CfgTerminalRecord read(bytes);
        QVERIFY(read.portIdentity().empty());
        QVERIFY(read.portName().empty());
    }

    // Without extras the port name is kept as it always was; with them, what does not fit
    // beside long texts is given up, the least needed first, never a text or the name.
    void extrasGiveWayToTexts() {
        CfgTerminalRecord plain(patterned().bytes());
        plain.setPortName("ttyUSB0");
        plain.setPortIdentity("usb-FTDI-A1");
        QCOMPARE(quint8(plain.bytes()[0]), quint8(0xFE));
        plain.setPortIdentity("");
        QCOMPARE(quint8(plain.bytes()[0]), quint8(0xFF));
        QCOMPARE(int(plain.bytes()[2]), 7);
        QCOMPARE(CfgTerminalRecord(plain.bytes()).portName(), std::string("ttyUSB0"));

        CfgTerminalRecord r;
        r.setPortName("ttyUSB0");
        r.setBaudRate(921600);
        r.setPortIdentity("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
        r.setRemotePorts({"rfc2217://lab1:2001", "rfc2217://lab2:2002"});
        r.setFilter(repeated(250, 'f'));
        r.setCmdLine(repeated(250, 'c'));
        r.setTail(repeated(170, 't'));  // room for the name, the speed and the identity only
        CfgTerminalRecord read(r.bytes());
        QCOMPARE(read.portName(), std::string("ttyUSB0"));
        QCOMPARE(read.baudRate(), 921600u);
        QCOMPARE(read.portIdentity(), std::string("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"));
        QVERIFY(read.remotePorts().empty());
        r.setTail(repeated(230, 't'));
        read = CfgTerminalRecord(r.bytes());
        QCOMPARE(read.portName(), std::string("ttyUSB0"));
        QCOMPARE(read.baudRate(), 921600u);
        QVERIFY(read.portIdentity().empty());
        r.setTail(repeated(250, 't'));
        read = CfgTerminalRecord(r.bytes());
        QVERIFY(read.portName().empty());
        QCOMPARE(read.tail(), repeated(250, 't'));
        // Room again: everything that was set comes back.
        r.setTail("$0D");
        read = CfgTerminalRecord(r.bytes());
        QCOMPARE(read.portName(), std::string("ttyUSB0"));
        QCOMPARE(read.remotePorts().size(), size_t(2));
    }
};

SARVIK_TEST_MAIN(CfgTerminalRecordTest)
#include "cfg_terminal_record_test.moc"
