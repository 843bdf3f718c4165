/*
 * Checks that a LineActionPlayer plays parsed line actions (dtr, rts, pulse, break, wait) through
 * the callables it is given, and checks the text notKeptText builds from unsupported controls. A
 * Lines value hands the player setters for DTR, RTS and break that record each call as "line
 * on|off@time" on a clock the test moves, plus getters for the DTR and RTS levels. Each test
 * parses one action, starts it with a time and a default break length, then drives it with timeIs
 * or cutShort. It checks the outcome, the recorded calls, wakeAt and whether the player is still
 * busy.
 */
#include "runner/line_actions.h"

#include <QStringList>
#include <QTest>

#include "support/test_main.h"

using runner::LineAction;
using runner::LineActionPlayer;
using Outcome = runner::LineActionPlayer::Outcome;

namespace {

// The control lines of a port, each call written down with the time it came at.
struct Lines {
    // Line levels, changed only by a setter call that is not refused.
    bool dtr = false;
    bool rts = false;
    // Compared with the line name in each call; the empty string matches none.
    QString refuses;  // "dtr", "rts" or "break": that call fails
    // The time stamped on every recorded call; only the test moves it.
    runner::Ms now = 0;
    QStringList calls;

    LineActionPlayer player() {
        // The call is recorded before the refusal check, so a refused call still appears in calls.
        // Break gets a null state because it keeps no level to read back.
        const auto set = [this](const char* line, bool* state) {
            return [this, line, state](bool on) {
                calls << QString("%1 %2@%3").arg(line).arg(on ? "on" : "off").arg(now);
                if (refuses == line) return false;
                if (state) *state = on;
                return true;
            };
        };
        // The order is the setters for DTR, RTS and break, then the getters for DTR and RTS; a
        // pulse reads the getter to decide which way to swing.
        return LineActionPlayer({set("dtr", &dtr), set("rts", &rts), set("break", nullptr),
                                 [this] { return dtr; }, [this] { return rts; }});
    }
};

LineAction action(const char* line) {
    const runner::ParsedLineAction parsed = runner::parseLineAction(line);
    // A line that does not parse aborts the whole run with the parser's error.
    if (!parsed.action) qFatal("%s: %s", line, parsed.error.c_str());
    return *parsed.action;
}

}  // namespace

// One action on the line played on a clock the test moves: which calls reach the port, and
// when the action is over.
class LineActionsTest : public QObject {
    Q_OBJECT
private slots:
    void played_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("dtrBefore");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<int>("doneAt");  // the action starts at 1000
        QTest::newRow("dtr on") << " dtr on" << false << QStringList{"dtr on@1000"} << 1000;
        QTest::newRow("dtr off, already off") << " dtr off" << false << QStringList{"dtr off@1000"} << 1000;
        QTest::newRow("rts on") << " rts on" << false << QStringList{"rts on@1000"} << 1000;
        QTest::newRow("a pulse from low")
            << " pulse dtr 100" << false << QStringList{"dtr on@1000", "dtr off@1100"} << 1100;
        // With DTR already high the pulse goes low first and restores high at its end.
        QTest::newRow("a pulse from high goes low and back")
            << " pulse dtr 100" << true << QStringList{"dtr off@1000", "dtr on@1100"} << 1100;
        QTest::newRow("a pulse of RTS")
            << " pulse rts 1" << false << QStringList{"rts on@1000", "rts off@1001"} << 1001;
        QTest::newRow("a break of its own length")
            << " break 40" << false << QStringList{"break on@1000", "break off@1040"} << 1040;
        // With no length given, the break uses the default passed to start (300), so it runs from
        // 1000 to 1300.
        QTest::newRow("a break of the settings' length")
            << " break" << false << QStringList{"break on@1000", "break off@1300"} << 1300;
        QTest::newRow("a wait touches nothing") << " wait 500" << false << QStringList{} << 1500;
    }
    void played() {
        QFETCH(QString, line);
        QFETCH(bool, dtrBefore);
        QFETCH(QStringList, calls);
        QFETCH(int, doneAt);
        Lines lines;
        lines.dtr = dtrBefore;
        LineActionPlayer player = lines.player();
        lines.now = 1000;
        // The start arguments are the action, the default break length in ms and the current time.
        Outcome outcome = player.start(action(line.toLatin1().constData()), 300, lines.now);
        // Moved on a millisecond at a time, as the session's sleeps may cut it.
        while (outcome == Outcome::Going) {
            QCOMPARE(player.wakeAt(), std::optional<runner::Ms>(doneAt));
            QVERIFY(lines.now < doneAt);
            outcome = player.timeIs(++lines.now);
        }
        QCOMPARE(int(outcome), int(Outcome::Done));
        QCOMPARE(lines.now, runner::Ms(doneAt));
        QCOMPARE(lines.calls, calls);
        QVERIFY(!player.busy());
        // Only "dtr on" leaves DTR changed; each pulse restores the level it found.
        QCOMPARE(lines.dtr, dtrBefore || line == " dtr on");
    }

    // A call the port does not take ends the action as refused, at its start or its end.
    void refused_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("refuses");
        QTest::newRow("dtr") << " dtr on"
                             << "dtr";
        QTest::newRow("rts") << " rts off"
                             << "rts";
        QTest::newRow("a pulse at its start") << " pulse rts 10"
                                              << "rts";
        QTest::newRow("a break") << " break 10"
                                 << "break";
    }
    void refused() {
        QFETCH(QString, line);
        QFETCH(QString, refuses);
        Lines lines;
        lines.refuses = refuses;
        LineActionPlayer player = lines.player();
        // A refusal at the start ends the action at once: one recorded call, not busy, and no wake
        // time pending.
        QCOMPARE(int(player.start(action(line.toLatin1().constData()), 250, 0)), int(Outcome::Refused));
        QCOMPARE(lines.calls.size(), qsizetype(1));
        QVERIFY(!player.busy());
        QVERIFY(!player.wakeAt());
    }
    void refusedAtTheEnd() {
        Lines lines;
        LineActionPlayer player = lines.player();
        // The opening call of the pulse succeeds; the refusal is set only for the closing call at
        // 10.
        QCOMPARE(int(player.start(action(" pulse dtr 10"), 250, 0)), int(Outcome::Going));
        lines.refuses = "dtr";
        lines.now = 10;
        QCOMPARE(int(player.timeIs(10)), int(Outcome::Refused));
        QVERIFY(!player.busy());
    }

    // A run that ends under a pulse or a break leaves the line as it was found.
    void cutShort_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("a pulse") << " pulse dtr 100" << QStringList{"dtr on@0", "dtr off@30"};
        QTest::newRow("a break") << " break" << QStringList{"break on@0", "break off@30"};
        QTest::newRow("a wait") << " wait 100" << QStringList{};
    }
    void cutShort() {
        QFETCH(QString, line);
        QFETCH(QStringList, calls);
        Lines lines;
        LineActionPlayer player = lines.player();
        player.start(action(line.toLatin1().constData()), 250, 0);
        lines.now = 30;
        // Cutting at 30 sends the closing call at once. The second cutShort adds nothing, and a
        // cut wait makes no call.
        player.cutShort();
        player.cutShort();
        QCOMPARE(lines.calls, calls);
        QVERIFY(!player.busy());
        QVERIFY(!lines.dtr);
    }

    void notKept_data() {
        using platform::LineControl;
        QTest::addColumn<QList<int>>("controls");
        QTest::addColumn<QString>("text");
        QTest::newRow("DTR") << QList<int>{int(LineControl::Dtr)}
                             << "устройство не поддерживает: DTR; работа идёт без этого";
        QTest::newRow("the lines of a pseudo-terminal")
            << QList<int>{int(LineControl::Parity), int(LineControl::Dtr), int(LineControl::Rts),
                          int(LineControl::Break)}
            << "устройство не поддерживает: чётность, DTR, RTS, break; работа идёт без этого";
        QTest::newRow("the rest") << QList<int>{int(LineControl::ByteSize), int(LineControl::StopBits),
                                                int(LineControl::FlowControl), int(LineControl::ModemLines)}
                                  << "устройство не поддерживает: число бит данных, число стоповых бит, "
                                     "управление потоком, линии CTS, "
                                     "DSR, DCD и RI; работа идёт без этого";
    }
    void notKept() {
        QFETCH(QList<int>, controls);
        QFETCH(QString, text);
        std::vector<platform::LineControl> named;
        for (const int c : controls) named.push_back(platform::LineControl(c));
        // The names come out in the order given, joined by ", ", followed by a fixed closing
        // phrase.
        QCOMPARE(QString::fromStdString(runner::notKeptText(named)), text);
    }
};

SARVIK_TEST_MAIN(LineActionsTest)
#include "line_actions_test.moc"
