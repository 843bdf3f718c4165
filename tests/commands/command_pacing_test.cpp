#include "commands/command_pacing.h"

#include <QStringList>
#include <QTest>

#include "support/test_main.h"

using commands::CommandPacing;
using Cause = CommandPacing::Cause;
using Kind = CommandPacing::Turn::Kind;

namespace {

std::optional<CommandPacing::Ms> optionalMs(int ms) {
    if (ms < 0) return std::nullopt;
    return ms;
}

}  // namespace

// When the next command of a list may go out and which one it is, as the window's send
// modes and sarvik-run's steps ask it, on times the test gives.
class CommandPacingTest : public QObject {
    Q_OBJECT

    // Plays the events of a row: "P@T" a periodic tick at T (a closed slot is "-", an open
    // one is taken as the window's timer takes it), "A" an answer, "R" a request, "new" a
    // list loaded anew. Each turn shows as the index sent, "wrap" or "all".
    static QString play(CommandPacing& pacing, std::optional<CommandPacing::Ms> period, int count,
                        bool cyclic, const QString& events) {
        QStringList turns;
        for (const QString& event : events.split(' ')) {
            if (event == "new") {
                pacing.restart();
                continue;
            }
            Cause cause = event == "A" ? Cause::Answer : Cause::Request;
            if (event.startsWith("P@")) {
                const CommandPacing::Ms now = event.mid(2).toLongLong();
                pacing.timeIs(now);
                if (!pacing.slotOpen(now, period)) {
                    turns << "-";
                    continue;
                }
                pacing.slotTaken(now);
                cause = Cause::Period;
            }
            const CommandPacing::Turn told = pacing.next(cause, std::size_t(count), cyclic);
            const CommandPacing::Turn taken = pacing.take(cause, std::size_t(count), cyclic);
            // Asking first does not take the turn.
            if (!(told == taken)) return "next() and take() differ at " + event;
            turns << (taken.kind == Kind::Send      ? QString::number(taken.index)
                      : taken.kind == Kind::Wrapped ? QStringLiteral("wrap")
                                                    : QStringLiteral("all"));
        }
        return turns.join(' ');
    }

private slots:
    void turns_data() {
        QTest::addColumn<int>("period");    // -1: none
        QTest::addColumn<int>("lastSlot");  // -1: none yet
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("cyclic");
        QTest::addColumn<QString>("events");
        QTest::addColumn<QString>("turns");

        // The period's edges: a slot once more than the period has passed.
        QTest::newRow("the first slot at once, then more than each period")
            << 1000 << -1 << 9 << false << "P@0 P@999 P@1000 P@1001 P@2001 P@2002"
            << "0 - - 1 - 2";
        QTest::newRow("a period counted from a given start")
            << 1000 << 0 << 9 << false << "P@500 P@1000 P@1001"
            << "- - 0";
        QTest::newRow("a late tick counts the next period from itself")
            << 100 << -1 << 9 << false << "P@0 P@350 P@400 P@451"
            << "0 1 - 2";
        QTest::newRow("period zero: every millisecond, not twice in one")
            << 0 << -1 << 9 << false << "P@0 P@0 P@1 P@2 P@2"
            << "0 - 1 2 -";
        // A clock that steps back, as the time of day does at midnight.
        QTest::newRow("midnight: the period counts from the first reading after it")
            << 1000 << -1 << 9 << false << "P@86399500 P@100 P@1100 P@1101"
            << "0 - - 1";
        QTest::newRow("a step back while the slot is closed")
            << 1000 << -1 << 9 << false << "P@5000 P@5500 P@4000 P@5000 P@5001"
            << "0 - - - 1";
        QTest::newRow("a step back behind a given start")
            << 1000 << 5000 << 9 << false << "P@10 P@1010 P@1011"
            << "- - 0";

        // The list played by the period.
        QTest::newRow("periodic, once: all sent, then from the first")
            << 100 << -1 << 3 << false << "P@0 P@101 P@202 P@303 P@404"
            << "0 1 2 all 0";
        QTest::newRow("periodic, cyclic: the wrap takes a period")
            << 100 << -1 << 3 << true << "P@0 P@101 P@202 P@303 P@404 P@505"
            << "0 1 2 wrap 0 1";
        QTest::newRow("periodic, cyclic, a list of one") << 100 << -1 << 1 << true << "P@0 P@101 P@202 P@303"
                                                         << "0 wrap 0 wrap";
        QTest::newRow("periodic, an empty list") << 100 << -1 << 0 << false << "P@0 P@101"
                                                 << "all all";
        QTest::newRow("periodic, an empty list, cyclic") << 100 << -1 << 0 << true << "P@0 P@101"
                                                         << "wrap wrap";

        // The list played after each answer and on request.
        QTest::newRow("answers, once: the answer to the last ends it")
            << -1 << -1 << 3 << false << "A A A A A"
            << "0 1 2 all 0";
        QTest::newRow("answers, cyclic: the first follows the last at once")
            << -1 << -1 << 3 << true << "A A A A A A A"
            << "0 1 2 0 1 2 0";
        QTest::newRow("answers, an empty list") << -1 << -1 << 0 << false << "A A"
                                                << "all all";
        QTest::newRow("answers, an empty list, cyclic") << -1 << -1 << 0 << true << "A A"
                                                        << "wrap wrap";
        QTest::newRow("requests never wrap") << -1 << -1 << 2 << true << "R R R R"
                                             << "0 1 all 0";
        QTest::newRow("requests, an empty list") << -1 << -1 << 0 << true << "R"
                                                 << "all";
        // The modes share one place in the list.
        QTest::newRow("a request, then answers") << -1 << -1 << 3 << false << "R A A A"
                                                 << "0 1 2 all";
        QTest::newRow("a request after the last answer") << -1 << -1 << 2 << true << "A A R A"
                                                         << "0 1 all 0";
        QTest::newRow("periodic after a request") << 100 << -1 << 3 << false << "R P@0 P@50 P@101"
                                                  << "0 1 - 2";
        QTest::newRow("a new list starts from its first entry") << -1 << -1 << 3 << false << "A A new A A"
                                                                << "0 1 0 1";
        // Without a period the slot is always open, whatever the clock does.
        QTest::newRow("no period: every tick a slot") << -1 << -1 << 9 << false << "P@5 P@5 P@1"
                                                      << "0 1 2";
    }
    void turns() {
        QFETCH(int, period);
        QFETCH(int, lastSlot);
        QFETCH(int, count);
        QFETCH(bool, cyclic);
        QFETCH(QString, events);
        QFETCH(QString, turns);
        CommandPacing pacing(optionalMs(lastSlot));
        QCOMPARE(play(pacing, optionalMs(period), count, cyclic, events), turns);
    }

    // When the caller must ask again at the latest: the first time the slot is open.
    void nextSlotAt_data() {
        QTest::addColumn<int>("period");    // -1: none
        QTest::addColumn<int>("lastSlot");  // -1: none taken
        QTest::addColumn<int>("clock");     // -1: not read since
        QTest::addColumn<int>("opensAt");   // -1: open at any time
        QTest::newRow("after a slot") << 100 << 5 << -1 << 106;
        QTest::newRow("period zero") << 0 << 5 << -1 << 6;
        QTest::newRow("the clock went on") << 100 << 5 << 50 << 106;
        QTest::newRow("the clock went back") << 100 << 5 << 3 << 104;
        QTest::newRow("no slot taken yet") << 100 << -1 << 50 << -1;
        QTest::newRow("no period") << -1 << 5 << 3 << -1;
    }
    void nextSlotAt() {
        QFETCH(int, period);
        QFETCH(int, lastSlot);
        QFETCH(int, clock);
        QFETCH(int, opensAt);
        CommandPacing pacing;
        if (lastSlot >= 0) pacing.slotTaken(lastSlot);
        if (clock >= 0) pacing.timeIs(clock);
        QCOMPARE(pacing.nextSlotAt(optionalMs(period)), optionalMs(opensAt));
        if (opensAt < 0) return;
        QVERIFY(!pacing.slotOpen(opensAt - 1, optionalMs(period)));
        QVERIFY(pacing.slotOpen(opensAt, optionalMs(period)));
    }
};

SARVIK_TEST_MAIN(CommandPacingTest)
#include "command_pacing_test.moc"
