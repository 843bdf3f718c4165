/*
 * Checks how runner::junitXml, xmlEscaped, junitTimestamp and writeJUnitReport turn plans and step
 * results into a JUnit report and put it on disk. Most tests build Plan values from Step helpers
 * and pair each file's plan with a vector of StepResult in the same order. The XML is then checked
 * by the two schema checks (schemaProblems and xsdProblems) or compared with exact expected text.
 * One junitXml overload takes results per file. The other takes PortReport entries with optional
 * step output and a flag; with two ports and the flag set the suites are per port, and with one
 * port and the flag cleared they stay per file.
 */
#include "runner/junit_report.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>

#include "platform/record_file.h"
#include "runner/step_machine.h"
#include "support/junit_schema.h"
#include "support/runner_steps.h"
#include "support/small_file_system.h"
#include "support/test_main.h"

using runner::Plan;
using runner::Step;
using runner::StepResult;
using testing_support::commandStep;
using testing_support::schemaProblems;
using testing_support::stepResult;
using Status = runner::StepResult::Status;

namespace {

// Two files with a step of every kind, and texts that XML must escape.
struct Run {
    // One Plan per file, matched by index with results.
    std::vector<Plan> plans;
    // results[i][j] is the outcome of step j of plans[i], so both vectors must have the same
    // shape.
    std::vector<std::vector<StepResult>> results;
};

// The times follow on without gaps: 0–830, 830–1831 (1.001 s), 1831–1843, then 1843–1850 and a
// skipped step at 1850 that takes none. The suite times are therefore 1.843 and 0.007, and the run
// total is 1.850.
Run everyKind() {
    Run run;
    Step banner;
    banner.kind = Step::Kind::Await;
    banner.line = 1;
    banner.texts = {"READY"};
    run.plans.push_back(
        {"checks/boot.v2.txt", {banner, commandStep(2, "AT<&>\"'"), commandStep(4, "AT+GMR")}});
    // The file name holds '&' and the byte 0xFF, which is not valid UTF-8; the golden text shows
    // it as the UTF-8 replacement character in both the suite name and the classname.
    run.plans.push_back({"R&D \xFF.txt", {commandStep(1, "ATZ"), commandStep(2, "AT")}});
    // The Failed result gives no note, an expectation and the answer received; the Error and
    // Skipped results give only a note, which becomes the message of their error or skipped
    // element.
    run.results = {
        {stepResult(Status::Passed, 0, 830),
         stepResult(Status::Failed, 830, 1831, {}, "ответ, содержащий \"OK\", в пределах 1000 мс",
                    "ERR\x01]]>\r\n"),
         stepResult(Status::Passed, 1831, 1843)},
        {stepResult(Status::Error, 1843, 1850, "порт потерян: <gone>"),
         stepResult(Status::Skipped, 1850, 1850, "не выполнен: порт потерян: <gone>")},
    };
    return run;
}

}  // namespace

// The JUnit XML report: what CI systems require of it, escaped as XML wants it.
class JUnitReportTest : public QObject {
    Q_OBJECT
private slots:
    void meetsTheSchema() {
        const Run run = everyKind();
        const QByteArray xml =
            QByteArray::fromStdString(runner::junitXml(run.plans, run.results, "2026-12-14T09:05:03"));
        // An empty string means the schema check found nothing to report.
        QCOMPARE(schemaProblems(xml), QString());
    }

    // Every kind of run gives a report that the schema CI systems read it by accepts, and
    // whose counts agree with its test cases.
    void meetsTheCiSchema_data() {
        // One letter per step; the rows named for several files or for a report written before the
        // run are the ones that contain '|'.
        QTest::addColumn<QString>("letters");  // as testing_support::resultsOf() reads them
        QTest::newRow("every step passed") << "PP";
        QTest::newRow("failed, once late") << "FLP";
        QTest::newRow("the port lost") << "PES";
        QTest::newRow("stopped by a signal") << "PIS";
        QTest::newRow("the port did not open") << "UU";
        QTest::newRow("written before the run") << "NN|N";
        QTest::newRow("several files") << "PF|ES|P";
    }
    void meetsTheCiSchema() {
        QFETCH(QString, letters);
        const auto results = testing_support::resultsOf(letters);
        const QByteArray xml = QByteArray::fromStdString(
            runner::junitXml(testing_support::plansFor(results), results, "2026-12-14T09:05:03"));
        // The two checks are independent, and both must come back empty.
        QCOMPARE(testing_support::xsdProblems(xml), QString());
        QCOMPARE(schemaProblems(xml), QString());
    }

    // A step cut short by a signal keeps the time it ran, in its test case and in its
    // suite's time; one that never began takes none.
    void interruptedStepKeepsItsTime() {
        const std::vector<Plan> plans{
            {"a.txt", {commandStep(1, "AT"), commandStep(2, "ATI"), commandStep(3, "ATZ")}}};
        // Trace: step 1 is sent at 0 and answered at 12 (0.012). Step 2 is sent at 12 and cut by
        // the signal at 512 (0.500). Step 3 never begins (0.000, skipped). The suite therefore
        // spans 0.512.
        runner::StepMachine machine(plans, {});
        machine.start(0);
        machine.commandSent(0);
        machine.packetArrived(12, "OK");
        machine.commandSent(12);
        machine.stop(512, runner::StepMachine::Stop::Interrupted);
        const QString xml = QString::fromStdString(runner::junitXml(plans, machine.results(), ""));
        QStringList times;
        // Captures the element name and its time attribute in document order, so the list is the
        // suite followed by its cases.
        const QRegularExpression time("<(testsuite|testcase) [^>]*time=\"([^\"]*)\"");
        for (const QRegularExpressionMatch& m : time.globalMatch(xml))
            times << m.captured(1) + " " + m.captured(2);
        QCOMPARE(times,
                 (QStringList{"testsuite 0.512", "testcase 0.012", "testcase 0.500", "testcase 0.000"}));
        // The interrupted machine marks the unstarted step as skipped, and its message is carried
        // into the report.
        QVERIFY(xml.contains("<skipped message=\"прерван: остановлено сигналом SIGINT\"/>"));
    }

    // A failure tells in its body what came, whole up to 4096 bytes, and when it came; its
    // message on one line cuts what came after 200 bytes and still says when.
    void failureSaysWhenTheAnswerCame() {
        const std::vector<Plan> plans{{"a.txt", {commandStep(1, "AT")}}};
        const std::string note = "ответ пришёл целиком только через 51 мс";
        const std::vector<std::vector<StepResult>> results{
            {stepResult(Status::Failed, 0, 51, note, "ответ в пределах 50 мс", std::string(300, 'x'))}};
        const std::string xml = runner::junitXml(plans, results, "");
        // The attribute cuts the 300-byte answer to 200 bytes plus an ellipsis and states the full
        // count "(300 байт)". The note follows, and the inner quotes become &quot; because they
        // sit inside an attribute.
        const std::string message = "message=\"ожидался ответ в пределах 50 мс; пришло: &quot;" +
                                    std::string(200, 'x') + "…&quot; (300 байт), " + note + "\"";
        // The body is element text, so it keeps all 300 bytes and plain quotes, and the note goes
        // on a line of its own.
        const std::string body = ">ожидался: ответ в пределах 50 мс\nпришло: \"" + std::string(300, 'x') +
                                 "\"\n" + note + "</failure>";
        QVERIFY2(xml.find(message) != std::string::npos, xml.c_str());
        QVERIFY2(xml.find(body) != std::string::npos, xml.c_str());
    }

    // Each test case carries what its step showed, as the log shows it (Windows-1251 as
    // UTF-8, what XML cannot carry as the rest of the report escapes it), passing or not;
    // a step that showed nothing carries nothing.
    void stepOutput_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("shown");  // Windows-1251
        QTest::addColumn<int>("leftOut");
        QTest::addColumn<QString>("element");  // "" when none
        // In element text a bare CR becomes &#13; while LF stays as it is.
        QTest::newRow("a step that passed") << int(Status::Passed) << QByteArray("AT\r\nOK\r") << 0
                                            << "<system-out>AT&#13;\nOK&#13;</system-out>";
        QTest::newRow("nothing shown") << int(Status::Passed) << QByteArray() << 0 << QString();
        // The Windows-1251 bytes arrive as UTF-8 text and markup is escaped. Each control byte
        // (0x01 and 0x1B) becomes U+FFFD, and "]]>" is broken as "]]&gt;".
        QTest::newRow("Cyrillic, markup and control bytes")
            << int(Status::Failed) << QByteArray("\xCE\xCA <&> \x01\x1B[0m]]>") << 0
            << "<system-out>ОК &lt;&amp;&gt; \uFFFD\uFFFD[0m]]&gt;</system-out>";
        // A nonzero leftOut adds a closing line that gives how many bytes were not shown, here
        // 70000.
        QTest::newRow("cut after the bound")
            << int(Status::Error) << QByteArray("xyz") << 70000
            << "<system-out>xyz\n… вывод шага обрезан: не показано ещё 70000 байт</system-out>";
        QTest::newRow("a step skipped after the signal")
            << int(Status::Skipped) << QByteArray("ATI\r") << 0 << "<system-out>ATI&#13;</system-out>";
    }
    void stepOutput() {
        QFETCH(int, status);
        QFETCH(QByteArray, shown);
        QFETCH(int, leftOut);
        QFETCH(QString, element);
        const std::vector<Plan> plans{{"a.txt", {commandStep(1, "AT")}}};
        const std::vector<std::vector<StepResult>> results{
            {stepResult(Status(status), 0, 5, "не выполнен", "ответ", "OK")}};
        // Step output is indexed like results, one vector per file and one entry per step, each
        // holding the bytes shown and the count left out.
        const std::vector<std::vector<runner::StepOutput>> output{
            {{shown.toStdString(), static_cast<std::size_t>(leftOut)}}};
        const QByteArray xml = QByteArray::fromStdString(
            runner::junitXml(plans, {runner::PortReport{"/dev/ttyUSB0", &results, &output}}, "", false));
        QCOMPARE(testing_support::xsdProblems(xml), QString());
        QCOMPARE(schemaProblems(xml), QString());
        const qsizetype at = xml.indexOf("<system-out>");
        // 13 is the length of "</system-out>", so the slice ends just after the closing tag; when
        // there is no element the expected value is the empty string.
        QCOMPARE(at < 0 ? QString() : QString::fromUtf8(xml.mid(at, xml.indexOf("</system-out>") + 13 - at)),
                 element);
        // Last in its test case, after what the step's verdict says.
        if (at >= 0) QVERIFY(xml.mid(at).contains("</system-out>\n    </testcase>"));
        // One port: its suites are the files', as before.
        QVERIFY(xml.contains("<testsuite name=\"a.txt\""));
    }

    // On several ports, one suite for each, named as the port; the same file on two boards
    // makes a class for each board.
    void suitePerPort() {
        const std::vector<Plan> plans{{"boot.txt", {commandStep(1, "AT")}},
                                      {"net.txt", {commandStep(1, "ATI")}}};
        const std::vector<std::vector<StepResult>> first{{stepResult(Status::Passed, 0, 5)},
                                                         {stepResult(Status::Passed, 5, 9)}};
        const std::vector<std::vector<StepResult>> second{
            {stepResult(Status::Failed, 0, 1000, {}, "ответ", "")},
            {stepResult(Status::Skipped, 1000, 1000, "не выполнен")}};
        // Two ports with the flag set give one suite per port in the order the ports are given.
        const std::string xml =
            runner::junitXml(plans,
                             {runner::PortReport{"/dev/ttyUSB0", &first, nullptr},
                              runner::PortReport{"rfc2217://rack:4001", &second, nullptr}},
                             "2026-12-14T09:05:03", true);
        const QByteArray bytes = QByteArray::fromStdString(xml);
        QCOMPARE(testing_support::xsdProblems(bytes), QString());
        QCOMPARE(schemaProblems(bytes), QString());
        const std::string expected =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<testsuites name=\"sarvik-run\" tests=\"4\" failures=\"1\" errors=\"0\" time=\"1.009\">\n"
            "  <testsuite name=\"/dev/ttyUSB0\" tests=\"2\" failures=\"0\" errors=\"0\" skipped=\"0\" "
            "time=\"0.009\" timestamp=\"2026-12-14T09:05:03\">\n"
            "    <testcase name=\"строка 1: AT\" classname=\"sarvik-run.ttyUSB0.boot\" time=\"0.005\"/>\n"
            "    <testcase name=\"строка 1: ATI\" classname=\"sarvik-run.ttyUSB0.net\" time=\"0.004\"/>\n"
            "  </testsuite>\n"
            "  <testsuite name=\"rfc2217://rack:4001\" tests=\"2\" failures=\"1\" errors=\"0\" skipped=\"1\" "
            "time=\"1.000\" timestamp=\"2026-12-14T09:05:03\">\n"
            "    <testcase name=\"строка 1: AT\" classname=\"sarvik-run.rfc2217___rack_4001.boot\" "
            "time=\"1.000\">\n";
        // Only the prefix up to the first case of the second port is compared exactly; that case's
        // failure body is not pinned here.
        QCOMPARE(QString::fromStdString(xml.substr(0, expected.size())), QString::fromStdString(expected));
        // The same file on the second port still gets its own classname, ending in ".net".
        QVERIFY(
            xml.find("<testcase name=\"строка 1: ATI\" classname=\"sarvik-run.rfc2217___rack_4001.net\"") !=
            std::string::npos);
    }

    // The whole report of a run, byte for byte.
    void golden() {
        const Run run = everyKind();
        const std::string xml = runner::junitXml(run.plans, run.results, "2026-12-14T09:05:03");
        // In the command name '<', '&' and '>' are escaped, '"' appears as $22 and the apostrophe
        // is left as is. Bytes 0x01, CR and LF in the answer appear as $01, $0D and $0A.
        // "checks/boot.v2.txt" yields the classname stem "boot_v2". Only the suites carry a
        // skipped count; testsuites has none.
        const std::string expected =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<testsuites name=\"sarvik-run\" tests=\"5\" failures=\"1\" errors=\"1\" time=\"1.850\">\n"
            "  <testsuite name=\"checks/boot.v2.txt\" tests=\"3\" failures=\"1\" errors=\"0\" skipped=\"0\" "
            "time=\"1.843\" timestamp=\"2026-12-14T09:05:03\">\n"
            "    <testcase name=\"строка 1: await &quot;READY&quot;\" classname=\"sarvik-run.boot_v2\" "
            "time=\"0.830\"/>\n"
            "    <testcase name=\"строка 2: AT&lt;&amp;&gt;$22'\" classname=\"sarvik-run.boot_v2\" "
            "time=\"1.001\">\n"
            "      <failure message=\"ожидался ответ, содержащий &quot;OK&quot;, в пределах 1000 мс; пришло: "
            "&quot;ERR$01]]&gt;$0D$0A&quot;\" type=\"answer\">ожидался: ответ, содержащий \"OK\", в пределах "
            "1000 мс\n"
            "пришло: \"ERR$01]]&gt;$0D$0A\"</failure>\n"
            "    </testcase>\n"
            "    <testcase name=\"строка 4: AT+GMR\" classname=\"sarvik-run.boot_v2\" time=\"0.012\"/>\n"
            "  </testsuite>\n"
            "  <testsuite name=\"R&amp;D \xEF\xBF\xBD.txt\" tests=\"2\" failures=\"0\" errors=\"1\" "
            "skipped=\"1\" "
            "time=\"0.007\" timestamp=\"2026-12-14T09:05:03\">\n"
            "    <testcase name=\"строка 1: ATZ\" classname=\"sarvik-run.R&amp;D \xEF\xBF\xBD\" "
            "time=\"0.007\">\n"
            "      <error message=\"порт потерян: &lt;gone&gt;\" type=\"port\"/>\n"
            "    </testcase>\n"
            "    <testcase name=\"строка 2: AT\" classname=\"sarvik-run.R&amp;D \xEF\xBF\xBD\" "
            "time=\"0.000\">\n"
            "      <skipped message=\"не выполнен: порт потерян: &lt;gone&gt;\"/>\n"
            "    </testcase>\n"
            "  </testsuite>\n"
            "</testsuites>\n";
        // Compared as QString so that a mismatch shows readable text.
        QCOMPARE(QString::fromStdString(xml), QString::fromStdString(expected));
    }

    // A run without a time stamp, and one with no steps run at all.
    void withoutTimestamp() {
        const Run run = everyKind();
        const std::string xml = runner::junitXml(run.plans, run.results, "");
        // An empty timestamp drops the attribute everywhere, and the report must still pass the
        // schema check.
        QVERIFY(xml.find("timestamp") == std::string::npos);
        QCOMPARE(schemaProblems(QByteArray::fromStdString(xml)), QString());
    }

    void escaped_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<QByteArray>("attribute");
        QTest::newRow("markup") << QByteArray("<a & \"b\" 'c'>") << QByteArray("&lt;a &amp; \"b\" 'c'&gt;")
                                << QByteArray("&lt;a &amp; &quot;b&quot; 'c'&gt;");
        // Element text keeps LF and tab and escapes only CR. An attribute escapes all three as
        // character references, because XML attribute-value normalisation would otherwise turn
        // them into spaces.
        QTest::newRow("line breaks") << QByteArray("a\nb\tc\rd") << QByteArray("a\nb\tc&#13;d")
                                     << QByteArray("a&#10;b&#9;c&#13;d");
        // Control characters other than tab, LF and CR cannot appear in XML 1.0, so each one
        // becomes U+FFFD in both modes.
        QTest::newRow("control characters") << QByteArray(
                                                   "a\x01\x1F"
                                                   "b")
                                            << QByteArray(
                                                   "a\xEF\xBF\xBD\xEF\xBF\xBD"
                                                   "b")
                                            << QByteArray(
                                                   "a\xEF\xBF\xBD\xEF\xBF\xBD"
                                                   "b");
        // A lone lead byte 0xC3 at the end is an incomplete UTF-8 sequence, and it is replaced by
        // U+FFFD.
        QTest::newRow("not UTF-8") << QByteArray("a\xC3") << QByteArray("a\xEF\xBF\xBD")
                                   << QByteArray("a\xEF\xBF\xBD");
        QTest::newRow("Cyrillic and signs") << QByteArray("Ж№€") << QByteArray("Ж№€") << QByteArray("Ж№€");
        // A four-byte sequence outside the BMP passes through unchanged.
        QTest::newRow("outside the BMP") << QByteArray("\xF0\x9F\x98\x80") << QByteArray("\xF0\x9F\x98\x80")
                                         << QByteArray("\xF0\x9F\x98\x80");
    }
    void escaped() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, element);
        QFETCH(QByteArray, attribute);
        // The second argument selects attribute escaping when true.
        QCOMPARE(QByteArray::fromStdString(runner::xmlEscaped(text.toStdString(), false)), element);
        QCOMPARE(QByteArray::fromStdString(runner::xmlEscaped(text.toStdString(), true)), attribute);
    }

    void timestamp() {
        // Only the first three fields and the fifth to seventh reach the text, each zero-padded;
        // the fourth and eighth fields do not appear. For example, month 1 and day 2 become
        // "01-02".
        QCOMPARE(runner::junitTimestamp({2026, 12, 14, 1, 9, 5, 3, 7}), std::string("2026-12-14T09:05:03"));
        QCOMPARE(runner::junitTimestamp({2027, 1, 2, 6, 23, 59, 59, 999}),
                 std::string("2027-01-02T23:59:59"));
    }

    // The file is written whole, or the reason is given.
    void written() {
        QTemporaryDir dir;
        const QString path = dir.filePath("report.xml");
        // Success gives an empty optional; failure gives the error text.
        QVERIFY(!runner::writeJUnitReport(path.toStdString(), "<testsuites/>\n"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("<testsuites/>\n"));
        const QString nowhere = dir.filePath("no/such/folder/report.xml");
        // The error text is the path, ": " and strerror(ENOENT), because a folder in the path does
        // not exist.
        QCOMPARE(QString::fromStdString(runner::writeJUnitReport(nowhere.toStdString(), "x").value_or("")),
                 nowhere + ": " + QString::fromLocal8Bit(std::strerror(ENOENT)));
    }

    // The report is written twice, the second time with every answer in it, so larger: on a
    // disk with no room for the larger one the first stays whole, and the message says so.
    void fullDiskKeepsTheEarlierReport() {
        const testing_support::SmallFileSystem disk;
        // Skips the test when the small file system cannot be set up and reports why.
        if (!disk.problem().isEmpty()) QSKIP(qPrintable(disk.problem()));
        Plan plan{"check.txt", {}};
        std::vector<StepResult> notRun, ran;
        // Forty failing steps, each with a 200-byte answer, make the later report much larger than
        // the one written before the run.
        for (int line = 1; line <= 40; ++line) {
            plan.steps.push_back(commandStep(line, "AT+STEP" + std::to_string(line)));
            notRun.push_back(stepResult(Status::NotRun));
            ran.push_back(stepResult(Status::Failed, line * 10, line * 10 + 5, {}, "ответ, содержащий \"OK\"",
                                     std::string(200, 'E')));
        }
        const std::string first = runner::junitXml({plan}, {notRun}, "2026-12-14T09:05:03");
        const std::string last = runner::junitXml({plan}, {ran}, "2026-12-14T09:05:03");
        // The gap must exceed 8192 bytes.
        QVERIFY(last.size() > first.size() + 8192);
        const std::string report = disk.path("report.xml");
        QVERIFY(!runner::writeJUnitReport(report, first));
        // Takes up the room left on the small disk after the first report.
        disk.fill("filler");

        // The message is the path, strerror(ENOSPC) and platform::kOldFileKept, joined as shown.
        QCOMPARE(QString::fromStdString(runner::writeJUnitReport(report, last).value_or(std::string())),
                 QString::fromStdString(report) + ": " + QString::fromLocal8Bit(std::strerror(ENOSPC)) +
                     ", " + QString::fromUtf8(platform::kOldFileKept));
        QFile kept(QString::fromStdString(report));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray::fromStdString(first));
        // Hidden entries are listed too, so this proves the failed write left nothing besides the
        // filler and the report.
        QCOMPARE(
            QDir(disk.folder())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
            (QStringList{"filler", "report.xml"}));
    }
};

SARVIK_TEST_MAIN(JUnitReportTest)
#include "junit_report_test.moc"
