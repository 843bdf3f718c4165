/*
 * Checks the text the runner prints: raw bytes as shown text, quoted and cut answers, step titles,
 * the progress line of a finished step, the closing verdict line and the exit status. Results come
 * from testing_support helpers: stepResult builds one step's result, resultsOf a table from a
 * string of letters, and plansFor the plans that match such a table. A verdict row passes its
 * table through summarize and then to both verdictLine and exitStatus, the order a run follows at
 * its end, so a change in counting shows in the text and in the status alike.
 */
#include <QTest>

#include "runner/report_lines.h"
#include "runner/shown_bytes.h"
#include "runner/verdict.h"
#include "support/runner_steps.h"
#include "support/test_main.h"

using runner::Plan;
using runner::Step;
using runner::StepMachine;
using runner::StepResult;
using Status = runner::StepResult::Status;
using testing_support::awaitStep;
using testing_support::commandStep;
using testing_support::plansFor;
using testing_support::resultsOf;
using testing_support::stepResult;

// What a person reads: the bytes, a step's line as it ends, the verdict and the exit status.
class ReportTest : public QObject {
    Q_OBJECT
private slots:
    // Printable ASCII passes unchanged. Control bytes, DEL, '$' and '"' become '$' plus two hex
    // digits, so data cannot be mistaken for the escape sign or for the quote that wraps answers.
    void shownBytes_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("text") << QByteArray("OK 17,99") << "OK 17,99";
        QTest::newRow("line ends") << QByteArray("OK\r\n") << "OK$0D$0A";
        // The length 3 keeps the NUL byte, which the constructor would otherwise stop at.
        QTest::newRow("zero, tab, DEL") << QByteArray("\0\t\x7F", 3) << "$00$09$7F";
        QTest::newRow("the escape's own sign and the quote") << QByteArray("$\"") << "$24$22";
        // Bytes above 0x7F are read as letters of a one-byte Cyrillic code page and printed as
        // UTF-8.
        QTest::newRow("Cyrillic") << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2, \xA8\xB8") << "Привет, Ёё";
        QTest::newRow("signs of the upper half") << QByteArray("\x88\xB9\x85") << "€№…";
        // A high byte whose character would show as nothing stays escaped rather than vanishing
        // from the line.
        QTest::newRow("what shows as nothing") << QByteArray("\x98\xA0\xAD") << "$98$A0$AD";
    }
    void shownBytes() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QCOMPARE(QString::fromStdString(runner::shownText(bytes.toStdString())), shown);
    }

    // quotedBytes puts the shown text in quotes. Input longer than max bytes is cut after max
    // bytes with '…' and gets its full byte count. Empty input gives the word for nothing, without
    // quotes.
    void quoted_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("nothing") << QByteArray() << 10 << "ничего";
        QTest::newRow("short") << QByteArray("OK\r") << 10 << "\"OK$0D\"";
        // Exactly max bytes is not cut and has no count; one more byte, in the next row, adds
        // both.
        QTest::newRow("exactly the most") << QByteArray("0123456789") << 10 << "\"0123456789\"";
        QTest::newRow("longer") << QByteArray("0123456789A") << 10 << "\"0123456789…\" (11 байт)";
        // The noun after the count follows Russian plural rules: 3 and 22 take "байта", while 11
        // and 12 take "байт" because the teens are exceptions.
        QTest::newRow("two to four: байта") << QByteArray("abc") << 1 << "\"a…\" (3 байта)";
        QTest::newRow("twelve to fourteen: байт") << QByteArray(12, 'a') << 1 << "\"a…\" (12 байт)";
        QTest::newRow("twenty-two: байта") << QByteArray(22, 'a') << 1 << "\"a…\" (22 байта)";
    }
    void quoted() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, max);
        QFETCH(QString, quoted);
        QCOMPARE(QString::fromStdString(runner::quotedBytes(bytes.toStdString(), std::size_t(max))), quoted);
    }

    // A command title is the step's text passed through shownText, so the '$' of "$0D" becomes
    // "$24" and the title shows the characters the file holds. Titles over 60 characters are cut
    // to 60 plus '…'. An await step shows as await with its quoted text.
    void titles() {
        QCOMPARE(runner::stepTitle(commandStep(1, "AT+GMR")), std::string("AT+GMR"));
        QCOMPARE(runner::stepTitle(commandStep(1, "01 02 $0D")), std::string("01 02 $240D"));
        QCOMPARE(runner::stepTitle(commandStep(1, std::string(61, 'x'))), std::string(60, 'x') + "…");
        QCOMPARE(runner::stepTitle(commandStep(1, std::string(60, 'x'))), std::string(60, 'x'));
        QCOMPARE(runner::stepTitle(awaitStep(1, "READY\r\n")), std::string("await \"READY$0D$0A\""));
    }

    // Quiet mode drops passed and skipped lines, but failed and error lines print either way. The
    // times come from the stepResult start and end: 100 to 112 gives 12 ms, 100 to 1101 gives 1001
    // ms, and a skipped line shows no time.
    void progress_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("quiet");
        QTest::addColumn<QString>("line");  // empty: none
        const QString failed =
            "FAIL  f.txt:7  AT  (1001 мс): ожидался ответ, содержащий \"OK\", в пределах 1000 мс; пришло: "
            "\"ERROR$0D$0A\"";
        const QString error = "ERROR f.txt:7  AT  (3 мс): порт потерян: ttyUSB0 went away";
        QTest::newRow("passed") << int(Status::Passed) << false << "PASS  f.txt:7  AT  (12 мс)";
        QTest::newRow("passed, quiet") << int(Status::Passed) << true << QString();
        QTest::newRow("failed") << int(Status::Failed) << false << failed;
        QTest::newRow("failed, quiet") << int(Status::Failed) << true << failed;
        QTest::newRow("error") << int(Status::Error) << false << error;
        QTest::newRow("error, quiet") << int(Status::Error) << true << error;
        QTest::newRow("skipped") << int(Status::Skipped) << false
                                 << "SKIP  f.txt:7  AT: не выполнен: остановлено сигналом SIGINT";
        QTest::newRow("skipped, quiet") << int(Status::Skipped) << true << QString();
    }
    void progress() {
        QFETCH(int, status);
        QFETCH(bool, quiet);
        QFETCH(QString, line);
        const Plan plan{"f.txt", {commandStep(7, "AT")}};
        StepResult r;
        switch (Status(status)) {
            case Status::Passed:
                r = stepResult(Status::Passed, 100, 112);
                break;
            case Status::Failed:
                // A failure carries what was expected and the bytes received; the line puts
                // "ожидался" before the first and the quoted, escaped bytes after "пришло:".
                r = stepResult(Status::Failed, 100, 1101, {}, "ответ, содержащий \"OK\", в пределах 1000 мс",
                           "ERROR\r\n");
                break;
            case Status::Error:
                r = stepResult(Status::Error, 100, 103, "порт потерян: ttyUSB0 went away");
                break;
            default:
                r = stepResult(Status::Skipped, 100, 100, "не выполнен: остановлено сигналом SIGINT");
                break;
        }
        // Index 0 picks the plan's only step; a suppressed line comes back empty and is compared
        // as an empty string.
        const std::optional<std::string> printed = runner::progressLine(plan, 0, r, quiet);
        QCOMPARE(QString::fromStdString(printed.value_or("")), line);
    }

    // A long answer is cut in the progress line, and a late one says when it came.
    void problemDetails() {
        // A late answer is its own failure: the reason text follows the quoted answer after a
        // comma.
        const StepResult late = stepResult(Status::Failed, 0, 51, "ответ пришёл целиком только через 51 мс",
                                       "ответ в пределах 50 мс", "OK");
        QCOMPARE(
            runner::stepProblem(late, 200),
            std::string(
                "ожидался ответ в пределах 50 мс; пришло: \"OK\", ответ пришёл целиком только через 51 мс"));
        // 300 bytes of answer exceed the 200-byte cut that the ends_with check expects, so the
        // line ends in 200 'x', '…' and the full count of 300.
        const StepResult flood =
            stepResult(Status::Failed, 0, 1001, {}, "ответ в пределах 1000 мс", std::string(300, 'x'));
        const std::optional<std::string> line =
            runner::progressLine({"f.txt", {commandStep(1, "A")}}, 0, flood, false);
        QVERIFY(line->ends_with("пришло: \"" + std::string(200, 'x') + "…\" (300 байт)"));
    }

    // Each letter stands for one step and '|' starts the next file, as the file counts in the
    // expected lines show. The exit statuses are 0 when all steps pass, 1 on failures, 2 on port
    // errors, and 128 plus the signal number when a signal stops the run: 130 for SIGINT, 143 for
    // SIGTERM, 129 for SIGHUP.
    void verdict_data() {
        QTest::addColumn<QString>("letters");
        QTest::addColumn<int>("stop");  // -1: none
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("status");
        const QString tally = "выполнено шагов: %1 из 3, пройдено: %2, не пройдено: %3";
        QTest::newRow("all passed") << "PP|P" << -1
                                    << "sarvik-run: PASSED: пройдены все шаги (шагов: 3, файлов: 2)" << 0;
        QTest::newRow("one step") << "P" << -1
                                  << "sarvik-run: PASSED: пройдены все шаги (шагов: 1, файлов: 1)" << 0;
        QTest::newRow("a failure") << "PF|P" << -1
                                   << "sarvik-run: FAILED: не пройдено шагов: 1 из 3 (one.txt:2)" << 1;
        // 11 of 12 steps fail across two files, but only the first ten places are listed before
        // '…', which keeps the line bounded.
        QTest::newRow("many failures")
            << "FFFFFF|FFFFFP" << -1
            << "sarvik-run: FAILED: не пройдено шагов: 11 из 12 (one.txt:1, one.txt:2, one.txt:3, "
               "one.txt:4, one.txt:5, one.txt:6, two.txt:1, two.txt:2, two.txt:3, "
               "two.txt:4, …)"
            << 1;
        // A step that never ran fails the run even with no stop reason and no failed step, and its
        // count is added to the line.
        QTest::newRow("steps that never ran, and no reason")
            << "PN" << -1 << "sarvik-run: FAILED: не пройдено шагов: 0 из 2, не выполнено: 1" << 1;
        // In "PSS" one step ran and passed before the signal. The tally counts steps that ran, so
        // it reads 1 of 3 with 1 passed and 0 failed.
        QTest::newRow("SIGINT") << "PSS" << int(StepMachine::Stop::Interrupted)
                                << "sarvik-run: STOPPED: остановлено сигналом SIGINT; " +
                                       tally.arg(1).arg(1).arg(0)
                                << 130;
        QTest::newRow("SIGINT after a failure")
            << "FSS" << int(StepMachine::Stop::Interrupted)
            << "sarvik-run: STOPPED: остановлено сигналом SIGINT; " + tally.arg(1).arg(0).arg(1) << 130;
        QTest::newRow("SIGTERM") << "SSS" << int(StepMachine::Stop::Terminated)
                                 << "sarvik-run: STOPPED: остановлено сигналом SIGTERM; " +
                                        tally.arg(0).arg(0).arg(0)
                                 << 143;
        QTest::newRow("SIGHUP") << "PPS" << int(StepMachine::Stop::HungUp)
                                << "sarvik-run: STOPPED: остановлено сигналом SIGHUP; " +
                                       tally.arg(2).arg(2).arg(0)
                                << 129;
        // The port error names the step where it happened, one.txt:2, with its reason. The second
        // file's step never ran, so 2 of 3 steps count as done.
        QTest::newRow("the port lost")
            << "PE|S" << int(StepMachine::Stop::PortLost)
            << "sarvik-run: PORT ERROR: one.txt:2: порт потерян: gone; " + tally.arg(2).arg(1).arg(0) << 2;
        QTest::newRow("the run could not start")
            << "UU|U" << int(StepMachine::Stop::NotStarted)
            << "sarvik-run: PORT ERROR: работа не началась; " + tally.arg(0).arg(0).arg(0) << 2;
        QTest::newRow("the port lost after a failure")
            << "FE|S" << int(StepMachine::Stop::PortLost)
            << "sarvik-run: PORT ERROR: one.txt:2: порт потерян: gone; " + tally.arg(2).arg(0).arg(1) << 2;
    }
    // stop is -1 when the run ended on its own, which leaves stoppedBy empty.
    void verdict() {
        QFETCH(QString, letters);
        QFETCH(int, stop);
        QFETCH(QString, line);
        QFETCH(int, status);
        const auto table = resultsOf(letters);
        std::optional<StepMachine::Stop> stoppedBy;
        if (stop >= 0) stoppedBy = StepMachine::Stop(stop);
        const runner::Summary summary = runner::summarize(table, stoppedBy);
        // The expected lines name the files one.txt and two.txt, so plansFor must give plans with
        // those names in table order.
        QCOMPARE(QString::fromStdString(runner::verdictLine(summary, plansFor(table))), line);
        QCOMPARE(runner::exitStatus(summary), status);
    }

    void counts() {
        // From "PFE|SNP": 2 files and 6 steps. Both S and N count as skipped. failedSteps holds
        // the failed step and the error step as (file, step) indexes {0,1} and {0,2}, and portLost
        // keeps the error step's reason.
        const runner::Summary s = runner::summarize(resultsOf("PFE|SNP"), StepMachine::Stop::PortLost);
        QCOMPARE((std::vector<std::size_t>{s.files, s.steps, s.passed, s.failed, s.errors, s.skipped}),
                 (std::vector<std::size_t>{2, 6, 2, 1, 1, 2}));
        QCOMPARE(s.failedSteps, (std::vector<runner::StepRef>{{0, 1}, {0, 2}}));
        QCOMPARE(s.portLost, std::string("порт потерян: gone"));
    }

    // A run whose port never opened: every step is in error with the reason, and none ran
    // or took time, in its line and in the verdict.
    void portThatNeverOpened() {
        const std::vector<Plan> plans{{"f.txt", {commandStep(1, "AT"), awaitStep(2, "READY")}}};
        StepMachine machine(plans, {});
        // The machine is stopped at time 40 with NotStarted before any step ran; portNotOpened
        // turns the system's text into the reason every step then carries.
        machine.stop(40, StepMachine::Stop::NotStarted,
                     runner::portNotOpened("/dev/ttyUSB0: Permission denied."));
        QStringList lines;
        // quiet is true, yet both lines must print because they are errors; "-" would mark a
        // suppressed line.
        for (std::size_t k = 0; k < 2; ++k)
            lines << QString::fromStdString(
                runner::progressLine(plans[0], k, machine.results()[0][k], true).value_or("-"));
        const runner::Summary summary = runner::summarize(machine.results(), machine.stoppedBy());
        lines << QString::fromStdString(runner::verdictLine(summary, plans));
        QCOMPARE(
            lines,
            (QStringList{"ERROR f.txt:1  AT: не выполнен: порт не открылся. /dev/ttyUSB0: Permission denied.",
                         "ERROR f.txt:2  await \"READY\": не выполнен: порт не открылся. /dev/ttyUSB0: "
                         "Permission denied.",
                         "sarvik-run: PORT ERROR: работа не началась; выполнено шагов: 0 из 2, пройдено: 0, "
                         "не пройдено: 0"}));
        // Every step counts as an error and none as skipped, unlike a stop by a signal.
        QCOMPARE((std::vector<std::size_t>{summary.errors, summary.skipped}),
                 (std::vector<std::size_t>{2, 0}));
        QCOMPARE(runner::exitStatus(summary), 2);
    }

    // Shows the three texts for a run that stops before its first step. A usage error adds a
    // second line pointing at --help, a port error adds "PORT ERROR" and "порт не открылся.", and
    // any other error gets only the program prefix.
    void runThatCannotStart() {
        QCOMPARE(runner::usageErrorText("неизвестный параметр «--bogus»"),
                 std::string("sarvik-run: неизвестный параметр «--bogus»\nПодробнее: sarvik-run --help"));
        QCOMPARE(runner::portErrorText("/dev/ttyUSB0: No such file or directory."),
                 std::string(
                     "sarvik-run: PORT ERROR: порт не открылся. /dev/ttyUSB0: No such file or directory."));
        QCOMPARE(runner::errorText("run.log: Permission denied"),
                 std::string("sarvik-run: run.log: Permission denied"));
    }
};

SARVIK_TEST_MAIN(ReportTest)
#include "report_test.moc"
