/*
 * Runs the built program as a child process against a ScriptedDevice, with plan files written into
 * a temporary folder, and checks its exit status, the lines it reports on its error stream and its
 * JUnit report. Each test writes check.txt (and sub.txt when included) and loads the device
 * script. It then starts the program with --port and --junit report.xml and lets the bench play
 * against it within a 10000 ms bound. Status 0 goes with all steps passed and 1 with some failed.
 * Status 2 occurs in the rows where the plan file itself is refused; those rows read no report.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "support/child_program.h"
#include "support/device_script.h"
#include "support/junit_schema.h"
#include "support/runner_program.h"
#include "support/scripted_device.h"
#include "support/test_main.h"

using testing_support::ChildProgram;
using testing_support::ScriptedDevice;

// What a plan file can say beyond commands and their answers, played by the built program
// against a scripted device: the verdict, the lines it reports, the exit status and a report
// that CI systems can read.
class PlanProgramTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    // Writes into this test's folder under the given name.
    void writeFile(const QString& name, const QByteArray& bytes) {
        QFile f(m_dir->filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private slots:
    // Runs before each test function and data row, replacing the folder so that every row starts
    // empty.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void planLines_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("included");  // sub.txt, when there is one
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("device");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("report");
        using L = QStringList;
        // Script lines read "command -> answers", with bytes written as $XX. The reported
        // durations appear as "N мс". The included file's step is reported under sub.txt, and the
        // tally counts files as 1.
        QTest::newRow("an included file plays in its place")
            << QByteArray("=> include sub.txt\r\nATZ\r\n") << QByteArray("AT\r\n=> contains OK\r\n") << L{}
            << L{"AT -> 0 OK$0D$0A", "ATZ -> 0 OK$0D$0A"} << 0
            << L{"PASS  sub.txt:1  AT  (N мс)", "PASS  check.txt:2  ATZ  (N мс)",
                 "sarvik-run: PASSED: пройдены все шаги (шагов: 2, файлов: 1)"};
        // A file that includes itself gives status 2 and a single message that names the cycle.
        QTest::newRow("a file that includes itself")
            << QByteArray("=> include check.txt\r\nAT\r\n") << QByteArray() << L{} << L{} << 2
            << L{"sarvik-run: check.txt:1: файлы включают друг друга по кругу: check.txt → check.txt"};
        // "never" fails the step even though "contains OK" is met; the message adds which
        // forbidden text came.
        QTest::newRow("never: the step fails on the text")
            << QByteArray("AT\r\n=> contains OK\r\n=> never panic\r\nATI\r\n") << QByteArray() << L{}
            << L{"AT -> 0 OK$0D$0Akernel panic$0D$0A", "ATI -> 0 OK$0D$0A"} << 1
            << L{"FAIL  check.txt:1  AT  (N мс): ожидался ответ без \"panic\"; пришло: "
                 "\"OK$0D$0Akernel panic$0D$0A\", пришло \"panic\"",
                 "PASS  check.txt:4  ATI  (N мс)", "sarvik-run: FAILED: не пройдено шагов: 1 из 2 (check.txt:1)"};
        // --fail-on applies to every step. The answer shown stops at the chunk holding the
        // forbidden text, so the OK that arrives later does not save the step.
        QTest::newRow("--fail-on for the whole run")
            << QByteArray("AT\r\nATI\r\n=> contains OK\r\n") << QByteArray()
            << L{"--fail-on", "Guru Meditation"}
            << L{"AT -> 0 OK$0D$0A", "ATI -> 0 Guru Meditation Error$0D$0A; 50 OK$0D$0A"} << 1
            << L{"PASS  check.txt:1  AT  (N мс)",
                 "FAIL  check.txt:2  ATI  (N мс): ожидался ответ без \"Guru Meditation\"; пришло: "
                 "\"Guru Meditation Error$0D$0A\", пришло \"Guru Meditation\"",
                 "sarvik-run: FAILED: не пройдено шагов: 1 из 2 (check.txt:2)"};
        // The tally reads "1 из 3" because the "=>" line is not a step; the steps after the
        // failure are skipped with a note naming it.
        QTest::newRow("--stop-on-failure skips the rest")
            << QByteArray("AT\r\n=> contains OK\r\nATI\r\nATZ\r\n") << QByteArray()
            << L{"--stop-on-failure", "--answer-timeout", "300"} << L{"AT -> 0 ERROR$0D$0A"} << 1
            << L{"FAIL  check.txt:1  AT  (N мс): ожидался ответ, содержащий \"OK\", в пределах 300 мс; "
                 "пришло: \"ERROR$0D$0A\"",
                 "SKIP  check.txt:3  ATI: не выполнен: остановлено после непройденного шага check.txt:1",
                 "SKIP  check.txt:4  ATZ: не выполнен: остановлено после непройденного шага check.txt:1",
                 "sarvik-run: FAILED: не пройдено шагов: 1 из 3 (check.txt:1)"};
        // Without --strip-ansi the escape codes around OK stop "(?m)^OK$" from matching.
        QTest::newRow("colour codes in the answer, matched as they stand")
            << QByteArray("AT\r\n=> matches (?m)^OK$\r\n") << QByteArray() << L{"--answer-timeout", "300"}
            << L{"AT -> 0 $1B[32mOK$1B[0m$0D$0A"} << 1
            << L{"FAIL  check.txt:1  AT  (N мс): ожидался ответ, совпадающий с /(?m)^OK$/, в пределах 300 мс; "
                 "пришло: \"$1B[32mOK$1B[0m$0D$0A\"",
                 "sarvik-run: FAILED: не пройдено шагов: 1 из 1 (check.txt:1)"};
        // The value captured from the first answer fills both the command and the expected text in
        // sub.txt. The report shows the line as written, with '$' as $24.
        QTest::newRow("a value captured in one answer goes into an included file's command and text")
            << QByteArray("AT+GSN\r\n=> matches (?<imei>\\d{15})\r\n=> include sub.txt\r\n")
            << QByteArray("AT+CGSN=${imei}\r\n=> contains +CGSN: ${imei}\r\n") << L{}
            << L{"AT+GSN -> 0 490154203237518$0D$0AOK$0D$0A",
                 "AT+CGSN=490154203237518 -> 0 +CGSN: 490154203237518$0D$0AOK$0D$0A"}
            << 0
            << L{"PASS  check.txt:1  AT+GSN  (N мс)", "PASS  sub.txt:1  AT+CGSN=$24{imei}  (N мс)",
                 "sarvik-run: PASSED: пройдены все шаги (шагов: 2, файлов: 1)"};
        // Using a name before any earlier pattern captures it gives status 2 before anything is
        // sent.
        QTest::newRow("a value named before any pattern captures it")
            << QByteArray("AT+CGSN=${imei}\r\nAT+GSN\r\n=> matches (?<imei>\\d{15})\r\n") << QByteArray()
            << L{} << L{} << 2
            << L{"sarvik-run: check.txt:1: ${imei}: ни один шаблон (?<imei>…) раньше этой строки его не "
                 "задаёт"};
        QTest::newRow("colour codes in the answer, stripped")
            << QByteArray("AT\r\n=> matches (?m)^OK$\r\n") << QByteArray() << L{"--strip-ansi"}
            << L{"AT -> 0 $1B[32mOK$1B[0m$0D$0A"} << 0
            << L{"PASS  check.txt:1  AT  (N мс)", "sarvik-run: PASSED: пройдены все шаги (шагов: 1, файлов: 1)"};
    }
    void planLines() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, included);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, device);
        QFETCH(int, status);
        QFETCH(QStringList, report);
        writeFile("check.txt", file);
        if (!included.isEmpty()) writeFile("sub.txt", included);
        ScriptedDevice bench;
        testing_support::playScript(bench, device);
        ChildProgram program(testing_support::sarvikRun(
            m_dir->path(), QStringList{"--port", QString::fromStdString(bench.path()), "--junit", "report.xml"} +
                               arguments + QStringList{"check.txt"}));
        QVERIFY(bench.play(program, 10000));
        QCOMPARE(program.wait(), status);
        QCOMPARE(testing_support::reportedLines(program.errors(), bench.path()), report);
        // Status 2 rows produce no report to check.
        if (status == 2) return;
        QFile xml(m_dir->filePath("report.xml"));
        QVERIFY(xml.open(QIODevice::ReadOnly));
        QCOMPARE(testing_support::xsdProblems(xml.readAll()), QString());
    }

    // The report names a step by its line as written and shows its command as it went out,
    // with the value in it.
    void aCapturedValueInTheReport() {
        writeFile("check.txt",
                  "AT+GSN\r\n=> matches (?<imei>\\d{15})\r\nAT+CGSN=${imei}\r\n=> contains OK\r\n");
        ScriptedDevice bench;
        testing_support::playScript(
            bench, {"AT+GSN -> 0 490154203237518$0D$0AOK$0D$0A", "AT+CGSN=490154203237518 -> 0 OK$0D$0A"});
        ChildProgram program(testing_support::sarvikRun(
            m_dir->path(),
            {"--port", QString::fromStdString(bench.path()), "--junit", "report.xml", "check.txt"}));
        QVERIFY(bench.play(program, 10000));
        QCOMPARE(program.wait(), 0);
        QFile xml(m_dir->filePath("report.xml"));
        QVERIFY(xml.open(QIODevice::ReadOnly));
        const QByteArray report = xml.readAll();
        QCOMPARE(testing_support::xsdProblems(report), QString());
        const qsizetype at = report.indexOf("<testcase name=\"строка 3: AT+CGSN=$24{imei}\"");
        QVERIFY2(at >= 0, report.constData());
        QVERIFY2(report.indexOf("<system-out>AT+CGSN=490154203237518&#13;\nOK&#13;</system-out>", at) > at,
                 report.constData());
    }
};

SARVIK_TEST_MAIN(PlanProgramTest)
#include "plan_program_test.moc"
