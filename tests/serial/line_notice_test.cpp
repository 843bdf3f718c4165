/*
 * Checks the wording of the notice that names which asked line settings the device did not keep,
 * and which of those notices one connection shows. `serial::notKeptNotice` turns a port name, the
 * refused controls and the asked `LineSettings` into one sentence, or an empty string when nothing
 * was refused. `serial::NotKeptNotices` is fed each step of a connection through `take`, with a
 * flag marking the open, and `reset` starts the next connection afresh.
 */
#include "serial/line_notice.h"

#include <QTest>

#include "support/test_main.h"

using platform::FlowControl;
using platform::LineControl;
using platform::LineSettings;
using Controls = std::vector<LineControl>;

// Both types are used as QTest data columns, so `addColumn` and `QFETCH` need them declared as
// metatypes.
Q_DECLARE_METATYPE(LineSettings)
Q_DECLARE_METATYPE(Controls)

namespace {

// Shared by several rows; its values give the expected wording: parity 2 shows as «чёт», stopBits
// 1 as "1,5", RtsCts as «RTS/CTS».
const LineSettings kAsked{.baudRate = 9600,
                          .byteSize = 7,
                          .parity = 2,
                          .stopBits = 1,
                          .flow = FlowControl::RtsCts,
                          .dtr = true,
                          .rts = false};

}  // namespace

// The message that names what the device did not keep of the line settings, and which of
// them one connection tells.
class LineNoticeTest : public QObject {
    Q_OBJECT
private slots:
    void wording_data() {
        QTest::addColumn<Controls>("notKept");
        QTest::addColumn<LineSettings>("asked");
        QTest::addColumn<QString>("notice");
        // An empty list yields an empty string, meaning no message is shown.
        QTest::newRow("nothing") << Controls{} << kAsked << QString();
        QTest::newRow("parity by its value")
            << Controls{LineControl::Parity} << kAsked
            << QStringLiteral("Драйвер порта ttyV0 не принимает: чётность «чёт». Порт остаётся открытым.");
        // Only the parity field is set here, so parity 3 must read «маркер» whatever the other
        // fields hold.
        QTest::newRow("mark parity")
            << Controls{LineControl::Parity} << LineSettings{.parity = 3}
            << QStringLiteral(
                   "Драйвер порта ttyV0 не принимает: чётность «маркер». Порт остаётся "
                   "открытым.");
        // The names follow the list's order, joined by commas, with the shared tail after the last
        // one.
        QTest::newRow("every setting, in the order named")
            << Controls{LineControl::ByteSize, LineControl::StopBits, LineControl::FlowControl,
                        LineControl::Dtr,      LineControl::Rts,      LineControl::Break}
            << kAsked
            << QStringLiteral(
                   "Драйвер порта ttyV0 не принимает: 7 бит данных, 1,5 стоп-бита, управление потоком "
                   "«RTS/CTS», линию DTR, линию RTS, сигнал Break. Порт остаётся открытым.");
        // stopBits 0 reads "1 стоп-бит", singular, unlike the "1,5 стоп-бита" of stopBits 1.
        QTest::newRow("one stop bit, software flow control")
            << Controls{LineControl::StopBits, LineControl::FlowControl}
            << LineSettings{.stopBits = 0, .flow = FlowControl::XonXoff}
            << QStringLiteral(
                   "Драйвер порта ttyV0 не принимает: 1 стоп-бит, управление потоком «XON/XOFF». "
                   "Порт остаётся открытым.");
    }
    void wording() {
        QFETCH(Controls, notKept);
        QFETCH(LineSettings, asked);
        QFETCH(QString, notice);
        // The port name is passed straight into the text, and the result is compared as UTF-8
        // decoded into `QString`.
        QCOMPARE(QString::fromStdString(serial::notKeptNotice("ttyV0", notKept, asked)), notice);
    }

    // One connection: the open, then toggles (the probes between name the same settings
    // again). Each step's list is what the port names; `told` what the user reads, by name.
    void oneConnection_data() {
        QTest::addColumn<LineSettings>("asked");
        // Each entry is the list the port reports at that step, and `told` holds one expected
        // string per step.
        QTest::addColumn<QList<Controls>>("steps");  // the first is the open
        QTest::addColumn<QStringList>("told");
        const auto dtrOnly =
            QStringLiteral("Драйвер порта p не принимает: линию DTR. Порт остаётся открытым.");
        // The open names DTR and RTS, but both were asked low, so nothing is told; ModemLines adds
        // nothing either.
        QTest::newRow("a pseudo-terminal opened as always: nothing")
            << LineSettings{.byteSize = 8}
            << QList<Controls>{{LineControl::Dtr, LineControl::Rts, LineControl::ModemLines}}
            << QStringList{QString()};
        QTest::newRow("DTR asked high at the open")
            << LineSettings{.byteSize = 8, .dtr = true}
            << QList<Controls>{{LineControl::Dtr, LineControl::Rts, LineControl::ModemLines}}
            << QStringList{dtrOnly};
        // DTR is reported at both steps. The open, asked low, tells nothing, while the later
        // toggle does tell it.
        QTest::newRow("a toggle tells the line left low at the open")
            << LineSettings{.byteSize = 8} << QList<Controls>{{LineControl::Dtr}, {LineControl::Dtr}}
            << QStringList{QString(), dtrOnly};
        // Each setting is told at most once per connection: step two tells only DTR, and step
        // three tells nothing.
        QTest::newRow("named again by later steps: told once")
            << kAsked
            << QList<Controls>{{LineControl::Parity},
                               {LineControl::Parity, LineControl::Dtr},
                               {LineControl::Dtr, LineControl::Parity}}
            << QStringList{
                   QStringLiteral("Драйвер порта p не принимает: чётность «чёт». Порт остаётся открытым."),
                   dtrOnly, QString()};
        // A list holding only ModemLines yields an empty notice, even at the open.
        QTest::newRow("the modem lines are never told")
            << kAsked
            << QList<Controls>{{LineControl::ModemLines}, {LineControl::ModemLines, LineControl::Break}}
            << QStringList{
                   QString(),
                   QStringLiteral("Драйвер порта p не принимает: сигнал Break. Порт остаётся открытым.")};
    }
    void oneConnection() {
        QFETCH(LineSettings, asked);
        QFETCH(QList<Controls>, steps);
        QFETCH(QStringList, told);
        serial::NotKeptNotices notices;
        QStringList said;
        for (qsizetype i = 0; i < steps.size(); ++i)
            said << QString::fromStdString(notices.take("p", steps[i], asked, i == 0));
        QCOMPARE(said, told);
    }

    // The user's next connection starts afresh: what was told is told again.
    void aNewConnectionTellsAgain() {
        serial::NotKeptNotices notices;
        QVERIFY(!notices.take("p", {LineControl::Parity}, kAsked, true).empty());
        // The same refusal after the open is already told, so `take` returns an empty string.
        QVERIFY(notices.take("p", {LineControl::Parity}, kAsked, false).empty());
        // Without this reset, the next open would stay silent about parity.
        notices.reset();
        QCOMPARE(QString::fromStdString(notices.take("p", {LineControl::Parity}, kAsked, true)),
                 QStringLiteral("Драйвер порта p не принимает: чётность «чёт». Порт остаётся открытым."));
    }
};

SARVIK_TEST_MAIN(LineNoticeTest)
#include "line_notice_test.moc"
