/*
 * Exercises the command-file player by driving it against a fake serial device on a clock that
 * moves one millisecond per tick. Each test turns command-file text into a plan with planFrom,
 * then builds a ScriptedBench that owns the plans and the StepMachine built from them. On each
 * tick the bench hands over due packets, tells the machine the time, ends and starts line actions,
 * sends due commands and schedules their scripted replies. The tests then compare three things
 * with the expected rows: the wire log of what went out and when, the status of each step, and the
 * problem text of each step that did not pass.
 */
#include "runner/step_machine.h"

#include <QTest>
#include <map>

#include "commands/command_file_lines.h"
#include "runner/expectation.h"
#include "runner/report_lines.h"
#include "support/test_main.h"

using runner::Ms;
using runner::Plan;
using runner::StepMachine;
using runner::StepResult;

namespace {

// Parses a whole command file into one plan under `name`. The default "f.txt" is the name that
// appears in the stop-on-failure skip text. A plan that cannot be built aborts the whole test
// process through qFatal, so a malformed data row stops the run loudly instead of playing an empty
// plan.
Plan planFrom(const QByteArray& file, const std::string& name = "f.txt") {
    commands::CommandFileLines lines;
    lines.separateExpectations();
    lines.feed(file.toStdString());
    lines.finish();
    // buildPlan reports failure as an empty `plan` with an `error` string rather than by throwing,
    // so the optional is checked before it is moved out.
    runner::PlanResult result = runner::buildPlan(name, lines);
    if (!result.plan) qFatal("%s", result.error.c_str());
    return std::move(*result.plan);
}

// Gives the short words that statuses() joins, which the data rows compare against, e.g. "PASS
// FAIL".
const char* statusName(StepResult::Status status) {
    switch (status) {
        case StepResult::Status::NotRun:
            return "NOTRUN";
        case StepResult::Status::Passed:
            return "PASS";
        case StepResult::Status::Failed:
            return "FAIL";
        case StepResult::Status::Error:
            return "ERROR";
        case StepResult::Status::Skipped:
            return "SKIP";
    }
    // Reached only for a value outside the five enumerators; it also gives the function a return
    // on every path.
    return "?";
}

// A device at the far end of the line, on a clock the test moves on a millisecond at a
// time. It answers each command it knows with packets as the receive assembly would hand
// them over, after their delays, and sends unasked texts at set times. A script line is
// "COMMAND -> DELAY BYTES; DELAY BYTES" (a "+" after a delay: more bytes already wait
// behind that packet) or "@TIME BYTES"; BYTES take "$XX" escapes. An action on the line
// takes the time it names (a break without one 250 ms), as the caller would play it.
class ScriptedBench {
public:
    // m_plans is declared before m_machine, so it is built first and the machine is constructed
    // over the moved-in plans. Reordering the two fields would hand the machine an empty vector.
    ScriptedBench(std::vector<Plan> plans, StepMachine::Pacing pacing)
        : m_plans(std::move(plans)), m_machine(m_plans, pacing) {
        // Records every (file, step) pair the machine reports as ended. severalFiles and stopped
        // check these for order and count.
        m_machine.stepEnded = [this](std::size_t file, std::size_t step) { m_ended.push_back({file, step}); };
    }

    // Parses the device script. A line of the form "@300 boot$0D$0A" queues one unasked packet for
    // 300 ms. A line of the form "AT -> 10+ OK; 12 $0D$0A" adds two replies to "AT": "OK" 10 ms
    // after the command with more bytes waiting, then CR LF at 12 ms. Reply delays count from each
    // send of the command, not from 0.
    void script(const QStringList& lines) {
        for (const QString& line : lines) {
            if (line.startsWith('@')) {
                const qsizetype blank = line.indexOf(' ');
                // The digits between '@' and the first blank give the absolute time, e.g. "@300
                // boot" gives 300.
                deliverAt(line.mid(1, blank - 1).toLongLong(), {bytes(line.mid(blank + 1)), false});
                continue;
            }
            const qsizetype arrow = line.indexOf(" -> ");
            // operator[] creates the entry on first use, so two script lines for the same command
            // text append to one reply list.
            std::vector<std::pair<Ms, Packet>>& replies = m_replies[line.left(arrow).toStdString()];
            for (const QString& reply : line.mid(arrow + 4).split("; ")) {
                const qsizetype blank = reply.indexOf(' ');
                QString delay = reply.left(blank);
                // A trailing '+' on the delay becomes Packet::moreWaiting and is stripped before
                // the number is read, e.g. "10+" gives 10 with moreWaiting set.
                const bool more = delay.endsWith('+');
                if (more) delay.chop(1);
                replies.push_back({delay.toLongLong(), {bytes(reply.mid(blank + 1)), more}});
            }
        }
    }
    // Each packet comes as reads cut at `at` bytes (0: one byte at a time), all in the same
    // millisecond, and then ends.
    void readsCutAt(std::size_t at) { m_readsCutAt = at; }
    // Adds a reply without escape parsing, so flood can queue large raw packets. It has the same
    // timing rule as script(): the delay counts from the send.
    void replyTo(const std::string& command, Ms delay, const std::string& packet) {
        m_replies[command].push_back({delay, {packet, false}});
    }

    // Runs from 0 until the machine has finished, or until `endMs`.
    void run(Ms endMs = 100000) {
        // start(0) must come before the first tick; tick(0) then sends whatever is due at time
        // zero. The loop stops at the first tick after which the machine reports finished, so
        // times after the last step are never played.
        m_machine.start(0);
        tick(0);
        for (Ms t = 1; t <= endMs && !m_machine.finished(); ++t) tick(t);
    }
    // Does not call start(); the stop tests call it themselves before playing up to the moment
    // they stop the machine.
    void runUntil(Ms from, Ms to) {
        for (Ms t = from; t <= to && !m_machine.finished(); ++t) tick(t);
    }

    StepMachine& machine() { return m_machine; }
    const std::vector<Plan>& plans() const { return m_plans; }
    // "AT@0 ATI@10": what went out, and when.
    QString wire() const { return m_wire.join(' '); }
    // Flattens every file's results in plan order into one space-separated line, so several files
    // read as one list, e.g. "PASS PASS PASS".
    QString statuses() const {
        QStringList out;
        for (const auto& file : m_machine.results())
            for (const StepResult& r : file) out << statusName(r.status);
        return out.join(' ');
    }
    // Why each step that did not pass did not, as the progress line says it.
    QStringList problems() const {
        // Collects the text of each non-passing step only, so the list is empty when every step
        // passed. Its order follows files, then steps.
        QStringList out;
        for (const auto& file : m_machine.results())
            for (const StepResult& r : file)
                if (r.status != StepResult::Status::Passed)
                    out << QString::fromStdString(runner::stepProblem(r, 200));
        return out;
    }
    const std::vector<std::pair<std::size_t, std::size_t>>& ended() const { return m_ended; }

private:
    // One delivery from the device. moreWaiting is passed to the machine as the hint that more
    // bytes already wait behind this packet, which keeps the packet from ending an answer on its
    // own.
    struct Packet {
        std::string bytes;
        bool moreWaiting = false;
    };

    // Turns "$XX" escapes into raw bytes. A bad escape aborts through qFatal instead of sending a
    // partial text.
    static std::string bytes(const QString& text) {
        const std::optional<std::string> read = runner::readEscapes(text.toStdString());
        if (!read) qFatal("bad escape in %s", qPrintable(text));
        return *read;
    }

    // std::multimap inserts equal keys at the end of their range, so packets due in the same
    // millisecond are delivered in the order they were queued.
    void deliverAt(Ms t, Packet packet) { m_pending.emplace(t, std::move(packet)); }

    // The order of work within one millisecond matters. Packets due by `t` go in first, then
    // timeIs, then the end of a running action, then due actions, then due commands. A reply that
    // lands at 10 ms can therefore let the next command go out at 10 ms, as in "AT@0 ATI@10".
    void tick(Ms t) {
        // The map is ordered by time, so the loop stops at the first packet later than `t`. Each
        // delivered packet is erased, so it is handed over exactly once.
        for (auto it = m_pending.begin(); it != m_pending.end() && it->first <= t; it = m_pending.erase(it)) {
            const std::string_view bytes = it->second.bytes;
            // A packet holding only '\n' bytes is passed with shown false; the row "a packet of
            // line feeds answers nothing" relies on this. An empty packet also counts as not
            // shown.
            const bool shown = bytes.find_first_not_of('\n') != std::string::npos;
            // Without a cut setting, each packet goes in as a single packetArrived call.
            if (!m_readsCutAt) {
                m_machine.packetArrived(t, bytes, it->second.moreWaiting, shown);
                continue;
            }
            for (std::size_t at = 0; at < bytes.size();) {
                // With cut 0, every read is one byte. Otherwise the first read takes up to `at`
                // bytes and the second takes the rest. A 10-byte packet cut at 4 gives reads of 4
                // and 6; cut at 48 it gives one read of 10.
                const std::size_t length = *m_readsCutAt == 0 ? 1
                                           : at == 0          ? std::min(*m_readsCutAt, bytes.size())
                                                              : bytes.size() - at;
                m_machine.bytesArrived(t, bytes.substr(at, length));
                at += length;
            }
            // The packet's end is reported only after all of its reads, with the same moreWaiting
            // and shown flags a whole delivery would have.
            m_machine.packetEnded(t, it->second.moreWaiting, shown);
        }
        m_machine.timeIs(t);
        // The running action is ended before actionDue is asked, so the next action can begin in
        // the same millisecond. With "pulse rts 100@10", the break that follows starts at 110.
        if (m_actionEndsAt && *m_actionEndsAt <= t) {
            m_actionEndsAt.reset();
            m_machine.actionEnded(t);
        }
        // Zero-length actions end at once and the loop goes on, so "dtr on@10 pulse rts 100@10"
        // share one tick. A timed action records its end and breaks out of the loop. While it
        // runs, actionDue is asked again on each later tick.
        while (const runner::LineAction* action = m_machine.actionDue()) {
            m_wire << QString::fromStdString(runner::lineActionText(*action)) + "@" + QString::number(t);
            m_machine.actionStarted(t);
            // Setting DTR or RTS takes no time. Every other action takes its own ms, or 250 ms
            // when it names none. For example, a bare "break" started at 110 ends at 360, which is
            // when ATI goes out.
            const Ms ms = action->kind == runner::LineAction::Kind::SetDtr ||
                                  action->kind == runner::LineAction::Kind::SetRts
                              ? 0
                              : action->ms.value_or(250);
            if (ms > 0) {
                m_actionEndsAt = t + ms;
                break;
            }
            m_machine.actionEnded(t);
        }
        // A command's replies are looked up and queued every time it is sent, so a retried command
        // gets its whole script again. The lookup uses the exact text sent, after any ${name}
        // values were put in.
        while (const std::string* command = m_machine.commandDue()) {
            m_wire << QString::fromStdString(*command) + "@" + QString::number(t);
            const auto replies = m_replies.find(*command);
            m_machine.commandSent(t);
            // A command with no scripted replies leaves the device silent, which is how the
            // time-out rows are made.
            if (replies != m_replies.end())
                for (const auto& [delay, packet] : replies->second) deliverAt(t + delay, packet);
        }
    }

    std::vector<Plan> m_plans;
    StepMachine m_machine;
    // Reply lists keyed by exact command text; each pair is a delay after the send and the packet.
    std::map<std::string, std::vector<std::pair<Ms, Packet>>> m_replies;
    // Packets waiting for delivery, keyed by absolute millisecond.
    std::multimap<Ms, Packet> m_pending;
    // End time of the timed action under way; it is empty when none runs.
    std::optional<Ms> m_actionEndsAt;
    // Empty means whole packets. A value means reads cut as readsCutAt describes.
    std::optional<std::size_t> m_readsCutAt;
    // Entries of the form "TEXT@T", in the order things went out.
    QStringList m_wire;
    std::vector<std::pair<std::size_t, std::size_t>> m_ended;
};

// A negative period keeps the machine's default pacing, which waits for each answer. The answer
// time-out is fixed at 1000 ms, which is why silent-device rows fail with "1000 мс" and send their
// next command at 1001.
StepMachine::Pacing pacing(int periodMs) {
    StepMachine::Pacing p;
    if (periodMs >= 0) p.periodMs = periodMs;
    p.answerTimeoutMs = 1000;
    return p;
}

}  // namespace

// Plays command files against a scripted device on a fake clock: when each command goes
// out, which steps pass, and why the others did not.
class StepMachineTest : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a command file, the pacing period, the device script, and the expected wire
    // log, statuses and problem texts. The problem texts are the exact strings stepProblem
    // produces.
    void playback_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("period");  // -1: after each answer
        QTest::addColumn<QStringList>("device");
        QTest::addColumn<QString>("wire");
        QTest::addColumn<QString>("statuses");
        QTest::addColumn<QStringList>("problems");

        // After each answer.
        QTest::newRow("answers in turn")
            << QByteArray("AT\nATI\n") << -1 << QStringList{"AT -> 10 OK$0D$0A", "ATI -> 20 V1$0D$0A"}
            << "AT@0 ATI@10"
            << "PASS PASS" << QStringList{};
        // The answer window runs to 1000 ms inclusive; the "just in time" row passes at exactly
        // 1000. AT therefore fails at 1001, and ATI goes out in that same millisecond.
        QTest::newRow("a plain file, a silent device")
            << QByteArray("AT\nATI\n") << -1 << QStringList{"ATI -> 5 X"} << "AT@0 ATI@1001"
            << "FAIL PASS" << QStringList{"ожидался ответ в пределах 1000 мс; пришло: ничего"};
        QTest::newRow("contains") << QByteArray("AT\n=> contains OK\n") << -1
                                  << QStringList{"AT -> 10 OK$0D$0A"} << "AT@0"
                                  << "PASS" << QStringList{};
        QTest::newRow("a wrong answer fails when the time is up")
            << QByteArray("AT\n=> contains OK\nATI\n") << -1
            << QStringList{"AT -> 10 ERROR$0D$0A", "ATI -> 5 X"} << "AT@0 ATI@1001"
            << "FAIL PASS"
            << QStringList{"ожидался ответ, содержащий \"OK\", в пределах 1000 мс; пришло: \"ERROR$0D$0A\""};
        // "xO" at 10 does not hold "OK" yet; the second packet at 30 completes it, so B goes out
        // at 30.
        QTest::newRow("a text across two packets")
            << QByteArray("AT\n=> contains OK\nB\n") << -1 << QStringList{"AT -> 10 xO; 30 K$0D", "B -> 1 y"}
            << "AT@0 B@30"
            << "PASS PASS" << QStringList{};
        // With no expectation, the first shown packet ends the step at 10. The "K" at 30 arrives
        // after B went out.
        QTest::newRow("without expectations the first packet answers")
            << QByteArray("AT\nB\n") << -1 << QStringList{"AT -> 10 O; 30 K", "B -> 1 y"} << "AT@0 B@10"
            << "PASS PASS" << QStringList{};
        // A "+" packet at 10 cannot end the answer on its own; the step waits for the packet at
        // 12.
        QTest::newRow("a packet with more bytes behind it answers nothing")
            << QByteArray("AT\nB\n") << -1 << QStringList{"AT -> 10+ OK; 12 $0D$0A", "B -> 1 y"}
            << "AT@0 B@12"
            << "PASS PASS" << QStringList{};
        // "OK" is already whole at 10, but the packet carries "+" and no line end, so the step
        // holds until 14.
        QTest::newRow("a found text waits for the bytes behind it too")
            << QByteArray("AT\n=> contains OK\nB\n") << -1
            << QStringList{"AT -> 10+ OK; 14 $0D$0A", "B -> 1 y"} << "AT@0 B@14"
            << "PASS PASS" << QStringList{};
        // The line-feed packet at 10 is not shown, so the step waits for "OK" at 20.
        QTest::newRow("a packet of line feeds answers nothing, as in the window")
            << QByteArray("AT\nB\n") << -1 << QStringList{"AT -> 10 $0A$0A; 20 OK", "B -> 1 y"} << "AT@0 B@20"
            << "PASS PASS" << QStringList{};
        // The expected text ends in CR LF, and the LF arrives alone at 20. That packet holds only
        // '\n', yet it still completes the match.
        QTest::newRow("line feeds may bring the last of a text")
            << QByteArray("AT\n=> contains OK$0D$0A\nB\n") << -1
            << QStringList{"AT -> 10 OK$0D; 20 $0A", "B -> 1 y"} << "AT@0 B@20"
            << "PASS PASS" << QStringList{};
        // A "within 50" limit is inclusive: an answer at 50 passes, while one at 51 in the next
        // row fails.
        QTest::newRow("within, just in time") << QByteArray("AT\n=> within 50\nB\n") << -1
                                              << QStringList{"AT -> 50 OK", "B -> 1 y"} << "AT@0 B@50"
                                              << "PASS PASS" << QStringList{};
        QTest::newRow("within, late") << QByteArray("AT\n=> within 50\nB\n") << -1
                                      << QStringList{"AT -> 51 OK", "B -> 1 y"} << "AT@0 B@51"
                                      << "FAIL PASS"
                                      << QStringList{
                                             "ожидался ответ в пределах 50 мс; пришло: \"OK\", ответ пришёл "
                                             "целиком только через 51 мс"};
        // "within" can stretch the wait past the 1000 ms answer time-out; here the answer comes at
        // 2500.
        QTest::newRow("within, longer than the answer time-out")
            << QByteArray("AT\n=> within 3000\nB\n") << -1 << QStringList{"AT -> 2500 OK", "B -> 1 y"}
            << "AT@0 B@2500"
            << "PASS PASS" << QStringList{};
        // With silence, the stretched window fails at 3001, one past the limit.
        QTest::newRow("within, silence")
            << QByteArray("AT\n=> within 3000\nB\n") << -1 << QStringList{"B -> 1 y"} << "AT@0 B@3001"
            << "FAIL PASS" << QStringList{"ожидался ответ в пределах 3000 мс; пришло: ничего"};
        QTest::newRow("the answer time-out, just in time")
            << QByteArray("AT\nB\n") << -1 << QStringList{"AT -> 1000 OK", "B -> 1 y"} << "AT@0 B@1000"
            << "PASS PASS" << QStringList{};
        // The pattern is a regular expression over the received answer; "\\d" in the C++ literal
        // is the regex \d.
        QTest::newRow("matches") << QByteArray("AT+CSQ\n=> matches ^\\+CSQ: \\d+,\\d+\n") << -1
                                 << QStringList{"AT+CSQ -> 20 +CSQ: 17,99$0D$0A"} << "AT+CSQ@0"
                                 << "PASS" << QStringList{};
        QTest::newRow("matches, a wrong answer")
            << QByteArray("AT+CSQ\n=> matches ^\\+CSQ: \\d+,\\d+\n") << -1
            << QStringList{"AT+CSQ -> 20 +CSQ: ??$0D$0A"} << "AT+CSQ@0"
            << "FAIL"
            << QStringList{
                   "ожидался ответ, совпадающий с /^\\+CSQ: \\d+,\\d+/, в пределах 1000 мс; пришло: "
                   "\"+CSQ: ??$0D$0A\""};
        // Only the unmet expectation appears in the problem text; the met "OK" and the matched
        // digit are not named.
        QTest::newRow("only what is missing is named")
            << QByteArray("AT\n=> contains OK\n=> contains READY\n=> matches \\d\n") << -1
            << QStringList{"AT -> 5 OK 5"} << "AT@0"
            << "FAIL"
            << QStringList{"ожидался ответ, содержащий \"READY\", в пределах 1000 мс; пришло: \"OK 5\""};
        QTest::newRow("bytes that do not print")
            << QByteArray("AT\n=> contains OK\n") << -1 << QStringList{"AT -> 5 $00$13$98$24$C6"} << "AT@0"
            << "FAIL"
            << QStringList{
                   "ожидался ответ, содержащий \"OK\", в пределах 1000 мс; пришло: \"$00$13$98$24Ж\""};
        // An await may open the file before any command is sent. Its "within 5000" widens the
        // wait, and "READY" at 300 lets AT go out at 300.
        QTest::newRow("an await before the first command")
            << QByteArray("=> await READY\n=> within 5000\nAT\n") << -1
            << QStringList{"@300 boot$0D$0AREADY$0D$0A", "AT -> 10 OK"} << "AT@300"
            << "PASS PASS" << QStringList{};
        // An await with no "within" uses the 1000 ms time-out and fails at 1001.
        QTest::newRow("an await that times out")
            << QByteArray("=> await READY\nAT\n") << -1 << QStringList{"@5 booting", "AT -> 10 OK"}
            << "AT@1001"
            << "FAIL PASS" << QStringList{"ожидался текст \"READY\" в пределах 1000 мс; пришло: \"booting\""};
        // "READY" came in AT's own answer, and the await after it still counts it. An await is a
        // step of its own, so three statuses appear.
        QTest::newRow("an await that the answer before it holds")
            << QByteArray("AT\n=> await READY\nB\n") << -1
            << QStringList{"AT -> 10 OK$0D$0AREADY", "B -> 1 y"} << "AT@0 B@10"
            << "PASS PASS PASS" << QStringList{};
        // The await collects "REA" and "DY" across two packets; B waits until 210.
        QTest::newRow("an await across packets")
            << QByteArray("AT\n=> await READY\nB\n") << -1
            << QStringList{"AT -> 10 OK; 200 REA; 210 DY", "B -> 1 y"} << "AT@0 B@210"
            << "PASS PASS PASS" << QStringList{};
        // The last step is an await: after AT is answered, no further command goes out, and the
        // run ends at 700.
        QTest::newRow("an await at the end")
            << QByteArray("AT\n=> await BYE\n") << -1 << QStringList{"AT -> 10 OK", "@700 BYE"} << "AT@0"
            << "PASS PASS" << QStringList{};
        // "OK" at 5 came before AT was sent at 10, so it is not part of AT's answer.
        QTest::newRow("what came before the command is no answer to it")
            << QByteArray("=> await X\nAT\n=> contains OK\n") << -1 << QStringList{"@5 OK", "@10 X"}
            << "AT@10"
            << "PASS FAIL"
            << QStringList{"ожидался ответ, содержащий \"OK\", в пределах 1000 мс; пришло: ничего"};
        // A "+" packet that ends its line with CR LF lets a found text pass at 10, without waiting
        // for the packet at 14.
        QTest::newRow("a found text passes at its line's end, before the packet ends")
            << QByteArray("AT\n=> contains OK\nB\n") << -1
            << QStringList{"AT -> 10+ OK$0D$0A; 14 more", "B -> 1 y"} << "AT@0 B@10"
            << "PASS PASS" << QStringList{};
        QTest::newRow("a text that ends the line passes with it")
            << QByteArray("AT\n=> contains OK$0D$0A\nB\n") << -1
            << QStringList{"AT -> 10+ OK$0D$0A; 14 more", "B -> 1 y"} << "AT@0 B@10"
            << "PASS PASS" << QStringList{};
        // A CR alone is known to end a line only once the next byte is seen; that byte comes in
        // the packet at 12.
        QTest::newRow("a CR alone ends the line once the byte after it has come")
            << QByteArray("AT\n=> contains OK\nB\n") << -1
            << QStringList{"AT -> 10+ OK$0D; 12+ >; 14 more", "B -> 1 y"} << "AT@0 B@12"
            << "PASS PASS" << QStringList{};
        // "v12" already matches v\d+, but more digits could follow, so the step waits for the line
        // end that comes at 14.
        QTest::newRow("a pattern that could go on waits for its line to end")
            << QByteArray("A\n=> matches v\\d+\nB\n") << -1
            << QStringList{"A -> 10+ v12; 14+ 3$0D$0A; 16 x", "B -> 1 y"} << "A@0 B@14"
            << "PASS PASS" << QStringList{};
        // "OK" finds its line end at 10, but "\\d" is met only at 14, so the line end that counts
        // is the one at 16.
        QTest::newRow("every expectation must be found before the line end counts")
            << QByteArray("A\n=> contains OK\n=> matches \\d\nB\n") << -1
            << QStringList{"A -> 10+ OK$0D$0A; 14+ 5; 16+ $0D$0A; 18 x", "B -> 1 y"} << "A@0 B@16"
            << "PASS PASS" << QStringList{};
        // The "> " after A's line end in the same packet stays with A. B's answer holds no ">", so
        // B fails.
        QTest::newRow("what came with the line end stays with its step")
            << QByteArray("A\n=> contains OK\nB\n=> contains >\n") << -1
            << QStringList{"A -> 10 OK$0D$0A> ", "B -> 5 ERR$0D$0A"} << "A@0 B@10"
            << "PASS FAIL"
            << QStringList{"ожидался ответ, содержащий \">\", в пределах 1000 мс; пришло: \"ERR$0D$0A\""};
        // A pattern that backtracks too much is stopped by a limit. The step fails at once at 10,
        // not at its time-out, and the next command goes out at 10.
        QTest::newRow("a pattern that backtracks without end fails at once, within its time")
            << QByteArray("A\n=> matches (a+)+$\nB\n") << -1
            << QStringList{"A -> 10 aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!", "B -> 1 y"} << "A@0 B@10"
            << "FAIL PASS"
            << QStringList{
                   "ожидался ответ, совпадающий с /(a+)+$/, в пределах 1000 мс; пришло: "
                   "\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!\", проверка /(a+)+$/ прервана: перебор "
                   "вариантов превысил предел"};
        // In answer-paced mode an empty line yields no step and no delay.
        QTest::newRow("an empty line is no step after an answer")
            << QByteArray("AT\n\nB\n") << -1 << QStringList{"AT -> 10 OK", "B -> 1 y"} << "AT@0 B@10"
            << "PASS PASS" << QStringList{};

        // Periodic: a command once more than the period has passed since the last one.
        QTest::newRow("periodic") << QByteArray("A\nB\nC\n") << 100
                                  << QStringList{"A -> 10 a", "B -> 10 b", "C -> 10 c"} << "A@0 B@101 C@202"
                                  << "PASS PASS PASS" << QStringList{};
        // The period also caps the answer window, so an answer at 150 misses a 100 ms period.
        QTest::newRow("periodic, an answer slower than the period")
            << QByteArray("A\nB\n") << 100 << QStringList{"A -> 150 a", "B -> 10 b"} << "A@0 B@101"
            << "FAIL PASS" << QStringList{"ожидался ответ в пределах 100 мс; пришло: ничего"};
        // "within 500" is still cut to the 100 ms period in periodic mode.
        QTest::newRow("periodic, a within longer than the period")
            << QByteArray("A\n=> within 500\nB\n") << 100 << QStringList{"A -> 150 a", "B -> 10 b"}
            << "A@0 B@101"
            << "FAIL PASS" << QStringList{"ожидался ответ в пределах 100 мс; пришло: ничего"};
        // An empty line uses up a slot of its own, so B moves from 101 to 202.
        QTest::newRow("periodic, an empty line takes a period")
            << QByteArray("A\n\nB\n") << 100 << QStringList{"A -> 10 a", "B -> 10 b"} << "A@0 B@202"
            << "PASS PASS" << QStringList{};
        QTest::newRow("periodic, empty lines first")
            << QByteArray("\n\nA\n") << 100 << QStringList{"A -> 10 a"} << "A@202"
            << "PASS" << QStringList{};
        // The await holds B until GO at 350, past its 101 slot.
        QTest::newRow("periodic, an await holds the next command")
            << QByteArray("A\n=> await GO\nB\n") << 100 << QStringList{"A -> 10 a", "@350 GO", "B -> 10 b"}
            << "A@0 B@350"
            << "PASS PASS PASS" << QStringList{};
        // GO already came inside A's answer, so the await passes at once and B keeps its 101 slot.
        QTest::newRow("periodic, an await that comes at once")
            << QByteArray("A\n=> await GO\nB\n") << 100 << QStringList{"A -> 10 a GO", "B -> 10 b"}
            << "A@0 B@101"
            << "PASS PASS PASS" << QStringList{};
    }
    // Same layout as playback_data, without problem texts; the wire log also shows when each
    // action began.
    void lineActions_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("period");  // -1: after each answer
        QTest::addColumn<QStringList>("device");
        QTest::addColumn<QString>("wire");  // commands and actions, and when each began
        QTest::addColumn<QString>("statuses");
        // Timeline: AT is answered at 10. "dtr on" takes no time, so the rts pulse also starts at
        // 10 and ends at 110. The break, with no duration, then takes 250 ms, so ATI goes out at
        // 360.
        QTest::newRow("between commands, each after the step before")
            << QByteArray("AT\n=> dtr on\n=> pulse rts 100\n=> break\nATI\n") << -1
            << QStringList{"AT -> 10 OK", "ATI -> 5 V"} << "AT@0 dtr on@10 pulse rts 100@10 break@110 ATI@360"
            << "PASS PASS PASS PASS PASS";
        // A DTR pulse at 0 is followed by the banner at 180, which passes the await, and AT goes
        // out at 180.
        QTest::newRow("a reset, then the banner, then a command")
            << QByteArray("=> pulse dtr 100\n=> await ready\nAT\n=> contains OK\n") << -1
            << QStringList{"@180 boot$0D$0Aready$0D$0A", "AT -> 10 OK"} << "pulse dtr 100@0 AT@180"
            << "PASS PASS PASS";
        // "ready" arrived with AT's answer before the pulse, so the await ignores it and waits for
        // the copy at 400.
        QTest::newRow("after a pulse, a banner that came before it does not count")
            << QByteArray("AT\n=> pulse dtr 100\n=> await ready\nATI\n") << -1
            << QStringList{"AT -> 10 OK ready", "@400 ready", "ATI -> 5 V"} << "AT@0 pulse dtr 100@10 ATI@400"
            << "PASS PASS PASS PASS";
        // A break drops earlier bytes the same way. The await never sees "ready" and fails after
        // its 500 ms.
        QTest::newRow("after a break neither")
            << QByteArray("AT\n=> break 20\n=> await ready\n=> within 500\n") << -1
            << QStringList{"AT -> 10 OK ready"} << "AT@0 break 20@10"
            << "PASS PASS FAIL";
        // A plain wait keeps earlier bytes, so the await passes with the "ready" from AT's answer
        // at 110.
        QTest::newRow("after a wait it does")
            << QByteArray("AT\n=> wait 100\n=> await ready\nATI\n") << -1
            << QStringList{"AT -> 10 OK ready", "ATI -> 5 V"} << "AT@0 wait 100@10 ATI@110"
            << "PASS PASS PASS PASS";
        // "GO" arrives at 50 while the wait runs, so the await passes as soon as the wait ends at
        // 100.
        QTest::newRow("bytes during a wait count for the await after it")
            << QByteArray("=> wait 100\n=> await GO\nA\n") << -1 << QStringList{"@50 GO", "A -> 5 a"}
            << "wait 100@0 A@100"
            << "PASS PASS PASS";
        // The action runs between slots without using one, so B keeps 101.
        QTest::newRow("periodic: an action takes no period, the command keeps its slot")
            << QByteArray("A\n=> wait 50\nB\n") << 100 << QStringList{"A -> 10 a", "B -> 10 b"}
            << "A@0 wait 50@10 B@101"
            << "PASS PASS PASS";
        // A wait that ends at 310 holds B past its 101 slot.
        QTest::newRow("periodic: a wait past the slot holds the command")
            << QByteArray("A\n=> wait 300\nB\n") << 100 << QStringList{"A -> 10 a", "B -> 10 b"}
            << "A@0 wait 300@10 B@310"
            << "PASS PASS PASS";
        // A fails at 1001; the action and B follow in that same millisecond.
        QTest::newRow("after a failed step, as after an answer")
            << QByteArray("A\n=> contains OK\n=> rts off\nB\n") << -1
            << QStringList{"A -> 10 ERR", "B -> 5 b"} << "A@0 rts off@1001 B@1001"
            << "FAIL PASS PASS";
    }
    void lineActions() {
        QFETCH(QByteArray, file);
        QFETCH(int, period);
        QFETCH(QStringList, device);
        QFETCH(QString, wire);
        QFETCH(QString, statuses);
        // Every test builds a fresh bench, so no script, wire log or result carries over between
        // rows.
        ScriptedBench bench({planFrom(file)}, pacing(period));
        bench.script(device);
        bench.run();
        QVERIFY(bench.machine().finished());
        QCOMPARE(bench.wire(), wire);
        QCOMPARE(bench.statuses(), statuses);
    }

    // The time of an action's step is the action's own: from its start to its end.
    void actionTimes() {
        // Expected times: the pulse runs 0–100. "dtr on" starts and ends at 100. The break with no
        // duration runs 100–350. The await ends when GO arrives at 400.
        ScriptedBench bench({planFrom("=> pulse dtr 100\n=> dtr on\n=> break\n=> await GO\n")}, pacing(-1));
        bench.script({"@400 GO"});
        bench.run();
        const std::vector<StepResult>& r = bench.machine().results()[0];
        QCOMPARE((std::vector<Ms>{r[0].startedAt, r[0].endedAt, r[1].startedAt, r[1].endedAt, r[2].startedAt,
                                  r[2].endedAt, r[3].endedAt}),
                 (std::vector<Ms>{0, 100, 100, 100, 100, 350, 400}));
        // A zero-length action still counts as begun, even though its start and end are equal.
        QVERIFY(r[1].began);
    }

    // Stopped while an action is due or under way, as while a command is.
    void stoppedAtAnAction_data() {
        QTest::addColumn<int>("stopAt");
        QTest::addColumn<int>("why");
        QTest::addColumn<QString>("statuses");
        QTest::addColumn<QStringList>("problems");
        // At 50 the pulse is under way, started at 10 and due to end at 110. Its step is reported
        // as cut short, and B is skipped.
        QTest::newRow("SIGINT under a pulse") << 50 << int(StepMachine::Stop::Interrupted) << "PASS SKIP SKIP"
                                              << QStringList{"прерван: остановлено сигналом SIGINT",
                                                             "не выполнен: остановлено сигналом SIGINT"};
        // A lost port turns the step under way into an error, while later steps stay skipped.
        QTest::newRow("the port lost under a pulse")
            << 50 << int(StepMachine::Stop::PortLost) << "PASS ERROR SKIP"
            << QStringList{"порт потерян: gone", "не выполнен: порт потерян: gone"};
    }
    void stoppedAtAnAction() {
        QFETCH(int, stopAt);
        QFETCH(int, why);
        QFETCH(QString, statuses);
        QFETCH(QStringList, problems);
        ScriptedBench bench({planFrom("A\n=> pulse dtr 100\nB\n")}, pacing(-1));
        bench.script({"A -> 10 a"});
        bench.machine().start(0);
        bench.runUntil(0, stopAt);
        // At 50 no action is waiting to start; the pulse is already running, which is the case
        // being stopped.
        QVERIFY(!bench.machine().actionDue());
        bench.machine().stop(stopAt, StepMachine::Stop(why), "gone");
        QCOMPARE(bench.statuses(), statuses);
        QCOMPARE(bench.problems(), problems);
    }

    void playback() {
        QFETCH(QByteArray, file);
        QFETCH(int, period);
        QFETCH(QStringList, device);
        QFETCH(QString, wire);
        QFETCH(QString, statuses);
        QFETCH(QStringList, problems);
        // bench.run plays up to 100000 ms; finished() guards against a row that would otherwise
        // end only by hitting that limit.
        ScriptedBench bench({planFrom(file)}, pacing(period));
        bench.script(device);
        bench.run();
        QVERIFY(bench.machine().finished());
        QCOMPARE(bench.wire(), wire);
        QCOMPARE(bench.statuses(), statuses);
        QCOMPARE(bench.problems(), problems);
    }

    // The values a step's named groups captured go into the commands, texts and patterns of
    // the steps after it, as each of them begins.
    void values_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("device");
        QTest::addColumn<QString>("wire");
        QTest::addColumn<QString>("statuses");
        QTest::addColumn<QStringList>("problems");
        using L = QStringList;
        // The IMEI that the first answer captured is put into both the next command and its
        // expected text. The command's script is keyed by the filled-in text.
        QTest::newRow("into the next command and a text of its answer")
            << QByteArray(
                   "AT+GSN\n=> matches (?<imei>\\d{15})\nAT+CGSN=${imei}\n=> contains +CGSN: ${imei}\n")
            << L{"AT+GSN -> 10 490154203237518$0D$0AOK$0D$0A",
                 "AT+CGSN=490154203237518 -> 10 +CGSN: 490154203237518$0D$0A"}
            << "AT+GSN@0 AT+CGSN=490154203237518@10"
            << "PASS PASS" << L{};
        // The captured value is in the expected text, so a reply ending in a different digit fails
        // the step.
        QTest::newRow("a text with the value that does not come")
            << QByteArray("AT+GSN\n=> matches (?<imei>\\d{15})\nAT+CGSN\n=> contains ${imei}\n")
            << L{"AT+GSN -> 10 490154203237518$0D$0A", "AT+CGSN -> 10 490154203237519$0D$0A"}
            << "AT+GSN@0 AT+CGSN@10"
            << "PASS FAIL"
            << L{"ожидался ответ, содержащий \"490154203237518\", в пределах 1000 мс; пришло: "
                 "\"490154203237519$0D$0A\""};
        // Characters in the value count as plain text inside a pattern: "1.2+3" becomes 1\.2\+3,
        // so "1x2+3" does not match. A fails at 1011 (10 + 1000 + 1), and B goes out then.
        QTest::newRow("into a pattern, its metacharacters plain")
            << QByteArray(
                   "AT+VER\n=> matches v(?<v>[0-9.+]+)\nA\n=> matches (?m)^ok ${v}$\nB\n=> matches "
                   "(?m)^ok ${v}$\n")
            << L{"AT+VER -> 10 v1.2+3$0D$0A", "A -> 10 ok 1x2+3$0D$0A", "B -> 10 ok 1.2+3$0D$0A"}
            << "AT+VER@0 A@10 B@1011"
            << "PASS FAIL PASS"
            << L{"ожидался ответ, совпадающий с /(?m)^ok 1\\.2\\+3$/, в пределах 1000 мс; пришло: \"ok "
                 "1x2+3$0D$0A\""};
        // B's capture replaces A's, so the command becomes "Ctwo".
        QTest::newRow("a later capture of the name replaces the value")
            << QByteArray("A\n=> matches id=(?<id>\\w+)\nB\n=> matches id=(?<id>\\w+)\nC${id}\n")
            << L{"A -> 10 id=one$0D$0A", "B -> 10 id=two$0D$0A", "Ctwo -> 10 ok"} << "A@0 B@10 Ctwo@20"
            << "PASS PASS PASS" << L{};
        // B matched v=2 but failed on "END", so its capture is dropped and C gets A's 1. C goes
        // out at 1011, after B's time-out.
        QTest::newRow("a step that failed keeps no value")
            << QByteArray("A\n=> matches v=(?<v>\\d)\nB\n=> matches v=(?<v>\\d)\n=> contains END\nC${v}\n")
            << L{"A -> 10 v=1$0D$0A", "B -> 10 v=2$0D$0A", "C1 -> 10 ok"} << "A@0 B@10 C1@1011"
            << "PASS FAIL PASS"
            << L{"ожидался ответ, содержащий \"END\", в пределах 1000 мс; пришло: \"v=2$0D$0A\""};
        // The unmatched "err" group becomes empty, which gives "B[|OK]".
        QTest::newRow("a group that took no part in the match is empty")
            << QByteArray("A\n=> matches (?<ok>OK)|(?<err>ERROR \\d+)\nB[${err}|${ok}]\n")
            << L{"A -> 10 OK$0D$0A", "B[|OK] -> 10 x"} << "A@0 B[|OK]@10"
            << "PASS PASS" << L{};
        // Values reach an await and a never: the await waits for "ready 7", and B fails because
        // "E42" came.
        QTest::newRow("into an await and a never")
            << QByteArray(
                   "A\n=> matches id=(?<id>\\d+) bad=(?<bad>\\w+)\n=> await ready ${id}\n"
                   "B\n=> never ${bad}\n")
            << L{"A -> 10 id=7 bad=E42$0D$0A", "@50 ready 7", "B -> 10 E42"} << "A@0 B@50"
            << "PASS PASS FAIL" << L{"ожидался ответ без \"E42\"; пришло: \"E42\", пришло \"E42\""};
        // The captured bytes go into later texts unchanged, both in the command file and in the
        // problem text.
        QTest::newRow("a Windows-1251 value keeps its bytes")
            << QByteArray("A\n=> matches name=(?<n>\\w+)\nB\n=> contains <${n}>\nC\n=> contains ${n}\n")
            << L{"A -> 10 name=$CF$F0$E8$0D$0A", "B -> 10 <$CF$F0$E8>$0D$0A", "C -> 10 ???$0D$0A"}
            << "A@0 B@10 C@20"
            << "PASS PASS FAIL"
            << L{"ожидался ответ, содержащий \"При\", в пределах 1000 мс; пришло: \"???$0D$0A\""};
        // An empty capture turns "${v}+" into "+", which is not a regular expression. B fails
        // without being sent or retried, which is why only A and C appear on the wire.
        QTest::newRow("a pattern that a value leaves no pattern fails its step, unsent and untried again")
            << QByteArray("A\n=> matches (?<v>\\w*)\nB\n=> matches ${v}+\n=> retry 2\nC\n")
            << L{"A -> 10 $0D$0A", "C -> 10 ok"} << "A@0 C@10"
            << "PASS FAIL PASS"
            << L{"ожидался шаблон, который со значениями остаётся регулярным выражением; пришло: \"$0D$0A\", "
                 "шаблон /${v}+/ со значениями: /+/ — не регулярное выражение: quantifier does not follow a "
                 "repeatable item (символ 1)"};
        // "$${", a "$24" escape and "\\${" each keep a literal "${", so no value is looked up. The
        // command goes out as "echo ${HOME}".
        QTest::newRow("a ${ that names no value, in each kind of text")
            << QByteArray("echo $${HOME}\n=> contains $24{x}\n=> matches cost \\${n}\n")
            << L{"echo ${HOME} -> 10 $24{x} cost $24{n}$0D$0A"} << "echo ${HOME}@0"
            << "PASS" << L{};
    }
    void values() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, device);
        QFETCH(QString, wire);
        QFETCH(QString, statuses);
        QFETCH(QStringList, problems);
        ScriptedBench bench({planFrom(file)}, pacing(-1));
        bench.script(device);
        bench.run();
        QVERIFY(bench.machine().finished());
        QCOMPARE(bench.wire(), wire);
        QCOMPARE(bench.statuses(), statuses);
        QCOMPARE(bench.problems(), problems);
    }

    // What must not come fails the step under way when it comes; a failed step is played
    // again as often as it may; the first failure may end the run; colour codes may be
    // taken out of the answers before they are looked at.
    void checks_data() {
        QTest::addColumn<QByteArray>("file");
        // Options go into Pacing in checks(): each "fail-on=TEXT" adds a text, and the other two
        // switch on flags.
        QTest::addColumn<QStringList>("options");  // "fail-on=TEXT", "stop-on-failure", "strip-ansi"
        QTest::addColumn<QStringList>("device");
        QTest::addColumn<QString>("wire");
        QTest::addColumn<QString>("statuses");
        QTest::addColumn<QStringList>("problems");
        using L = QStringList;
        // "ERROR" is completed by the packet at 20. The step fails then, not at its time-out, and
        // ATI goes out at 20.
        QTest::newRow("never: the step fails when the text has come, not at its time limit")
            << QByteArray("AT\n=> contains OK\n=> never ERROR\nATI\n") << L{}
            << L{"AT -> 10 ERR; 20 OR$0D$0A; 500 OK", "ATI -> 5 X"} << "AT@0 ATI@20"
            << "FAIL PASS" << L{"ожидался ответ без \"ERROR\"; пришло: \"ERROR$0D$0A\", пришло \"ERROR\""};
        // "pani" never becomes "panic", so the never check leaves the step to pass on "OK".
        QTest::newRow("never: a text that does not come leaves the step alone")
            << QByteArray("AT\n=> contains OK\n=> never panic\n") << L{} << L{"AT -> 10 pani OK$0D$0A"}
            << "AT@0"
            << "PASS" << L{};
        QTest::newRow("never-matches")
            << QByteArray("AT\n=> never-matches Guru .* Error\n") << L{}
            << L{"AT -> 10+ Guru Meditation ; 15 Error: Core 0 panic'ed"} << "AT@0"
            << "FAIL"
            << L{"ожидался ответ без /Guru .* Error/; пришло: \"Guru Meditation Error: Core 0 panic'ed\", "
                 "пришло /Guru .* Error/"};
        // BOOT's answer contains "panic" before the await starts, and that is not counted. The
        // "panic" assembled from the packets at 40 and 41 fails the await at 41.
        QTest::newRow("never with an await, from its start only")
            << QByteArray("BOOT\n=> contains panic\n=> await ready\n=> never panic\nAT\n") << L{}
            << L{"BOOT -> 1 no panic here", "@40 boot pa", "@41 nic!", "AT -> 1 OK"} << "BOOT@0 AT@41"
            << "PASS FAIL PASS"
            << L{"ожидался ответ без \"panic\"; пришло: \"no panic hereboot panic!\", пришло \"panic\""};
        // "pa" came under AT and "nic" under ATI. The joined text is caught and fails the step
        // under way, ATI.
        QTest::newRow("fail-on: a text that straddles two steps fails the one under way")
            << QByteArray("AT\nATI\n") << L{"fail-on=panic"} << L{"AT -> 10 pa; 11 nic", "ATI -> 500 X"}
            << "AT@0 ATI@10"
            << "PASS FAIL" << L{"ожидался ответ без \"panic\"; пришло: \"nic\", пришло \"panic\""};
        QTest::newRow("fail-on: several texts")
            << QByteArray("AT\n=> contains OK\nATI\n") << L{"fail-on=panic", "fail-on=Guru Meditation"}
            << L{"AT -> 10 OK", "ATI -> 10 Guru Meditation Error"} << "AT@0 ATI@10"
            << "PASS FAIL"
            << L{"ожидался ответ без \"Guru Meditation\"; пришло: \"Guru Meditation Error\", пришло \"Guru "
                 "Meditation\""};
        // "panic" arrives during the wait, and the wait step fails only when it ends at 100.
        QTest::newRow("fail-on: during an action, the action fails at its end")
            << QByteArray("=> wait 100\nAT\n") << L{"fail-on=panic"} << L{"@50 Kernel panic", "AT -> 1 OK"}
            << "wait 100@0 AT@100"
            << "FAIL PASS"
            << L{"ожидался конец действия без \"panic\"; пришло: \"Kernel panic\", пришло \"panic\""};
        // The skip text names the failed step by file and line; "f.txt" is planFrom's default
        // name.
        const QString skipped = "не выполнен: остановлено после непройденного шага f.txt:1";
        QTest::newRow("stop-on-failure: the rest is skipped")
            << QByteArray("AT\n=> contains OK\nATI\n=> await x\n") << L{"stop-on-failure"}
            << L{"AT -> 10 ERROR"} << "AT@0"
            << "FAIL SKIP SKIP"
            << L{"ожидался ответ, содержащий \"OK\", в пределах 1000 мс; пришло: \"ERROR\"", skipped,
                 skipped};
        QTest::newRow("stop-on-failure: passing steps go on")
            << QByteArray("AT\nATI\n") << L{"stop-on-failure"} << L{"AT -> 10 OK", "ATI -> 10 OK"}
            << "AT@0 ATI@10"
            << "PASS PASS" << L{};
        // The first try times out at 1001, and AT is sent again. The reply queued by the first
        // send lands at 1500 and passes the second try, so ATI goes out at 1500.
        QTest::newRow("retry: the late answer comes to the second try")
            << QByteArray("AT\n=> contains OK\n=> retry 2\nATI\n") << L{} << L{"AT -> 1500 OK", "ATI -> 1 X"}
            << "AT@0 AT@1001 ATI@1500"
            << "PASS PASS" << L{};
        // "retry 1" allows two tries in all, so the message counts 2 attempts.
        QTest::newRow("retry: every try failed")
            << QByteArray("AT\n=> contains OK\n=> retry 1\n") << L{} << L{} << "AT@0 AT@1001"
            << "FAIL"
            << L{"ожидался ответ, содержащий \"OK\", в пределах 1000 мс; пришло: ничего, не прошла ни одна "
                 "из 2 "
                 "попыток"};
        // "busy" at 10 fails the first try at once, so the second send is at 10; its "ok" reply
        // then passes.
        QTest::newRow("retry: never fails a try, the next one passes")
            << QByteArray("AT\n=> never busy\n=> retry 1\n") << L{} << L{"@10 busy", "AT -> 50 ok"}
            << "AT@0 AT@10"
            << "PASS" << L{};
        // The first await times out at its 100 ms limit. The retried await starts afresh and
        // catches "ready" at 150.
        QTest::newRow("retry: an await waits anew")
            << QByteArray("=> await ready\n=> within 100\n=> retry 1\nAT\n") << L{}
            << L{"@150 ready", "AT -> 1 OK"} << "AT@150"
            << "PASS PASS" << L{};
        // The stop applies only after the last try has failed, at 1001; B is then skipped.
        QTest::newRow("retry with stop-on-failure: the run stops after the last try")
            << QByteArray("AT\n=> contains OK\n=> retry 1\nB\n") << L{"stop-on-failure"} << L{}
            << "AT@0 AT@1001"
            << "FAIL SKIP"
            << L{"ожидался ответ, содержащий \"OK\", в пределах 1000 мс; пришло: ничего, не прошла ни одна "
                 "из 2 "
                 "попыток",
                 skipped};
        // The colour codes are cut across four packets and are still removed before "I (12) boot:
        // ready" is looked for.
        QTest::newRow("strip-ansi: an ESP-IDF log line, its codes cut between packets")
            << QByteArray("AT\n=> contains I (12) boot: ready\n") << L{"strip-ansi"}
            << L{"AT -> 10 $1B[0;3; 11 2mI (1; 12 2) boot: $1B; 13 [0mready$0D$0A"} << "AT@0"
            << "PASS" << L{};
        QTest::newRow("without strip-ansi the codes stand between the words")
            << QByteArray("AT\n=> contains I (12) boot: ready\n") << L{}
            << L{"AT -> 10 $1B[0;32mI (12) boot: $1B[0mready$0D$0A"} << "AT@0"
            << "FAIL"
            << L{"ожидался ответ, содержащий \"I (12) boot: ready\", в пределах 1000 мс; пришло: "
                 "\"$1B[0;32mI (12) boot: $1B[0mready$0D$0A\""};
        // Both colour codes and a title sequence ending in a bell are removed, while the line
        // starts needed by (?m)^ stay in place.
        QTest::newRow("strip-ansi: a Zephyr shell's colours and a title, line starts kept")
            << QByteArray("AT\n=> matches (?m)^OK$\n=> matches (?m)^uart:~\\$ $\n") << L{"strip-ansi"}
            << L{"AT -> 10 $1B[1;31mOK$1B[0m$0D$0A$1B]0;ti; 11 tle$07$1B[1;32muart:~$24 $1B[m"} << "AT@0"
            << "PASS" << L{};
        // With the code between "pa" and "nic" removed, the problem text shows the answer without
        // it.
        QTest::newRow("strip-ansi: what is looked for and what failed are shown without the codes")
            << QByteArray("AT\n=> never panic\n") << L{"strip-ansi"} << L{"AT -> 10+ pa$1B[0m; 11 nic"}
            << "AT@0"
            << "FAIL" << L{"ожидался ответ без \"panic\"; пришло: \"panic\", пришло \"panic\""};
    }
    // Builds the Pacing from the options column: "fail-on=" is 8 characters, so mid(8) is the
    // text. The two flags are set by exact match only.
    void checks() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, options);
        QFETCH(QStringList, device);
        QFETCH(QString, wire);
        QFETCH(QString, statuses);
        QFETCH(QStringList, problems);
        StepMachine::Pacing p = pacing(-1);
        for (const QString& option : options) {
            if (option.startsWith("fail-on=")) p.failOn.push_back(option.mid(8).toStdString());
            p.stopOnFailure |= option == "stop-on-failure";
            p.stripAnsi |= option == "strip-ansi";
        }
        ScriptedBench bench({planFrom(file)}, p);
        bench.script(device);
        bench.run();
        QVERIFY(bench.machine().finished());
        QCOMPARE(bench.wire(), wire);
        QCOMPARE(bench.statuses(), statuses);
        QCOMPARE(bench.problems(), problems);
    }

    // The bytes of a packet may come in reads cut anywhere, one byte at a time too: each
    // way gives the verdicts, the commands on the wire and the times of one read.
    void readsCutAnywhere_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("device");
        QTest::addColumn<QString>("statuses");  // of one read
        QTest::newRow("texts over CR LF, an await in the same packet")
            << QByteArray("AT\n=> contains OK\n=> await READY\nB\n=> contains y\n")
            << QStringList{"AT -> 10 OK$0D$0Aboot$0D$0AREADY$0D$0A", "B -> 3 y"} << "PASS PASS PASS";
        QTest::newRow("patterns with groups and repeats")
            << QByteArray("AT+CSQ\n=> matches \\+CSQ: (\\d+),(\\d+)\n=> contains OK\nB\n")
            << QStringList{"AT+CSQ -> 10 +CSQ: 17,99$0D$0AOK$0D$0A", "B -> 3 y"} << "PASS PASS";
        QTest::newRow("a pattern with a look-behind, anchored at line ends")
            << QByteArray("ATI\n=> matches (?m)(?<=^V)\\d+\\.\\d+$\nB\n")
            << QStringList{"ATI -> 10 Sarvik V1.08$0D$0AV1.08$0D$0AOK$0D$0A", "B -> 3 y"} << "PASS PASS";
        QTest::newRow("a pattern that only matches at the end of the answer")
            << QByteArray("A\n=> matches \\d+$\nB\n") << QStringList{"A -> 10 value 12", "B -> 3 y"}
            << "PASS PASS";
        QTest::newRow("a wrong answer, in two packets")
            << QByteArray("A\n=> contains OK\n=> matches ^E\\d\nB\n")
            << QStringList{"A -> 10 ERR 5$0D$0A; 20 OK", "B -> 3 y"} << "FAIL PASS";
        QTest::newRow("CR alone ends lines")
            << QByteArray("A\n=> contains OK\nB\n=> contains >\n")
            << QStringList{"A -> 10 xOK$0D> ", "B -> 3 ERR$0D"} << "PASS FAIL";
        QTest::newRow("bytes past a found answer and a second step's in the same packet")
            << QByteArray("A\n=> contains 1\n=> await 2\n=> await 3\n")
            << QStringList{"A -> 10 x1$0D$0Ay2$0D$0Az3"} << "PASS PASS PASS";
    }
    // Plays each row once with whole packets, then with reads cut at every point from 0 to 48. The
    // wire log, statuses, problems and every step's start and end times must match the
    // whole-packet run exactly.
    void readsCutAnywhere() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, device);
        QFETCH(QString, statuses);
        // Builds a new bench for each pass, so the scripts and the clock start from scratch.
        const auto play = [&](std::optional<std::size_t> cutAt) {
            ScriptedBench bench({planFrom(file)}, pacing(-1));
            bench.script(device);
            if (cutAt) bench.readsCutAt(*cutAt);
            bench.run();
            std::vector<Ms> times;
            for (const StepResult& r : bench.machine().results()[0])
                times.insert(times.end(), {r.startedAt, r.endedAt});
            return std::make_tuple(bench.wire(), bench.statuses(), bench.problems(), times);
        };
        const auto whole = play(std::nullopt);
        // Only the whole-packet run is checked against the expected statuses; the cut runs are
        // checked against it.
        QCOMPARE(std::get<1>(whole), statuses);
        for (std::size_t at = 0; at <= 48; ++at) {
            const auto cut = play(at);
            QVERIFY2(cut == whole,
                     qPrintable(QString("cut at %1: %2 %3").arg(at).arg(std::get<0>(cut), std::get<1>(cut))));
        }
    }

    // The times a report gives: from the command going out, or the wait beginning, to the
    // end of the step.
    void stepTimes() {
        // Expected times: the await runs 0–40. A runs from its send at 40 to its answer at 65. B
        // is sent at 65, gets no answer, and fails at 1066 (65 + 1000 + 1).
        ScriptedBench bench({planFrom("=> await GO\nA\nB\n")}, pacing(-1));
        bench.script({"@40 GO", "A -> 25 a"});
        bench.run();
        const std::vector<StepResult>& r = bench.machine().results()[0];
        QCOMPARE((std::vector<Ms>{r[0].startedAt, r[0].endedAt, r[1].startedAt, r[1].endedAt, r[2].startedAt,
                                  r[2].endedAt}),
                 (std::vector<Ms>{0, 40, 40, 65, 65, 1066}));
    }

    // Files are played one after the other, each with its own results; every step's end
    // is told once, in order.
    void severalFiles() {
        // Two files run as one sequence: C goes out at 20, right after B's answer in the first
        // file. Results stay split per file.
        ScriptedBench bench({planFrom("A\n=> contains a\nB\n", "one.txt"), planFrom("C\n", "two.txt")},
                            pacing(-1));
        bench.script({"A -> 10 a", "B -> 10 x", "C -> 10 c"});
        bench.run();
        // B's reply "x" passes, because B has no expectation.
        QCOMPARE(bench.wire(), QString("A@0 B@10 C@20"));
        QCOMPARE(bench.machine().results().size(), std::size_t(2));
        QCOMPARE(bench.statuses(), QString("PASS PASS PASS"));
        // Step ends are reported once each, in playing order, as (file index, step index within
        // its file).
        QCOMPARE(bench.ended(), (std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {0, 1}, {1, 0}}));
    }

    // A signal or a lost port ends the run in order: the step under way and the rest are
    // reported, none is left out.
    void stopped_data() {
        // A stopAt of -1 stops the machine before start() is ever called.
        QTest::addColumn<int>("stopAt");  // -1: before the start
        QTest::addColumn<int>("why");
        QTest::addColumn<QString>("statuses");
        QTest::addColumn<QStringList>("problems");
        QTest::newRow("SIGINT while a step waits")
            << 500 << int(StepMachine::Stop::Interrupted) << "PASS SKIP SKIP SKIP"
            << QStringList{"прерван: остановлено сигналом SIGINT", "не выполнен: остановлено сигналом SIGINT",
                           "не выполнен: остановлено сигналом SIGINT"};
        // Stopped before the start, every step of both files is skipped, four in all.
        QTest::newRow("SIGTERM before the start")
            << -1 << int(StepMachine::Stop::Terminated) << "SKIP SKIP SKIP SKIP"
            << QStringList(4, "не выполнен: остановлено сигналом SIGTERM");
        QTest::newRow("SIGHUP while a step waits")
            << 500 << int(StepMachine::Stop::HungUp) << "PASS SKIP SKIP SKIP"
            << QStringList{"прерван: остановлено сигналом SIGHUP", "не выполнен: остановлено сигналом SIGHUP",
                           "не выполнен: остановлено сигналом SIGHUP"};
        QTest::newRow("the port lost while a step waits")
            << 500 << int(StepMachine::Stop::PortLost) << "PASS ERROR SKIP SKIP"
            << QStringList{"порт потерян: ttyUSB0 went away", "не выполнен: порт потерян: ttyUSB0 went away",
                           "не выполнен: порт потерян: ttyUSB0 went away"};
        // NotStarted marks every step as an error, and the problem text carries only the given
        // reason.
        QTest::newRow("the run could not start")
            << -1 << int(StepMachine::Stop::NotStarted) << "ERROR ERROR ERROR ERROR"
            << QStringList(4, "не выполнен: ttyUSB0 went away");
    }
    void stopped() {
        QFETCH(int, stopAt);
        QFETCH(int, why);
        QFETCH(QString, statuses);
        QFETCH(QStringList, problems);
        // Three steps in one file and one in another. Only A answers, so at 500 B is the step
        // under way.
        ScriptedBench bench({planFrom("A\nB\nC\n", "one.txt"), planFrom("D\n", "two.txt")}, pacing(-1));
        bench.script({"A -> 10 a"});
        if (stopAt >= 0) {
            bench.machine().start(0);
            bench.runUntil(0, stopAt);
        }
        bench.machine().stop(stopAt, StepMachine::Stop(why), "ttyUSB0 went away");
        QVERIFY(bench.machine().finished());
        // stoppedBy keeps the reason the stop was given.
        QCOMPARE(int(*bench.machine().stoppedBy()), why);
        QCOMPARE(bench.statuses(), statuses);
        QCOMPARE(bench.problems(), problems);
        // Every step's end is reported, including skipped ones: four for four steps.
        QCOMPARE(bench.ended().size(), std::size_t(4));
        QVERIFY(!bench.machine().commandDue());
    }

    // A signal between two periodic sends: the command waiting for its time did not run.
    void signalBeforeACommandIsDue() {
        // At 50 A has been answered, but B's slot is 101, so B is not due. The stop skips B rather
        // than cutting it short.
        ScriptedBench bench({planFrom("A\nB\n")}, pacing(100));
        bench.script({"A -> 10 a"});
        bench.machine().start(0);
        bench.runUntil(0, 50);
        QVERIFY(!bench.machine().commandDue());
        bench.machine().stop(50, StepMachine::Stop::Interrupted);
        QCOMPARE(bench.wire(), QString("A@0"));
        QCOMPARE(bench.statuses(), QString("PASS SKIP"));
        QCOMPARE(bench.problems(), QStringList{"не выполнен: остановлено сигналом SIGINT"});
    }

    // A stop after the end changes nothing.
    void stopAfterTheEnd() {
        // A stop after the run has finished leaves the results as they were and records no reason.
        ScriptedBench bench({planFrom("A\n")}, pacing(-1));
        bench.script({"A -> 10 a"});
        bench.run();
        bench.machine().stop(20, StepMachine::Stop::Interrupted);
        QCOMPARE(bench.statuses(), QString("PASS"));
        QVERIFY(!bench.machine().stoppedBy());
    }

    // When the caller must come back at the latest, so that it can sleep until then.
    void wakeAt() {
        // wakeAt is empty before start. At start it is 0, because a command is due at once. After
        // a send at 3, it becomes 1004: 3 + 1000 + 1, the first millisecond past the answer
        // time-out.
        ScriptedBench afterAnswer({planFrom("A\nB\n")}, pacing(-1));
        StepMachine& m = afterAnswer.machine();
        QVERIFY(!m.wakeAt());
        m.start(0);
        QCOMPARE(m.wakeAt(), std::optional<Ms>(0));  // a command is due now
        m.commandSent(3);
        QCOMPARE(m.wakeAt(), std::optional<Ms>(1004));

        ScriptedBench periodic({planFrom("A\n\nB\n")}, pacing(100));
        StepMachine& p = periodic.machine();
        p.start(0);
        p.commandSent(0);
        // The call gives only the time and bytes, relying on the default moreWaiting and shown
        // arguments.
        p.packetArrived(10, "a");
        QVERIFY(!p.commandDue());
        // A was sent at 0 and answered at 10, so the next wake is the slot at 101.
        QCOMPARE(p.wakeAt(), std::optional<Ms>(101));
        p.timeIs(101);
        QVERIFY(!p.commandDue());  // the empty line's period
        // The empty line uses the 101 slot, so the next command is due at 202.
        QCOMPARE(p.wakeAt(), std::optional<Ms>(202));
        p.timeIs(202);
        QVERIFY(p.commandDue());
        p.stop(203, StepMachine::Stop::Interrupted);
        // After a stop, nothing is left to wake for.
        QVERIFY(!p.wakeAt());
    }

    // A device that floods: at most the last 64 KiB are kept, and a text is still found
    // when it comes at the end, split over two packets.
    void flood_data() {
        QTest::addColumn<bool>("endsWithText");
        QTest::newRow("the text at the end") << true;
        QTest::newRow("no text") << false;
    }
    // 100 packets of 1501 bytes arrive, 150100 bytes in all, far past the 64 KiB kept. Then "O" or
    // "o" comes at 101 and "K!" at 102. "within 5000" keeps the step open past the 1000 ms
    // time-out. Only the uppercase run forms "OK" across the last two packets.
    void flood() {
        QFETCH(bool, endsWithText);
        ScriptedBench bench({planFrom("A\n=> contains OK\n=> within 5000\n")}, pacing(-1));
        for (int k = 1; k <= 100; ++k) bench.replyTo("A", k, std::string(1501, 'x'));
        bench.replyTo("A", 101, endsWithText ? "O" : "o");
        bench.replyTo("A", 102, "K!");
        bench.run();
        QCOMPARE(bench.statuses(), QString(endsWithText ? "PASS" : "FAIL"));
        if (!endsWithText) {
            const StepResult& r = bench.machine().results()[0][0];
            // Without the text, the kept answer is exactly the limit, and it ends with the newest
            // bytes: the tail of the flood, then "oK!".
            QCOMPARE(r.received.size(), runner::AnswerWatch::kKeptBytes);
            QVERIFY(r.received.ends_with(std::string(100, 'x') + "oK!"));
        }
    }
};

SARVIK_TEST_MAIN(StepMachineTest)
#include "step_machine_test.moc"
