/*
 * Drives the plan builder and loader of the runner with command files, either from memory through
 * planOf or from disk through loadPlan, and compares the result as short strings. The helpers in
 * the anonymous namespace turn each Step into one line and each value use into another, so a data
 * row can state a whole plan as a QStringList. Each test pair follows the QtTest pattern: a _data
 * slot adds columns and rows, and the slot of the same name fetches them and checks either the
 * steps or the exact error text. The disk tests write into a QTemporaryDir, so the paths in
 * expected errors are built from that folder at run time.
 */
#include "runner/run_plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>

#include "commands/command_file_lines.h"
#include "platform/record_file.h"
#include "runner/plan_file.h"
#include "runner/shown_bytes.h"
#include "support/bytes_read.h"
#include "support/command_file_text.h"
#include "support/test_main.h"

using runner::Plan;
using runner::Step;

namespace {

// A step on one line: "C3 AT contains "OK" matches /^O/ within 50 pauses 1",
// "A1 "READY" within 5000" or "L2 pulse dtr 100".
QString described(const Step& step) {
    // Line actions leave through this branch before texts, patterns, within and pauses are added,
    // so a file step's within never shows here; fileStepsFindTheirFileBesideThePlan checks
    // withinMs directly for that reason.
    if (step.kind == Step::Kind::Line)
        return "L" + QString::number(step.line) + " " +
               QString::fromStdString(runner::lineActionText(step.action));
    // Any kind that is neither Line nor Command is written with A, the letter the data rows use
    // for await steps.
    QString s = (step.kind == Step::Kind::Command ? "C" : "A") + QString::number(step.line);
    // Only a command step prints a command; shownText writes bytes that cannot stand as typed in
    // $XX form, so a literal '$' in a command reads as $24, as the last row of steps_data shows.
    if (step.kind == Step::Kind::Command) s += " " + QString::fromStdString(runner::shownText(step.command));
    // Command texts get the contains word while an await's texts stand quoted alone, which gives
    // forms like C1 AT contains "OK" and A3 "ready".
    for (const std::string& text : step.texts)
        s += (step.kind == Step::Kind::Command ? " contains \"" : " \"") +
             QString::fromStdString(runner::shownText(text)) + "\"";
    // Pattern sources are printed raw, not through shownText, so a ${name} in a pattern shows
    // unchanged while commands and texts show it as $24{name}.
    for (const Step::Pattern& pattern : step.patterns)
        s += " matches /" + QString::fromStdString(pattern.source) + "/";
    // withinMs is optional; an absent value adds nothing, so a step without a within line carries
    // no within word.
    if (step.withinMs) s += " within " + QString::number(*step.withinMs);
    // pausesBefore counts the empty lines before the step; zero adds nothing, which is why a
    // command right after another has no pauses word.
    if (step.pausesBefore > 0) s += " pauses " + QString::number(step.pausesBefore);
    return s;
}

// Keeps plan order, so comparing with a row's list also checks the order and the number of steps.
QStringList described(const Plan& plan) {
    QStringList out;
    for (const Step& step : plan.steps) out << described(step);
    return out;
}

// What of a step names values, one line each: "L3 command 0: AT+CGSN=<imei>", a name in
// angle brackets after the bytes before it.
QStringList usesOf(const Plan& plan) {
    // The array is indexed by the integer value of use.where, so its order has to follow the
    // enumerators of that kind.
    static const char* const kWhere[] = {"command", "text", "never", "pattern", "never-pattern"};
    QStringList out;
    for (const Step& step : plan.steps) {
        for (const Step::ValueUse& use : step.uses) {
            QString s = "L" + QString::number(use.line) + " " + kWhere[static_cast<int>(use.where)] + " " +
                        QString::number(use.index) + ": ";
            // Each piece is literal bytes followed by an optional name; a piece with an empty name
            // adds only its bytes, so AT+CGSN=${imei} prints as AT+CGSN= then <imei>.
            for (const runner::ValuePiece& piece : use.text)
                s += QString::fromStdString(runner::shownText(piece.bytes)) +
                     (piece.name.empty() ? QString() : "<" + QString::fromStdString(piece.name) + ">");
            out << s;
        }
    }
    return out;
}

// Builds a plan from memory the way loadPlan would from disk, without the file system; name only
// feeds the error prefixes and Plan::file, and relative file-step paths are resolved beside it.
runner::PlanResult planOf(const QByteArray& file, const std::string& name = "f.txt") {
    commands::CommandFileLines lines;
    // The line splitter is configured before feed; finish comes after the last feed so a final
    // line without a line end still counts, as the rows ending without a newline need.
    lines.separateExpectations();
    lines.limitLines(runner::kMaxPlanLines);
    lines.feed(file.toStdString());
    lines.finish();
    return runner::buildPlan(name, lines);
}

}  // namespace

// How a command file with expectation lines becomes the steps of a run, and which files
// are refused.
class RunPlanTest : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a file with its expected steps; the number after C, A or L is the file line
    // of the command, await or action, not the step's position in the plan.
    void steps_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("a plain command file")
            << QByteArray("AT\r\nATI\r\n") << QStringList{"C1 AT", "C2 ATI"};
        // All kinds of expectation after one command merge into that command's step, in the order
        // written.
        QTest::newRow("every kind after a command")
            << QByteArray("AT\r\n=> contains OK\r\n=> matches ^O\r\n=> within 50\r\n")
            << QStringList{"C1 AT contains \"OK\" matches /^O/ within 50"};
        // Texts keep their order, and the $0D$0A in a text are bytes that shownText writes back in
        // the same form.
        QTest::newRow("two texts, in order")
            << QByteArray("AT+GMR\n=> contains AT version\n=> contains OK$0D$0A\n")
            << QStringList{"C1 AT+GMR contains \"AT version\" contains \"OK$0D$0A\""};
        QTest::newRow("an await before the first command, with its own time")
            << QByteArray("=> await ready\r\n=> within 5000\r\nAT\r\n")
            << QStringList{"A1 \"ready\" within 5000", "C3 AT"};
        QTest::newRow("an await between commands")
            << QByteArray("AT+RST\n=> contains OK\n=> await ready\nAT\n")
            << QStringList{"C1 AT+RST contains \"OK\"", "A3 \"ready\"", "C4 AT"};
        QTest::newRow("an await at the end")
            << QByteArray("AT\n=> await bye") << QStringList{"C1 AT", "A2 \"bye\""};
        QTest::newRow("two awaits in a row")
            << QByteArray("=> await A\n=> await B\nAT\n") << QStringList{"A1 \"A\"", "A2 \"B\"", "C3 AT"};
        QTest::newRow("empty lines hold the next command")
            << QByteArray("AT\n\n\nATI\n") << QStringList{"C1 AT", "C4 ATI pauses 2"};
        // The await takes no pause; the empty line before it and the one after it both land on the
        // next command, giving pauses 2.
        QTest::newRow("empty lines on both sides of an await")
            << QByteArray("AT\n\n=> await X\n\nATI\n") << QStringList{"C1 AT", "A3 \"X\"", "C5 ATI pauses 2"};
        QTest::newRow("empty lines at the start") << QByteArray("\nAT\n") << QStringList{"C2 AT pauses 1"};
        // Trailing empty lines produce no step, as no command follows for them to hold.
        QTest::newRow("empty lines at the end") << QByteArray("AT\n\n\n") << QStringList{"C1 AT"};
        // Actions may come before the first command, and a within after an await binds to that
        // await.
        QTest::newRow("a reset, then the banner, then a command")
            << QByteArray(
                   "=> dtr off\r\n=> pulse dtr 100\r\n=> await ready\r\n=> within 3000\r\nAT\r\n=> contains "
                   "OK\r\n")
            << QStringList{"L1 dtr off", "L2 pulse dtr 100", "A3 \"ready\" within 3000",
                           "C5 AT contains \"OK\""};
        QTest::newRow("every action, between commands")
            << QByteArray(
                   "AT\n=> contains OK\n=> dtr on\n=> rts off\n=> pulse rts 20\n=> break\n=> break 400\n=> "
                   "wait 500\nATI\n")
            << QStringList{"C1 AT contains \"OK\"", "L3 dtr on", "L4 rts off",
                           "L5 pulse rts 20",       "L6 break",  "L7 break 400",
                           "L8 wait 500",           "C9 ATI"};
        // Extra blanks around and between words collapse to one, and a leading zero in a time is
        // dropped, so wait 0100 reads back as wait 100.
        QTest::newRow("blanks between the words, as within takes them")
            << QByteArray("=>  pulse   dtr  100  \n=> rts on \n=> wait 0100\nAT\n")
            << QStringList{"L1 pulse dtr 100", "L2 rts on", "L3 wait 100", "C4 AT"};
        QTest::newRow("an action may stand after an empty line")
            << QByteArray("AT\n\n=> wait 50\n\nATI\n")
            << QStringList{"C1 AT", "L3 wait 50", "C5 ATI pauses 2"};
        // A plan needs no command at all: actions alone are enough to load.
        QTest::newRow("a file of actions alone resets a board")
            << QByteArray("=> dtr on\n=> wait 100\n=> dtr off\n")
            << QStringList{"L1 dtr on", "L2 wait 100", "L3 dtr off"};
        QTest::newRow("files sent, each a step of its own")
            << QByteArray(
                   "=> send-file boot.bin\n=> xmodem  fw one.bin  \n=> within 30000\n=> xmodem-1k a.bin\n"
                   "=> ymodem b.bin\nAT\n")
            << QStringList{"L1 send-file boot.bin", "L2 xmodem fw one.bin", "L4 xmodem-1k a.bin",
                           "L5 ymodem b.bin", "C6 AT"};
        // The command keeps its leading and trailing blanks and its $0D as typed, while the text's
        // $24 is one '$' byte; both print as $24, and the kept trailing blank gives the two blanks
        // before contains.
        QTest::newRow("the command as the window sends it")
            << QByteArray(" A$0D \r\n=> contains $24\r\n") << QStringList{"C1  A$240D  contains \"$24\""};
    }
    // Every row must load; QVERIFY2 prints the plan error if not, and the plan keeps the name
    // passed to planOf.
    void steps() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, steps);
        const runner::PlanResult result = planOf(file);
        QVERIFY2(result.plan, result.error.c_str());
        QCOMPARE(result.plan->file, std::string("f.txt"));
        QCOMPARE(described(*result.plan), steps);
    }

    // Each row names a file that must not load and the exact error, prefixed with f.txt and, when
    // there is one, the file line of the fault.
    void refused_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("error");
        // Suffixes shared by several rows are appended to a prefix that holds the line, so each
        // row still checks where the fault is.
        const QString afterEmptyLine =
            ": ожидание после пустой строки, которая ничего не отправляет; чтобы дождаться текста, "
            "напишите \"await\"";
        const QString notAfterAwait =
            ": \"contains\" и \"matches\" относятся к команде, а не к await: поставьте их сразу после "
            "команды";
        const QString nothing = "f.txt: ни команды, ни текста, которого ждать";
        // Only await may come before the first command; anything else is refused on its own line.
        QTest::newRow("an expectation before the first command")
            << QByteArray("=> contains OK\nAT\n")
            << "f.txt:1: ожидание до первой команды; здесь может стоять только \"await\"";
        QTest::newRow("within before the first command")
            << QByteArray("\n=> within 5\nAT\n") << "f.txt:2" + afterEmptyLine;
        QTest::newRow("after an empty line")
            << QByteArray("AT\n\n=> contains OK\n") << "f.txt:3" + afterEmptyLine;
        // A second within on one step is refused even with another expectation standing between
        // the two.
        QTest::newRow("a second within") << QByteArray("AT\n=> within 5\n=> contains OK\n=> within 6\n")
                                         << "f.txt:4: второе \"within\" у того же шага";
        QTest::newRow("contains after an await")
            << QByteArray("AT\n=> await X\n=> contains Y\n") << "f.txt:3" + notAfterAwait;
        QTest::newRow("matches after an await")
            << QByteArray("=> await X\n=> matches Y\nAT\n") << "f.txt:2" + notAfterAwait;
        // An unknown word is quoted back, and the message lists every word the parser accepts.
        QTest::newRow("an expectation that does not parse")
            << QByteArray("AT\r\n=> contain OK\r\n")
            << "f.txt:2: неизвестное ожидание \"contain\": есть contains, matches, within, await, never, "
               "never-matches, retry, include, dtr, rts, pulse, break, wait, send-file, xmodem, xmodem-1k и ymodem";
        QTest::newRow("no blank after the prefix")
            << QByteArray("AT\n=>contains OK\n") << "f.txt:2: после \"=>\" нужен пробел";
        QTest::newRow("a line the window leaves out")
            << QByteArray("AT\n" + QByteArray(255, 'L') + "\n=> contains OK\n")
            << "f.txt:2: строка в 255 символов или длиннее, окно её пропускает";
        // Expectation lines share the 255 limit under a message of their own; 300 characters trip
        // it.
        QTest::newRow("an expectation line too long")
            << QByteArray("AT\n=> contains " + QByteArray(300, 'x') + "\n")
            << "f.txt:2: строка ожидания в 255 символов или длиннее";
        // Times run from 1 to 86400000 milliseconds; 0 and 86400001 are each refused below.
        const QString time = "время в миллисекундах, от 1 до 86400000";
        QTest::newRow("dtr without a state")
            << QByteArray("=> dtr\nAT\n") << "f.txt:1: после \"dtr\" нужно on или off";
        QTest::newRow("rts high") << QByteArray("AT\n=> rts high\n")
                                  << "f.txt:2: после \"rts\" нужно on или off";
        // on and off are matched exactly, so capitals and an extra word fail the same way.
        QTest::newRow("dtr in capitals")
            << QByteArray("AT\n=> dtr ON\n") << "f.txt:2: после \"dtr\" нужно on или off";
        QTest::newRow("dtr with a word too many")
            << QByteArray("AT\n=> dtr on off\n") << "f.txt:2: после \"dtr\" нужно on или off";
        const QString pulse = "после \"pulse\" нужны линия, dtr или rts, и " + time;
        QTest::newRow("a pulse without its time") << QByteArray("=> pulse dtr\nAT\n") << "f.txt:1: " + pulse;
        QTest::newRow("a pulse of a line there is none of")
            << QByteArray("=> pulse cts 100\nAT\n") << "f.txt:1: " + pulse;
        QTest::newRow("a pulse of no time") << QByteArray("=> pulse rts 0\nAT\n") << "f.txt:1: " + pulse;
        QTest::newRow("a pulse longer than a day")
            << QByteArray("=> pulse rts 86400001\nAT\n") << "f.txt:1: " + pulse;
        // A pulse takes the line first and the time second; the reverse order is refused.
        QTest::newRow("a pulse, time first") << QByteArray("=> pulse 100 dtr\nAT\n") << "f.txt:1: " + pulse;
        // A break may omit its time, but a time it is given must be whole milliseconds with no
        // unit.
        const QString breakTime = "после \"break\" нужно " + time +
                                  ", или ничего: тогда break длится столько, сколько в настройках (250 мс)";
        QTest::newRow("a break in seconds") << QByteArray("AT\n=> break 0.25\n") << "f.txt:2: " + breakTime;
        QTest::newRow("a break of no time") << QByteArray("AT\n=> break 0\n") << "f.txt:2: " + breakTime;
        QTest::newRow("a break with a unit")
            << QByteArray("AT\n=> break 250 ms\n") << "f.txt:2: " + breakTime;
        QTest::newRow("a wait without its time")
            << QByteArray("AT\n=> wait\n") << "f.txt:2: после \"wait\" нужно " + time;
        QTest::newRow("a negative wait")
            << QByteArray("AT\n=> wait -5\n") << "f.txt:2: после \"wait\" нужно " + time;
        // contains, matches and within cannot follow an action, and the message quotes the action
        // in the form described prints.
        const QString notAfterAction =
            ": \"contains\", \"matches\" и \"within\" относятся к команде или await, а не к ";
        QTest::newRow("within after a pulse") << QByteArray("AT\n=> pulse dtr 100\n=> within 500\n")
                                              << "f.txt:3" + notAfterAction + "\"pulse dtr 100\"";
        QTest::newRow("contains after a break")
            << QByteArray("AT\n=> break\n=> contains OK\n") << "f.txt:3" + notAfterAction + "\"break\"";
        QTest::newRow("matches after a wait")
            << QByteArray("=> wait 10\n=> matches O\nAT\n") << "f.txt:2" + notAfterAction + "\"wait 10\"";
        QTest::newRow("contains after a file sent") << QByteArray("AT\n=> send-file a.bin\n=> contains OK\n")
                                                    << "f.txt:3" + notAfterAction + "\"send-file a.bin\"";
        // A within does bind to a file step, so a second one there is refused as on a command.
        QTest::newRow("a file sent twice within") << QByteArray("=> ymodem a.bin\n=> within 5\n=> within 6\n")
                                                  << "f.txt:3: второе \"within\" у того же шага";
        // Trailing blanks alone do not count as a file name.
        QTest::newRow("xmodem without its file")
            << QByteArray("AT\n=> xmodem   \n") << "f.txt:2: после \"xmodem\" нужны пробел и имя файла";
        QTest::newRow("send-file without its file")
            << QByteArray("=> send-file\nAT\n") << "f.txt:1: после \"send-file\" нужны пробел и имя файла";
        QTest::newRow("an action with no blank after the prefix")
            << QByteArray("AT\n=>dtr on\n") << "f.txt:2: после \"=>\" нужен пробел";
        // A file with no command and no await, empty or of empty lines only, is refused with no
        // line in the prefix.
        QTest::newRow("an empty file") << QByteArray() << nothing;
        QTest::newRow("empty lines only") << QByteArray("\r\n\r\n") << nothing;
        // One line over the limit is refused, and the message carries no line.
        QTest::newRow("more than 100000 lines") << QByteArray::fromStdString(numberedLines(100001))
                                                << "f.txt: больше 100000 строк: файл, который так длинен, "
                                                   "похож на ошибку, и sarvik-run его не играет";
        QTest::newRow("the first of two faults")
            << QByteArray("AT\n=> within x\n=> contain OK\n")
            << "f.txt:2: после \"within\" нужно время в миллисекундах, от 1 до 86400000";
    }
    // The file a step sends is found beside the file of steps, as an included one is, and its
    // "within" bounds its time.
    void fileStepsFindTheirFileBesideThePlan_data() {
        // Rows give the plan's path, one file-step line and the path the step must end up with.
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("path");
        // A relative name is joined to the plan's folder, an absolute one is kept as it is, and a
        // plan with no folder leaves the name bare.
        QTest::newRow("beside the plan")
            << "/bench/plans/check.txt" << QByteArray("=> xmodem fw.bin") << "/bench/plans/fw.bin";
        QTest::newRow("a folder below it")
            << "plans/check.txt" << QByteArray("=> ymodem out/fw 2.bin") << "plans/out/fw 2.bin";
        QTest::newRow("from the root")
            << "plans/check.txt" << QByteArray("=> send-file /tmp/a.bin") << "/tmp/a.bin";
        QTest::newRow("a plan in the folder the run starts in")
            << "check.txt" << QByteArray("=> xmodem-1k fw.bin") << "fw.bin";
        // The name's bytes are not UTF-8; the step's path is expected as the UTF-8 text in the
        // third column.
        QTest::newRow("a name in Windows-1251")
            << "p/check.txt" << QByteArray("=> send-file \xef\xf0\xee\xf8\xe8\xe2\xea\xe0.bin")
            << "p/прошивка.bin";
    }
    void fileStepsFindTheirFileBesideThePlan() {
        QFETCH(QString, plan);
        QFETCH(QByteArray, line);
        QFETCH(QString, path);
        // The within on the second line must bind to the file step, and a count of one step shows
        // it forms no step of its own.
        const runner::PlanResult result = planOf(line + "\n=> within 2000\n", plan.toStdString());
        QVERIFY2(result.plan, result.error.c_str());
        QCOMPARE(result.plan->steps.size(), std::size_t{1});
        const Step& step = result.plan->steps.front();
        QVERIFY(runner::sendsFile(step.action));
        QCOMPARE(QString::fromStdString(step.action.path), path);
        // value_or(0) makes a missing within fail the comparison instead of throwing.
        QCOMPARE(step.withinMs.value_or(0), std::int64_t{2000});
    }

    void refused() {
        QFETCH(QByteArray, file);
        QFETCH(QString, error);
        const runner::PlanResult result = planOf(file);
        // No plan may come back, and the error must match character for character.
        QVERIFY(!result.plan);
        QCOMPARE(QString::fromStdString(result.error), error);
    }

    // A value is named in a command or an expectation only after a pattern of an earlier step
    // captures it; each kind of text has its own way to write a "${" that names none.
    void values_data() {
        // A row with an error leaves the steps and uses columns empty, and values then checks only
        // the refusal.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("uses");
        QTest::addColumn<QString>("error");  // none: the file loads
        // Builds the message for a ${name} that no earlier pattern captures; unset(1, "imei")
        // starts with f.txt:1.
        const auto unset = [](int line, const QString& name) {
            return "f.txt:" + QString::number(line) + ": ${" + name + "}: ни один шаблон (?<" + name +
                   ">…) раньше этой строки его не задаёт";
        };
        QTest::newRow("captured, then in a command and a text")
            << QByteArray("AT+GSN\n=> matches (?<imei>\\d{15})\nAT+CGSN=${imei}\n=> contains ${imei}$0D\n")
            << QStringList{"C1 AT+GSN matches /(?<imei>\\d{15})/",
                           "C3 AT+CGSN=$24{imei} contains \"$24{imei}$0D\""}
            << QStringList{"L3 command 0: AT+CGSN=<imei>", "L4 text 0: <imei>$0D"} << QString();
        // Both (?P<name>) and (?<name>) capture, and names work in await texts, never texts,
        // matches and never-matches; the pattern's own $ anchor is a byte that usesOf writes as
        // $24.
        QTest::newRow("the P form, in an await, a never and patterns")
            << QByteArray(
                   "ATI\n=> matches v(?P<fw>[0-9.]+) (?<b>\\w+)\n=> await ${fw}\nAT\n=> never ${b}!\n"
                   "=> matches ^${fw}$\n=> never-matches x${b}\n")
            << QStringList{"C1 ATI matches /v(?P<fw>[0-9.]+) (?<b>\\w+)/", "A3 \"$24{fw}\"",
                           "C4 AT matches /^${fw}$/"}
            << QStringList{"L3 text 0: <fw>", "L5 never 0: <b>!", "L6 pattern 0: ^<fw>$24",
                           "L7 never-pattern 0: x<b>"}
            << QString();
        QTest::newRow("named before it is captured")
            << QByteArray("AT+CGSN=${imei}\nAT+GSN\n=> matches (?<imei>\\d+)\n") << QStringList()
            << QStringList() << unset(1, "imei");
        QTest::newRow("named by the step whose pattern captures it")
            << QByteArray("AT+GSN\n=> matches (?<imei>\\d+)\n=> contains ${imei}\n") << QStringList()
            << QStringList() << unset(3, "imei");
        QTest::newRow("never captured, in a pattern")
            << QByteArray("AT\n=> contains OK\n=> matches OK ${x}\n") << QStringList() << QStringList()
            << unset(3, "x");
        // A named group in a never-matches pattern defines no value for later lines.
        QTest::newRow("a never-matches captures nothing")
            << QByteArray("AT\n=> never-matches (?<e>ERROR)\nATI\n=> never ${e}\n") << QStringList()
            << QStringList() << unset(4, "e");
        // ${1} is not a name; the hint gives the escape used in commands, $${.
        QTest::newRow("an unnamed group gives no name")
            << QByteArray("AT\n=> matches (\\d+)\nAT${1}\n") << QStringList() << QStringList()
            << "f.txt:3: после \"${\" нужны имя значения и \"}\" (сами \"${\" пишутся $${)";
        // $${ leaves one literal ${ in the command while $$x, not before a brace, stays $$x;
        // described prints the command as typed and the uses after that replacement.
        QTest::newRow("$${ sends a ${ from a command")
            << QByteArray("echo $${HOME} $$x\n") << QStringList{"C1 echo $24$24{HOME} $24$24x"}
            << QStringList{"L1 command 0: echo $24{HOME} $24$24x"} << QString();
        // In a text $24 is a '$' byte, so $24{x} names nothing and makes no use.
        QTest::newRow("$24{ is a ${ in a text")
            << QByteArray("AT\n=> contains $24{x}\n") << QStringList{"C1 AT contains \"$24{x}\""}
            << QStringList() << QString();
        // In a pattern, \${ and anything between \Q and \E are left to the regular expression and
        // name no value.
        QTest::newRow("\\${ is a ${ in a pattern, and so is one between \\Q and \\E")
            << QByteArray("AT\n=> matches cost \\${n}\n=> matches \\Q${x}\\E\n")
            << QStringList{"C1 AT matches /cost \\${n}/ matches /\\Q${x}\\E/"} << QStringList() << QString();
        // The hint gives the escape of the kind of text the fault is in: $24{ in texts, \${ in
        // patterns.
        QTest::newRow("a ${ without its name in a text")
            << QByteArray("AT\n=> contains ${1x}\n") << QStringList() << QStringList()
            << "f.txt:2: после \"${\" нужны имя значения и \"}\" (сами \"${\" пишутся $24{)";
        QTest::newRow("a ${ without its brace in a pattern")
            << QByteArray("AT\n=> matches a${b\n") << QStringList() << QStringList()
            << "f.txt:2: после \"${\" нужны имя значения и \"}\" (сами \"${\" пишутся \\${)";
        // The regular expression's error keeps its position in the pattern as written, with ${v}
        // not yet replaced.
        QTest::newRow("a pattern that is wrong around a value, at its place as written")
            << QByteArray("AT\n=> matches (?<v>\\d)\nAT\n=> matches ${v}(\n") << QStringList()
            << QStringList() << "f.txt:4: не регулярное выражение: missing closing parenthesis (символ 6)";
    }
    // An empty error column means the file must load and both its steps and its value uses must
    // match.
    void values() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, uses);
        QFETCH(QString, error);
        const runner::PlanResult result = planOf(file);
        if (!error.isEmpty()) {
            QVERIFY(!result.plan);
            QCOMPARE(QString::fromStdString(result.error), error);
            return;
        }
        QVERIFY2(result.plan, result.error.c_str());
        QCOMPARE(described(*result.plan), steps);
        QCOMPARE(usesOf(*result.plan), uses);
    }

    // The window's limit is 500 lines, and a file of exactly 500 plays whole.
    void fiveHundredLinesPlay() {
        // After 500 numbered lines a 0x1A byte ends the file, so c501 never becomes a step; the
        // literal is split so that \x1A does not take the following c as one more hex digit.
        const runner::PlanResult result = planOf(QByteArray::fromStdString(numberedLines(500) + "\x1A"
                                                                                                "c501\r\n"));
        QVERIFY2(result.plan, result.error.c_str());
        QCOMPARE(result.plan->steps.size(), std::size_t(500));
        // The last step being c500 shows the lines are read in order and none past the 0x1A.
        QCOMPARE(result.plan->steps.back().command, std::string("c500"));
    }

    // The window's limit of 500 lines is no runner's: a file plays whole up to its
    // 100000th line.
    void longerThanTheWindowsFilesPlay_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<QByteArray>("after");
        // 501 lines, one past the window's limit, still play.
        QTest::newRow("the window's 500 and one more") << 501 << QByteArray();
        QTest::newRow("100000, then a closing 0x1A") << 100000
                                                     << QByteArray(
                                                            "\x1A"
                                                            "c100001\r\n");
        QTest::newRow("100000 without a line end at the end") << 100000 << QByteArray();
    }
    void longerThanTheWindowsFilesPlay() {
        QFETCH(int, lines);
        QFETCH(QByteArray, after);
        const runner::PlanResult result = planOf(QByteArray::fromStdString(numberedLines(lines)) + after);
        QVERIFY2(result.plan, result.error.c_str());
        // Each numbered line is one command step, so the count, the last command and its file line
        // all equal the row's number.
        QCOMPARE(int(result.plan->steps.size()), lines);
        QCOMPARE(result.plan->steps.back().command, "c" + std::to_string(lines));
        QCOMPARE(result.plan->steps.back().line, lines);
    }

    // Read from the disk: the same, and the system's reason when a file cannot be read.
    void fromTheDisk_data() {
        // The steps column is checked only for a file that loads.
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<int>("steps");
        QTest::addColumn<QString>("error");  // after "PATH: "
        QTest::newRow("a file with expectations") << QByteArray("AT\r\n=> contains OK\r\n") << 1 << QString();
        // 500 lines that fill the reading's first piece exactly, so that what follows them
        // comes in the next piece.
        std::string exact;
        // 499 lines of 129 characters plus CR LF take 499 × 131 = 65369 bytes.
        for (int k = 1; k < 500; ++k) exact += std::string(129, 'x') + "\r\n";
        // The 500th line is padded to 65536 − 65369 − 2 = 165 characters, so with its CR LF the
        // 500 lines end exactly at byte 65536.
        exact += std::string(65536 - exact.size() - 2, 'y') + "\r\n";
        QTest::newRow("500 lines, then more in the next piece")
            << QByteArray::fromStdString(exact + "c501\r\n") << 501 << QString();
        // 100000 lines of 128 or 129 characters that fill whole pieces.
        std::string full;
        // Ceiling division: 100000 lines of 128 characters plus CR LF take 13000000 bytes, which
        // need 199 pieces of 65536, or 13041664 bytes.
        const std::size_t pieces = (100000 * 130 + 65535) / 65536;
        // The 41664 bytes left over are spread one per line as a 129th character.
        std::size_t longer = pieces * 65536 - 100000 * 130;
        // longer -= longer > 0 counts down by one per line until it reaches zero, so the first
        // 41664 lines get 129 characters, the rest 128, and the text ends exactly at a piece
        // boundary.
        for (int k = 0; k<100000; ++k, longer -= longer> 0)
            full += std::string(longer > 0 ? 129 : 128, 'z') + "\r\n";
        QTest::newRow("100000 lines, then more in the next piece")
            << QByteArray::fromStdString(full + "c100001\r\n") << 0
            << "больше 100000 строк: файл, который так длинен, похож на ошибку, и sarvik-run его не играет";
        QTest::newRow("100000 lines, then a closing 0x1A in the next piece")
            << QByteArray::fromStdString(full +
                                         "\x1A"
                                         "c100001\r\n")
            << 100000 << QString();
        // A 0x1A at the very start of the second piece still closes the file, leaving 500 steps.
        QTest::newRow("500 lines, then a closing 0x1A in the next piece")
            << QByteArray::fromStdString(exact +
                                         "\x1A"
                                         "c501\r\n")
            << 500 << QString();
        // A file that ends exactly at the piece boundary still gives all 500 steps.
        QTest::newRow("500 lines, the end of the file with the piece")
            << QByteArray::fromStdString(exact) << 500 << QString();
    }
    void fromTheDisk() {
        QFETCH(QByteArray, contents);
        QFETCH(int, steps);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath("check.txt");
        QFile file(path);
        // The write must be whole before loadPlan reads the file, and close flushes it.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size());
        file.close();
        const runner::PlanResult result = runner::loadPlan(path.toStdString());
        if (error.isEmpty()) {
            QVERIFY2(result.plan, result.error.c_str());
            QCOMPARE(int(result.plan->steps.size()), steps);
        } else {
            QVERIFY(!result.plan);
            // Disk errors are prefixed with the full path and ": ", so the data rows hold only the
            // rest.
            QCOMPARE(QString::fromStdString(result.error), path + ": " + error);
        }
    }

    // A file is read no further than the first byte that refuses it: a gigabyte of zero
    // bytes, or a line that never ends, is refused after its 255th character.
    void readNoFurtherThanTheLimits_data() {
        QTest::addColumn<QByteArray>("start");  // then zero bytes up to a gigabyte
        QTest::addColumn<QString>("error");     // after "PATH:"
        const QString tooLong = "строка в 255 символов или длиннее, окно её пропускает";
        // With no text at all, the first line is refused once it reaches 255 zero bytes.
        QTest::newRow("zero bytes only") << QByteArray() << "1: " + tooLong;
        QTest::newRow("after two commands") << QByteArray("AT\r\nATI\n") << "3: " + tooLong;
        // An expectation line that runs into the zero bytes gets the expectation-line message
        // instead.
        QTest::newRow("in an expectation line")
            << QByteArray("AT\r\n=> contains OK") << "2: строка ожидания в 255 символов или длиннее";
        QTest::newRow("after 499 lines")
            << QByteArray::fromStdString(numberedLines(499)) << "500: " + tooLong;
    }
    void readNoFurtherThanTheLimits() {
        QFETCH(QByteArray, start);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath("huge.txt");
        // qint64(1) << 30 makes the file 1073741824 bytes long, the start followed by zero bytes.
        QVERIFY(testing_support::writeSparseFile(path, start, qint64(1) << 30));
        const qint64 before = testing_support::bytesReadSoFar();
        const runner::PlanResult result = runner::loadPlan(path.toStdString());
        // The difference of the counter around loadPlan is what this one load read.
        const qint64 read = testing_support::bytesReadSoFar() - before;
        QVERIFY(!result.plan);
        QCOMPARE(QString::fromStdString(result.error), path + ":" + error);
        // The load must stop under 1 << 20, or 1048576 bytes, far short of the 1073741824 written;
        // QVERIFY2 prints the count read when it does not.
        QVERIFY2(before >= 0 && read < (1 << 20), qPrintable(QString::number(read)));
    }

    // A file includes another where its include line stands, once; a loop, a second
    // include of one file and a file that cannot be read refuse the whole run with the
    // place of the include line. Names are beside the including file.
    void includes_data() {
        QTest::addColumn<QStringList>("files");  // "NAME=CONTENTS", the first played
        QTest::addColumn<QStringList>("steps");  // "PLACE STEP"; none when refused
        QTest::addColumn<QString>("error");      // "%D" the folder of the files
        // Included steps sit where the include line stands, each numbered in its own file, and
        // stepPlace gives the file and line every step came from.
        QTest::newRow("a reset first, then the checks")
            << QStringList{"main.txt=AT\n=> include reset.txt\nATI\n=> contains OK\n",
                           "reset.txt==> pulse dtr 100\n=> await ready\n"}
            << QStringList{"%D/main.txt:1 C1 AT", "%D/reset.txt:1 L1 pulse dtr 100",
                           "%D/reset.txt:2 A2 \"ready\"", "%D/main.txt:3 C3 ATI contains \"OK\""}
            << QString();
        // Names inside lib/a.txt resolve beside it, so b.txt means lib/b.txt.
        QTest::newRow("nested, in a folder beside")
            << QStringList{"main.txt==> include lib/a.txt\nEND\n", "lib/a.txt=A\n=> include b.txt\n",
                           "lib/b.txt=B\n=> contains b\n"}
            << QStringList{"%D/lib/a.txt:1 C1 A", "%D/lib/b.txt:1 C1 B contains \"b\"",
                           "%D/main.txt:2 C2 END"}
            << QString();
        // An empty line before an include gives pauses to the first command of the included file.
        QTest::newRow("empty lines before an include hold its first command")
            << QStringList{"main.txt=AT\n\n=> include x.txt\n", "x.txt=X\n"}
            << QStringList{"%D/main.txt:1 C1 AT", "%D/x.txt:1 C1 X pauses 1"} << QString();
        QTest::newRow("one file in two top-level places is no loop")
            << QStringList{"main.txt==> include a.txt\n=> include b.txt\n", "a.txt=A\n", "b.txt=B\n"}
            << QStringList{"%D/a.txt:1 C1 A", "%D/b.txt:1 C1 B"} << QString();
        // A loop is reported at the include line that closes it, with the chain of files as they
        // were named.
        QTest::newRow("a file that includes itself")
            << QStringList{"main.txt=AT\n=> include main.txt\n"} << QStringList()
            << "%D/main.txt:2: файлы включают друг друга по кругу: %D/main.txt → %D/main.txt";
        QTest::newRow("a loop through two others")
            << QStringList{"main.txt=AT\n=> include a.txt\n", "a.txt=A\n=> include b.txt\n",
                           "b.txt=B\n=> include a.txt\n"}
            << QStringList()
            << "%D/b.txt:2: файлы включают друг друга по кругу: %D/a.txt → %D/b.txt → %D/a.txt";
        // The chain keeps names as written, sub/../a.txt included, and a.txt's main.txt resolves
        // beside it as sub/../main.txt yet is still found to be the top file.
        QTest::newRow("a loop back to the top through a name of its own")
            << QStringList{"main.txt=AT\n=> include sub/../a.txt\n",
                           "sub/keep=", "a.txt==> include main.txt\n"}
            << QStringList()
            << "%D/sub/../a.txt:1: файлы включают друг друга по кругу: %D/main.txt → %D/sub/../a.txt → "
               "%D/sub/../main.txt";
        // A file included again is refused at the second include, which names the place of the
        // first.
        QTest::newRow("the same file twice")
            << QStringList{"main.txt==> include a.txt\nAT\n=> include a.txt\n", "a.txt=A\n"} << QStringList()
            << "%D/main.txt:3: %D/a.txt уже включён в %D/main.txt:1, а файл включается только один раз";
        // The system's message for a missing file follows the included path and the place of the
        // include line.
        QTest::newRow("a file that is not there")
            << QStringList{"main.txt=AT\n=> include gone.txt\n"} << QStringList()
            << "%D/main.txt:2: %D/gone.txt: " + QString::fromLocal8Bit(std::strerror(ENOENT));
        // sub exists only through the empty sub/keep file and is refused as a folder with
        // kNotARegularFile.
        QTest::newRow("a folder") << QStringList{"main.txt=AT\n=> include sub\n", "sub/keep="}
                                  << QStringList()
                                  << "%D/main.txt:2: %D/sub: " +
                                         QString::fromUtf8(platform::kNotARegularFile);
        // A fault inside an included file carries that file's path and line, not the include
        // line's.
        QTest::newRow("a fault inside the included file names that file")
            << QStringList{"main.txt=AT\n=> include a.txt\n", "a.txt=A\n=> within x\n"} << QStringList()
            << "%D/a.txt:2: после \"within\" нужно время в миллисекундах, от 1 до 86400000";
        QTest::newRow("an included file with nothing to do")
            << QStringList{"main.txt=AT\n=> include a.txt\n", "a.txt=\n"} << QStringList()
            << "%D/a.txt: ни команды, ни текста, которого ждать";
        // An include forms no step that expectations could bind to, so a contains after it is
        // refused.
        QTest::newRow("an expectation after an include")
            << QStringList{"main.txt==> include a.txt\n=> contains OK\n", "a.txt=A\n"} << QStringList()
            << "%D/main.txt:2: \"contains\", \"matches\" и \"within\" относятся к команде или await, а не к "
               "\"include\"";
        // A value captured before the include line is known inside the included file.
        QTest::newRow("a value captured before the include line is named inside")
            << QStringList{"main.txt=AT+GSN\n=> matches (?<imei>\\d+)\n=> include a.txt\n",
                           "a.txt=AT+CGSN=${imei}\n=> contains ${imei}\n"}
            << QStringList{"%D/main.txt:1 C1 AT+GSN matches /(?<imei>\\d+)/",
                           "%D/a.txt:1 C1 AT+CGSN=$24{imei} contains \"$24{imei}\""}
            << QString();
        QTest::newRow("a value captured inside is named after the include line")
            << QStringList{"main.txt==> include a.txt\nAT+CGSN=${imei}\n",
                           "a.txt=AT+GSN\n=> matches (?<imei>\\d+)\n"}
            << QStringList{"%D/a.txt:1 C1 AT+GSN matches /(?<imei>\\d+)/",
                           "%D/main.txt:2 C2 AT+CGSN=$24{imei}"}
            << QString();
        QTest::newRow("a value named inside before the include line captures it")
            << QStringList{"main.txt==> include a.txt\nAT+GSN\n=> matches (?<imei>\\d+)\n",
                           "a.txt=AT${imei}\n"}
            << QStringList()
            << "%D/a.txt:1: ${imei}: ни один шаблон (?<imei>…) раньше этой строки его не задаёт";
        QTest::newRow("an include without a name")
            << QStringList{"main.txt=AT\n=> include\n"} << QStringList()
            << "%D/main.txt:2: после \"include\" нужны пробел и имя файла";
    }
    void includes() {
        QFETCH(QStringList, files);
        QFETCH(QStringList, steps);
        QFETCH(QString, error);
        QTemporaryDir dir;
        for (const QString& entry : files) {
            // Only the first '=' splits, so "reset.txt==> pulse" gives the name reset.txt and
            // contents starting with =>, and "sub/keep=" an empty file.
            const qsizetype equals = entry.indexOf('=');
            const QString path = dir.filePath(entry.left(equals));
            // mkpath makes the subfolders that names like lib/a.txt need before the file is
            // opened.
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile file(path);
            // The QFile closes at the end of each iteration when it goes out of scope, before
            // loadPlan reads anything.
            const QByteArray contents = entry.mid(equals + 1).toUtf8();
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size());
        }
        // The first entry is the file loaded; section takes its name before the first '='.
        const runner::PlanResult result =
            runner::loadPlan(dir.filePath(files.front().section('=', 0, 0)).toStdString());
        if (!error.isEmpty()) {
            QVERIFY(!result.plan);
            // %D in the expected text is replaced by the temporary folder's path, known only at
            // run time.
            QCOMPARE(QString::fromStdString(result.error), QString(error).replace("%D", dir.path()));
            return;
        }
        QVERIFY2(result.plan, result.error.c_str());
        QStringList placed;
        for (const Step& step : result.plan->steps)
            placed << QString::fromStdString(runner::stepPlace(*result.plan, step)) + " " + described(step);
        QCOMPARE(placed, steps.replaceInStrings("%D", dir.path()));
    }

    // An included name is written by whoever wrote the file: a link of another user is not
    // followed, and a pipe there does not hold the run.
    void includedFilesAreUntrusted_data() {
        // layout picks what other.txt is: a link made by this test, the same link with another
        // owner, or a named pipe.
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("error");  // after "main.txt:2: PATH: "; none: it plays
        QTest::newRow("own link") << "own" << QString();
        QTest::newRow("another user's link") << "foreign" << QString::fromUtf8(platform::kForeignLinkNotRead);
        QTest::newRow("a pipe, not waited on") << "fifo" << QString::fromUtf8(platform::kNotARegularFile);
    }
    void includedFilesAreUntrusted() {
        QFETCH(QString, layout);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString main = dir.filePath("main.txt");
        const QByteArray real = dir.filePath("real.txt").toLocal8Bit();
        const QByteArray name = dir.filePath("other.txt").toLocal8Bit();
        QFile file(main);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("AT\n=> include other.txt\n");
        file.close();
        QFile target(QString::fromLocal8Bit(real));
        QVERIFY(target.open(QIODevice::WriteOnly));
        target.write("ATI\n");
        target.close();
        // Exactly one of mkfifo and symlink runs per row, so other.txt is either a pipe or a link
        // to real.txt.
        if (layout == "fifo") QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        if (layout != "fifo") QCOMPARE(::symlink(real.constData(), name.constData()), 0);
        // lchown changes the owner of the link itself, not of real.txt, so only the link differs
        // between the own and foreign rows.
        if (layout == "foreign") QCOMPARE(::lchown(name.constData(), 65534, 65534), 0);
        const runner::PlanResult result = runner::loadPlan(main.toStdString());
        if (error.isEmpty()) {
            QVERIFY2(result.plan, result.error.c_str());
            // When the link is followed, the last step is real.txt's ATI.
            QCOMPARE(result.plan->steps.back().command, std::string("ATI"));
            return;
        }
        QVERIFY(!result.plan);
        QCOMPARE(QString::fromStdString(result.error),
                 main + ":2: " + QString::fromLocal8Bit(name) + ": " + error);
    }

    void unreadable_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        // A missing path gets the system's text for ENOENT, a folder the platform's own message.
        QTest::newRow("missing") << "missing.txt" << QString::fromLocal8Bit(std::strerror(ENOENT));
        QTest::newRow("a folder") << "folder" << QString::fromUtf8(platform::kNotARegularFile);
    }
    void unreadable() {
        QFETCH(QString, name);
        QFETCH(QString, error);
        QTemporaryDir dir;
        // The folder is made in every row; the missing row just names a file that is not there.
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        const QString path = dir.filePath(name);
        const runner::PlanResult result = runner::loadPlan(path.toStdString());
        QVERIFY(!result.plan);
        QCOMPARE(QString::fromStdString(result.error), path + ": " + error);
    }
};

SARVIK_TEST_MAIN(RunPlanTest)
#include "run_plan_test.moc"
