/*
 * Runs the runner as a child process against scripted devices on pseudo-terminals, ser2net servers
 * and a silent TCP server, and checks its exit status, the step lines on standard error, the bytes
 * each device received, and the log, JUnit report and capture files it writes. Each test works in
 * a fresh temporary folder from init: it writes a check file there, scripts a ScriptedDevice's
 * answers, starts the child through sarvikRun with that folder as working directory, and lets the
 * device play against the program until it ends or a time limit passes. Data-driven tests pair a
 * _data table with a test that fetches its columns. Expected report lines write PORT where a
 * device path stands and N for durations, and are compared only after reportedLines has been given
 * that path.
 */
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>

#include "app/cfg_terminal_record.h"
#include "platform/record_file.h"
#include "runner/expectation.h"
#include "runner/port_names.h"
#include "runner/run_options.h"
#include "support/child_program.h"
#include "support/device_script.h"
#include "support/holder_process.h"
#include "support/junit_schema.h"
#include "support/lrzsz_receiver.h"
#include "support/pty_device.h"
#include "support/runner_program.h"
#include "support/scripted_device.h"
#include "support/ser2net_server.h"
#include "support/silent_server.h"
#include "support/small_file_system.h"
#include "support/test_main.h"

using testing_support::ChildProgram;
using testing_support::escaped;
using testing_support::playScript;
using testing_support::ScriptedDevice;

// sarvik-run as a user runs it, against a scripted device on a pseudo-terminal: what it
// puts on the wire, what it reports step by step, and how it exits.
class RunProgramTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    // Writes bytes to a path relative to the test's temporary folder, truncating any file already
    // there; subfolders in the name must have been made first. A failed open records a failure
    // and, as QVERIFY returns, leaves only this helper, so the calling test carries on.
    void writeFile(const QString& name, const QByteArray& bytes) {
        QFile f(m_dir->filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private slots:
    // Qt Test calls this before each test function and each data row, so every run gets an empty
    // folder; replacing the pointer destroys the previous QTemporaryDir, which removes its folder
    // by default.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    // Each device entry is read by playScript; the rows use "COMMAND -> delay bytes" with several
    // sends joined by "; ", "@open" for what the device says as soon as the port opens, and
    // "vanish" for a device that disappears. Status is the exit code: 0 all passed, 1 a step
    // failed, 2 a port, usage or file error.
    void verdicts_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("arguments");  // after "--port DEVICE"
        QTest::addColumn<QStringList>("device");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("report");  // standard error
        QTest::addColumn<QString>("wire");        // what the device received, with $XX escapes
        using L = QStringList;
        // The two summaries differ only in the step count, one step for the single-command rows
        // and two for the two-command rows.
        const QString passed1 = "sarvik-run: PASSED: пройдены все шаги (шагов: 1, файлов: 1)";
        const QString passed2 = "sarvik-run: PASSED: пройдены все шаги (шагов: 2, файлов: 1)";
        // PORT stands for the scripted device's path, as reportedLines rewrites it.
        const QString gone = "порт потерян: PORT пропал: устройство отключено или больше не отвечает";

        QTest::newRow("answers as expected")
            << QByteArray("AT\r\n=> contains OK\r\nATI\r\n=> matches V\\d+\\.\\d+\r\n") << L{}
            << L{"AT -> 0 OK$0D$0A", "ATI -> 0 Sarvik V1.08$0D$0AOK$0D$0A"} << 0
            << L{"PASS  check.txt:1  AT  (N мс)", "PASS  check.txt:3  ATI  (N мс)", passed2} << "AT$0DATI$0D";
        // The answer comes 150 ms after AT, well inside the 2000 ms window set by within.
        QTest::newRow("an answer after a pause, in time")
            << QByteArray("AT\r\n=> within 2000\r\n") << L{} << L{"AT -> 150 OK$0D$0A"} << 0
            << L{"PASS  check.txt:1  AT  (N мс)", passed1} << "AT$0D";
        // An answer at 700 ms is outside a 100 ms window: the step fails as if nothing came, and
        // the exit status is 1.
        QTest::newRow("an answer too late")
            << QByteArray("AT\r\n=> within 100\r\n") << L{} << L{"AT -> 700 OK$0D$0A"} << 1
            << L{"FAIL  check.txt:1  AT  (N мс): ожидался ответ в пределах 100 мс; пришло: ничего",
                 "sarvik-run: FAILED: не пройдено шагов: 1 из 1 (check.txt:1)"}
            << "AT$0D";
        // AT has no scripted answer and no expectation line, yet still fails: a command waits for
        // some answer within --answer-timeout, here 200 ms. The failure does not stop the run, so
        // ATI is still sent and passes.
        QTest::newRow("a silent device, and the run goes on")
            << QByteArray("AT\r\nATI\r\n") << L{"--answer-timeout", "200"} << L{"ATI -> 0 OK$0D$0A"} << 1
            << L{"FAIL  check.txt:1  AT  (N мс): ожидался ответ в пределах 200 мс; пришло: ничего",
                 "PASS  check.txt:2  ATI  (N мс)",
                 "sarvik-run: FAILED: не пройдено шагов: 1 из 2 (check.txt:1)"}
            << "AT$0DATI$0D";
        // Bytes that are not text come back quoted in the failure line: control bytes as $XX
        // escapes, the two high bytes as the letters this row expects.
        QTest::newRow("garbage") << QByteArray("AT\r\n=> contains OK\r\n") << L{"--answer-timeout", "200"}
                                 << L{"AT -> 0 $00$FF$C0$0D$0A"} << 1
                                 << L{"FAIL  check.txt:1  AT  (N мс): ожидался ответ, содержащий \"OK\", в "
                                      "пределах 200 мс; пришло: "
                                      "\"$00яА$0D$0A\"",
                                      "sarvik-run: FAILED: не пройдено шагов: 1 из 1 (check.txt:1)"}
                                 << "AT$0D";
        QTest::newRow("a boot banner awaited")
            << QByteArray("=> await READY\r\n=> within 3000\r\nAT\r\n") << L{}
            << L{"@open -> 50 boot$0D$0A; 100 READY$0D$0A", "AT -> 0 OK$0D$0A"} << 0
            << L{"PASS  check.txt:1  await \"READY\"  (N мс)", "PASS  check.txt:3  AT  (N мс)", passed2}
            << "AT$0D";
        // A device that vanishes during ATI turns that step into ERROR and skips the rest; the
        // summary counts the interrupted step as done (2 of 3) but neither passed nor failed, and
        // the status is 2.
        QTest::newRow("the device vanishes")
            << QByteArray("AT\r\nATI\r\nATZ\r\n") << L{} << L{"AT -> 0 OK$0D$0A", "ATI -> vanish"} << 2
            << L{"PASS  check.txt:1  AT  (N мс)", "ERROR check.txt:2  ATI  (N мс): " + gone,
                 "SKIP  check.txt:3  ATZ: не выполнен: " + gone,
                 "sarvik-run: PORT ERROR: check.txt:2: " + gone +
                     "; выполнено шагов: 2 из 3, пройдено: 1, не пройдено: 0"}
            << "AT$0DATI$0D";
        // With -q the PASS line of ATI is dropped; failures and the summary still appear.
        QTest::newRow("quiet")
            << QByteArray("AT\r\nATI\r\n") << L{"-q", "--answer-timeout", "200"} << L{"ATI -> 0 OK$0D$0A"}
            << 1
            << L{"FAIL  check.txt:1  AT  (N мс): ожидался ответ в пределах 200 мс; пришло: ничего",
                 "sarvik-run: FAILED: не пройдено шагов: 1 из 2 (check.txt:1)"}
            << "AT$0DATI$0D";
        // With --hex the command line is read as hexadecimal byte pairs and the expectation holds
        // raw bytes; the tail $0D is appended, so four bytes go out.
        QTest::newRow("hexadecimal pairs, a tail and a byte expected")
            << QByteArray("01 02 03\r\n=> contains $06$0D\r\n") << L{"--hex", "--tail", "$0D"}
            << L{"$01$02$03 -> 0 $06$0D"} << 0 << L{"PASS  check.txt:1  01 02 03  (N мс)", passed1}
            << "$01$02$03$0D";
        // The bracket in the tail asks for a checksum of the command's bytes; the device only
        // answers the exact bytes ABC*01 followed by CR, so any other checksum would leave the
        // step without an answer.
        QTest::newRow("a checksum of the command in the tail")
            << QByteArray("ABC\r\n") << L{"--tail", "*[XOR_8 (1..n)]$0D"} << L{"ABC*01 -> 0 OK$0D$0A"} << 0
            << L{"PASS  check.txt:1  ABC  (N мс)", passed1} << "ABC*01$0D";
        // With --period 150 the commands are sent on a 150 ms period; the answers end in CR alone.
        QTest::newRow("periodic") << QByteArray("A\r\nB\r\n") << L{"--period", "150"}
                                  << L{"A -> 0 a$0D", "B -> 0 b$0D"} << 0
                                  << L{"PASS  check.txt:1  A  (N мс)", "PASS  check.txt:2  B  (N мс)",
                                       passed2}
                                  << "A$0DB$0D";
        // AT's answer carries a trailing "> " after its OK line. That tail belongs to the AT step,
        // so ATI must see only ERR and fail; if the leftover reached the next step, ATI would pass
        // wrongly.
        QTest::newRow("what came after the line found is that step's, not the next one's")
            << QByteArray("AT\r\n=> contains OK\r\nATI\r\n=> contains >\r\n") << L{"--answer-timeout", "200"}
            << L{"AT -> 0 OK$0D$0A> ", "ATI -> 0 ERR$0D$0A"} << 1
            << L{"PASS  check.txt:1  AT  (N мс)",
                 "FAIL  check.txt:3  ATI  (N мс): ожидался ответ, содержащий \">\", в пределах 200 мс; "
                 "пришло: "
                 "\"ERR$0D$0A\"",
                 "sarvik-run: FAILED: не пройдено шагов: 1 из 2 (check.txt:3)"}
            << "AT$0DATI$0D";
        // A pattern with catastrophic backtracking against forty a's and a "!": the step must fail
        // with the check broken off, well before its 60000 ms window, because the device plays for
        // at most 10000 ms.
        QTest::newRow("a pattern that backtracks without end")
            << QByteArray("AT\r\n=> matches (a+)+$\r\n=> within 60000\r\n") << L{}
            << L{"AT -> 0 aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!"} << 1
            << L{"FAIL  check.txt:1  AT  (N мс): ожидался ответ, совпадающий с /(a+)+$/, в пределах 60000 "
                 "мс; "
                 "пришло: \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!\", проверка /(a+)+$/ прервана: перебор "
                 "вариантов превысил предел",
                 "sarvik-run: FAILED: не пройдено шагов: 1 из 1 (check.txt:1)"}
            << "AT$0D";
        // A second --port is one more port that the file plays on, not the one instead of the first.
        QTest::newRow("a second port that does not open")
            << QByteArray("AT\r\n") << L{"--port", "/dev/sarvik-run-test-none"} << L{"AT -> 0 OK$0D$0A"} << 2
            << L{"sarvik-run: PORT ERROR: порт не открылся. /dev/sarvik-run-test-none: No such file or "
                 "directory.",
                 "PASS  PORT  check.txt:1  AT  (N мс)", "sarvik-run: PORT: " + passed1.mid(12),
                 "sarvik-run: PORT ERROR: портов: 2, пройдены все шаги: 1, не пройдены: 0, ошибка порта: 1"}
            << "AT$0D";
        // A usage error, --bits 9 outside 5 to 8, ends with status 2 before any port is opened:
        // the device has no script and receives nothing.
        QTest::newRow("a usage error")
            << QByteArray("AT\r\n") << L{"--bits", "9"} << L{} << 2
            << L{"sarvik-run: параметр --bits ждёт число бит данных, от 5 до 8, а не «9»",
                 "Подробнее: sarvik-run --help"}
            << "";
        // An unknown expectation keyword refuses the whole file with status 2; the message lists
        // the keywords that exist and nothing reaches the wire.
        QTest::newRow("a file that is refused") << QByteArray("AT\r\n=> contain OK\r\n") << L{} << L{} << 2
                                                << L{"sarvik-run: check.txt:2: неизвестное ожидание "
                                                     "\"contain\": есть contains, matches, within, await, "
                                                     "never, never-matches, retry, include, "
                                                     "dtr, rts, pulse, break, wait, send-file, xmodem, xmodem-1k и ymodem"}
                                                << "";
    }
    // Order matters: the file and the device script are ready before the child starts. The row's
    // arguments come after the bench's --port, so an extra --port in a row adds a port rather than
    // replacing it.
    void verdicts() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, device);
        QFETCH(int, status);
        QFETCH(QStringList, report);
        QFETCH(QString, wire);
        writeFile("check.txt", file);
        ScriptedDevice bench;
        playScript(bench, device);
        ChildProgram program(testing_support::sarvikRun(
            m_dir->path(), QStringList{"--port", QString::fromStdString(bench.path())} + arguments +
                               QStringList{"check.txt"}));
        // Pumps the device against the program until the program ends or 10000 ms pass; false
        // means it did not finish in time.
        QVERIFY(bench.play(program, 10000));
        QCOMPARE(program.wait(), status);
        QCOMPARE(testing_support::reportedLines(program.errors(), bench.path()), report);
        // Everything the runner reports goes to standard error; standard output must stay empty.
        QCOMPARE(program.output(), std::string());
        // escaped turns the $XX notation of the table into raw bytes before comparing.
        QCOMPARE(bench.received(), escaped(wire));
    }

    // The port, the line, the data mode, the tail, TimeRX and the stamps come from a
    // working folder's settings, as the window saved them.
    void settingsOfAWorkingFolder() {
        // No --port, --baud, --hex or --tail is given on the command line: all of them must come
        // from the CfgTerminal file written below.
        ScriptedDevice bench;
        app::CfgTerminalRecord record;
        record.setPortName(bench.path());
        record.setBaudIndex(7);  // 115200
        record.setBitsIndex(3);  // 8
        // Index 0 of the stop bits list.
        record.setStopBitsIndex(0);
        record.setDataMode(2);  // HEX
        record.setTail("$0D");
        // TimeRX of 20 ms decides how received bytes are grouped into log lines.
        record.setTimeRXMs(20);
        // Makes each log line start with a time stamp, which the pattern below requires.
        record.setShowTime(true);
        QVERIFY(QDir(m_dir->path()).mkdir("folder"));
        // The record is saved in its binary form under the name the window uses, inside the folder
        // given to --settings.
        writeFile("folder/CfgTerminal", QByteArray::fromStdString(record.bytes()));
        writeFile("check.txt", "01 02 03\r\n=> contains $06\r\n");
        // The device answers the three bytes at once with a single 0x06.
        bench.answer("\x01\x02\x03", {{0, "\x06"}});
        speed_t speed = 0;
        // Reads the line settings through the pseudo-terminal's master while the command is being
        // heard, that is while the runner still holds the port with the speed it set; 0 stays if
        // tcgetattr fails.
        bench.heard = [&](const std::string&) {
            termios line{};
            if (::tcgetattr(bench.pty().masterFd(), &line) == 0) speed = cfgetospeed(&line);
        };
        ChildProgram program(testing_support::sarvikRun(
            m_dir->path(), {"--settings", "folder", "--log", "run.log", "check.txt"}));
        QVERIFY(bench.play(program, 10000));
        QCOMPARE(program.wait(), 0);
        QCOMPARE(bench.received(), std::string("\x01\x02\x03\r"));
        // Baud index 7 in the record must reach the line as 115200.
        QCOMPARE(speed, speed_t(B115200));
        QFile log(m_dir->filePath("run.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // Anchored at both ends, so the log holds exactly two lines: the sent bytes as hexadecimal
        // with the tail shown as $0D, marked ">", then the received byte marked "<", each with an
        // HH:MM:SS:mmm stamp and ending in CR LF.
        const QRegularExpression lines(
            "^ \\[ \\d\\d:\\d\\d:\\d\\d:\\d{3} > \\] 01 02 03\\$0D\r\n \\[ \\d\\d:\\d\\d:\\d\\d:\\d{3} < \\] "
            "06\r\n$");
        const QString written = QString::fromLatin1(log.readAll());
        QVERIFY2(lines.match(written).hasMatch(), qPrintable(written));
    }

    // Run by root, the log and the report go nowhere near a file that someone else put at
    // their names: a second link to a root-only file, in a folder of another user's, or
    // another user's own file in a shared sticky folder, which he would read and could
    // change afterwards. The run stops before the port is touched and says why.
    void plantedFilesStopTheRun_data() {
        // hardLink true: shared/out is a second link to a root-only file in a folder owned by
        // another user. False: shared/out is another user's own writable file in a sticky
        // world-writable folder.
        QTest::addColumn<QString>("option");
        QTest::addColumn<bool>("hardLink");  // else another user's file in a sticky folder
        QTest::newRow("--log, a hard link") << "--log" << true;
        QTest::newRow("--log, another user's file") << "--log" << false;
        QTest::newRow("--junit, a hard link") << "--junit" << true;
        QTest::newRow("--junit, another user's file") << "--junit" << false;
        QTest::newRow("--capture, a hard link") << "--capture" << true;
        QTest::newRow("--capture, another user's file") << "--capture" << false;
    }
    // Each option that writes a file must refuse shared/out, keep its contents and owner, and stop
    // the run with status 2 before anything is sent.
    void plantedFilesStopTheRun() {
        QFETCH(QString, option);
        QFETCH(bool, hardLink);
        // chown to another user needs root, so the test only means something under euid 0.
        if (::geteuid() != 0) QSKIP("only root can give files to other users");
        writeFile("check.txt", "AT\r\n=> contains OK\r\n");
        QVERIFY(QDir(m_dir->path()).mkdir("shared"));
        QVERIFY(QDir(m_dir->path()).mkdir("vault"));
        const QByteArray shared = m_dir->filePath("shared").toLocal8Bit();
        const QByteArray out = m_dir->filePath("shared/out").toLocal8Bit();
        // The file whose contents must survive: the linked-to secret in the hard link case,
        // otherwise shared/out itself.
        const QByteArray file = hardLink ? m_dir->filePath("vault/secret").toLocal8Bit() : out;
        writeFile(hardLink ? "vault/secret" : "shared/out", "precious");
        // Any uid other than 0 serves as the other user.
        const uid_t other = 65534;
        if (hardLink) {
            // The secret stays root-owned with mode 0600; the link puts it into shared, and shared
            // is then handed to the other user.
            QCOMPARE(::chmod(file.constData(), 0600), 0);
            QCOMPARE(::link(file.constData(), out.constData()), 0);
            QCOMPARE(::chown(shared.constData(), other, other), 0);
        } else {
            // The planted file belongs to the other user and is writable by all; mode 01777 makes
            // shared world-writable with the sticky bit, as a shared temporary folder is.
            QCOMPARE(::chown(file.constData(), other, other), 0);
            QCOMPARE(::chmod(file.constData(), 0666), 0);
            QCOMPARE(::chmod(shared.constData(), 01777), 0);
        }
        ScriptedDevice bench;
        bench.answer("AT", {{0, "OK\r\n"}});
        ChildProgram program(testing_support::sarvikRun(
            m_dir->path(),
            {"--port", QString::fromStdString(bench.path()), option, "shared/out", "check.txt"}));
        QVERIFY(bench.play(program, 10000));
        QCOMPARE(program.wait(), 2);
        // The expected reason text comes from the same constants the platform code reports, one
        // per kind of planted file.
        const char* why = hardLink ? platform::kHardLinkNotWritten : platform::kPlantedFileNotWritten;
        QCOMPARE(testing_support::reportedLines(program.errors(), bench.path()),
                 QStringList{"sarvik-run: shared/out: " + QString::fromUtf8(why)});
        // Nothing on the wire proves the run stopped before the port was used.
        QCOMPARE(bench.received(), std::string());
        QFile kept(QString::fromLocal8Bit(file));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("precious"));
        struct stat st {};
        QCOMPARE(::stat(file.constData(), &st), 0);
        // Owner is unchanged: root for the hard link's target, the other user for the planted
        // file.
        QCOMPARE(st.st_uid, hardLink ? uid_t(0) : other);
    }

    // The capture keeps the bytes both ways as they went over the line, whatever the log
    // makes of them, and sarvik-capture gives them back, or the log's lines.
    void aCaptureOfTheRun() {
        writeFile("check.txt", "AT\r\n=> contains OK\r\n");
        ScriptedDevice bench;
        // The length is given explicitly so the NUL byte and the 0xFF after it are part of the
        // answer rather than ending the literal.
        bench.answer("AT", {{0, std::string("\r\nOK\r\n\0\xff", 8)}});
        ChildProgram program(testing_support::sarvikRun(
            m_dir->path(),
            {"--port", QString::fromStdString(bench.path()), "--capture", "run.pcap", "check.txt"}));
        QVERIFY(bench.play(program, 10000));
        QCOMPARE(program.wait(), 0);
        // Runs the capture reader on the given arguments in the same folder, returning -1 and "no
        // end" if it does not finish within 10000 ms, otherwise its status with standard output
        // and standard error joined.
        auto capture = [&](const QStringList& arguments) {
            ChildProgram reader(testing_support::sarvikCapture(m_dir->path(), arguments));
            if (!reader.finish(10000)) return std::make_pair(-1, std::string("no end"));
            const int status = reader.wait();
            return std::make_pair(status, reader.output() + reader.errors());
        };
        // The sent direction is the command as it went out, tail included.
        QCOMPARE(capture({"--sent", "run.pcap"}), std::make_pair(0, std::string("AT\r")));
        // The received direction keeps every byte, NUL and 0xFF too, whatever the log would make
        // of them.
        QCOMPARE(capture({"--received", "run.pcap"}), std::make_pair(0, std::string("\r\nOK\r\n\0\xff", 8)));
        // As a hexadecimal log with a 5000 ms TimeRX, each direction's bytes fall into one line
        // each, rendered as the window's log would render them.
        QCOMPARE(capture({"--log", "--hex", "--timeout-rx", "5000", "run.pcap"}),
                 std::make_pair(0, std::string("41 54 0D\r\n0D 0A 4F 4B 0D 0A 00 FF\r\n")));
        // A file that is not a pcap capture is refused with status 1 and one line on the error
        // stream.
        QCOMPARE(capture({"--received", "check.txt"}),
                 std::make_pair(1, std::string("sarvik-capture: check.txt: это не файл pcap\n")));
    }

    // A disk that fills up mid-run: the capture stops, said once on the error stream, the
    // run goes on, and the file keeps every chunk before the one that did not fit, whole.
    void aCaptureOnAFullDiskStopsAndStaysReadable() {
        // A small file system is needed to fill the disk; when it cannot be set up the test is
        // skipped with the reason.
        const testing_support::SmallFileSystem disk;
        if (!disk.problem().isEmpty()) QSKIP(qPrintable(disk.problem()));
        writeFile("check.txt", "AT\r\n=> contains OK\r\n");
        std::string answer;
        for (int i = 0; answer.size() < 200000; ++i)
            answer += std::string(1000 + i % 7, char('a' + i % 26)) + "\r\n";
        answer += "OK\r\n";
        ScriptedDevice bench;
        bench.answer("AT", {{0, answer}});
        const QString capture = QString::fromStdString(disk.path("run.pcap"));
        ChildProgram program(testing_support::sarvikRun(
            m_dir->path(),
            {"--port", QString::fromStdString(bench.path()), "--capture", capture, "check.txt"}));
        // Longer limit than elsewhere, as 200 KB pass through the pseudo-terminal.
        QVERIFY(bench.play(program, 20000));
        QCOMPARE(program.wait(), 0);
        // The capture's stop is reported once with the ENOSPC text, and the step still passes with
        // status 0.
        QCOMPARE(testing_support::reportedLines(program.errors(), bench.path()),
                 (QStringList{"sarvik-run: " + capture +
                                  ": захват остановлен: " + QString::fromLocal8Bit(std::strerror(ENOSPC)),
                              "PASS  check.txt:1  AT  (N мс)",
                              "sarvik-run: PASSED: пройдены все шаги (шагов: 1, файлов: 1)"}));
        ChildProgram reader(testing_support::sarvikCapture(m_dir->path(), {"--received", capture}));
        QVERIFY(reader.finish(10000));
        QCOMPARE(reader.wait(), 0);
        const std::string received = reader.output();
        // More than 30000 bytes kept but less than the whole answer shows the disk filled mid-run.
        QVERIFY(received.size() > 30000);
        QVERIFY(received.size() < answer.size());
        // The bytes kept must be an exact prefix of the answer: every chunk before the one that
        // did not fit, nothing after it.
        QCOMPARE(QByteArray::fromStdString(received),
                 QByteArray::fromStdString(answer.substr(0, received.size())));
    }

    // Ctrl+C, a SIGTERM from the CI system or a SIGHUP from a closed terminal or ssh session
    // mid-run: the port is let go and its lock removed, the log keeps what was sent, the
    // report is written with the step under way and the rest skipped, and the exit status
    // tells which signal it was.
    void stopsInOrderOnASignal_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("status");
        // Exit status is 128 plus the signal number, as shells report it: SIGINT 2 gives 130,
        // SIGTERM 15 gives 143, SIGHUP 1 gives 129.
        QTest::newRow("SIGINT") << SIGINT << "SIGINT" << 130;
        QTest::newRow("SIGTERM") << SIGTERM << "SIGTERM" << 143;
        QTest::newRow("SIGHUP") << SIGHUP << "SIGHUP" << 129;
    }
    void stopsInOrderOnASignal() {
        QFETCH(int, signal);
        QFETCH(QString, name);
        QFETCH(int, status);
        // ATI waits up to 60000 ms, so the signal sent when ATI is heard arrives while that step
        // is still waiting.
        writeFile("check.txt", "AT\r\n=> contains OK\r\nATI\r\n=> within 60000\r\nATZ\r\n");
        ScriptedDevice bench;
        bench.answer("AT", {{0, "OK\r\n"}});
        const QString device = QString::fromStdString(bench.path());
        // A pseudo-terminal's lock is named after its number, as uucp names it.
        const QString lock = testing_support::lockFolder() + "/LCK.." + device.section('/', -1);
        ChildProgram program(testing_support::sarvikRun(
            m_dir->path(), {"--port", device, "--log", "run.log", "--junit", "report.xml", "check.txt"}));
        bool lockedWhileRunning = false;
        // On ATI the lock is checked while the runner holds the port, then the signal goes to the
        // child.
        bench.heard = [&](const std::string& command) {
            if (command != "ATI") return;
            lockedWhileRunning = QFileInfo::exists(lock);
            ::kill(program.pid(), signal);
        };
        QVERIFY(bench.play(program, 10000));
        QCOMPARE(program.wait(), status);
        // AT and ATI went out; ATZ was never sent.
        QCOMPARE(bench.received(), std::string("AT\rATI\r"));
        const QString stopped = "остановлено сигналом " + name;
        // The interrupted ATI is reported skipped rather than failed, and only AT counts as done:
        // 1 of 3.
        QCOMPARE(testing_support::reportedLines(program.errors(), bench.path()),
                 (QStringList{"PASS  check.txt:1  AT  (N мс)", "SKIP  check.txt:3  ATI: прерван: " + stopped,
                              "SKIP  check.txt:5  ATZ: не выполнен: " + stopped,
                              "sarvik-run: STOPPED: " + stopped +
                                  "; выполнено шагов: 1 из 3, пройдено: 1, "
                                  "не пройдено: 0"}));
        QVERIFY(lockedWhileRunning);
        QVERIFY(!QFileInfo::exists(lock));
        QFile log(m_dir->filePath("run.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // As the window's log file has them: each line as it was sent or came, then CR LF.
        QCOMPARE(log.readAll(), QByteArray("AT\r\r\nOK\r\r\nATI\r\r\n"));
        QFile report(m_dir->filePath("report.xml"));
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QByteArray xml = report.readAll();
        QCOMPARE(testing_support::schemaProblems(xml), QString());
        QCOMPARE(testing_support::xsdProblems(xml), QString());
        // Three test cases, the two after the signal marked skipped.
        QCOMPARE(xml.count("<testcase "), 3);
        QCOMPARE(xml.count("<skipped"), 2);
    }

    // A file sent by XMODEM as a step: to lrzsz's receiver on the device's side it passes; to
    // a device that never answers it fails within its time, with why in the report.
    void fileSentByXmodem_data() {
        QTest::addColumn<bool>("receiver");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reported");
        QTest::addColumn<QByteArray>("within");
        QTest::addColumn<bool>("network");  // the device behind ser2net, named rfc2217://
        QTest::newRow("a receiver") << true << 0 << "PASS  plans/check.txt:1  xmodem fw.bin  (N мс)"
                                    << QByteArray("10000") << false;
        // With nobody on the device side the step must fail within its 1500 ms.
        QTest::newRow("a silent device") << false << 1
                                         << "FAIL  plans/check.txt:1  xmodem fw.bin  (N мс): ожидался файл, "
                                            "отправленный целиком; пришло: ничего, "
                                            "не отправлен за 1500 мс"
                                         << QByteArray("1500") << false;
        QTest::newRow("a receiver behind ser2net")
            << true << 0 << "PASS  plans/check.txt:1  xmodem fw.bin  (N мс)" << QByteArray("10000") << true;
    }
    void fileSentByXmodem() {
        QFETCH(bool, receiver);
        QFETCH(int, status);
        QFETCH(QString, reported);
        QFETCH(QByteArray, within);
        QFETCH(bool, network);
        if (network && !testing_support::Ser2netServer::installed()) QSKIP("ser2net is not installed");
        // A 3000-byte file of bytes k*7 taken modulo 256, so misordered or lost blocks show.
        QByteArray firmware(3000, '\0');
        for (int k = 0; k < firmware.size(); ++k) firmware[k] = char(k * 7);
        QVERIFY(QDir(m_dir->path()).mkdir("plans"));
        writeFile("plans/fw.bin", firmware);
        // The step names fw.bin relative to the check file, which lies in plans/, while the
        // runner's working folder is the temporary folder.
        writeFile("plans/check.txt", "=> xmodem fw.bin\r\n=> within " + within + "\r\n");
        // A bare pseudo-terminal: the XMODEM exchange is carried by hand between its master and
        // the receiver.
        testing_support::PtyDevice device;
        QTemporaryDir into;
        std::optional<testing_support::LrzszReceiver> rx;
        // Only the receiver rows start lrzsz's rx, writing into its own temporary folder.
        if (receiver) rx.emplace(std::vector<std::string>{"rx", "-c", "fw.bin"}, into.path());
        QTemporaryDir serverDir;
        // Built in every row but started only for the network rows.
        testing_support::Ser2netServer server(device.slavePath(), serverDir.path().toStdString());
        if (network) server.start();
        const std::string name = network ? server.portName() : device.slavePath();
        ChildProgram program(testing_support::sarvikRun(
            m_dir->path(),
            {"--port", QString::fromStdString(name), "--junit", "report.xml", "plans/check.txt"}));
        using Clock = std::chrono::steady_clock;
        // Pumps until the program ends or 20 s pass: gathers the child's output, waits up to 10 ms
        // for any of the device's master, the receiver and the child's streams, then lets the
        // receiver move bytes to and from the device. Without a receiver its entry is -1, which
        // poll ignores.
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
        while (program.collect() && Clock::now() < deadline) {
            std::vector<pollfd> fds{{device.masterFd(), POLLIN, 0}, {rx ? rx->master() : -1, POLLIN, 0}};
            for (const int fd : program.openOutputs()) fds.push_back({fd, POLLIN, 0});
            ::poll(fds.data(), fds.size(), 10);
            if (rx) rx->carry(device);
        }
        // The loop may have ended on the deadline; the program must then finish within one more
        // second.
        QVERIFY(program.finish(1000));
        QVERIFY2(program.wait() == status, program.errors().c_str());
        const QStringList lines = testing_support::reportedLines(
            program.errors(), network ? name.substr(std::string("rfc2217://").size()) : name);
        QVERIFY2(!lines.isEmpty(), program.errors().c_str());
        QCOMPARE(lines.front(), reported);
        QFile report(m_dir->filePath("report.xml"));
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QByteArray xml = report.readAll();
        QCOMPARE(testing_support::schemaProblems(xml), QString());
        QVERIFY2(xml.contains("xmodem fw.bin"), xml.constData());
        // The timeout reason appears in the report only in the silent row.
        QCOMPARE(xml.contains("не отправлен за 1500 мс"), !receiver);
        if (receiver) {
            // rx may still be finishing after the runner ends; it gets up to 5000 ms more and must
            // end with status 0.
            QVERIFY(rx->ended().has_value() ||
                    QTest::qWaitFor([&] { return rx->ended().has_value(); }, 5000));
            QCOMPARE(rx->ended().value_or(-1), 0);
            QFile got(into.filePath("fw.bin"));
            QVERIFY(got.open(QIODevice::ReadOnly));
            // startsWith because XMODEM pads the last block: 3000 bytes fill 24 blocks of 128, so
            // up to 3072 bytes may arrive.
            QVERIFY(got.readAll().startsWith(firmware));
        }
    }

    // A run started by nohup was asked to outlive its terminal: a SIGHUP does not stop it.
    // The step after the signal is still under way when a watched signal would be seen.
    void hangUpIgnoredUnderNohup() {
        writeFile("check.txt", "AT\r\n=> contains OK\r\nATI\r\n=> contains OK\r\n");
        ScriptedDevice bench;
        bench.answer("AT", {{0, "OK\r\n"}});
        // ATI's answer is held 300 ms, so the SIGHUP sent on hearing ATI lands while that step is
        // under way.
        bench.answer("ATI", {{300, "OK\r\n"}});
        testing_support::ChildProgram::Setup setup = testing_support::sarvikRun(
            m_dir->path(), {"--port", QString::fromStdString(bench.path()), "check.txt"});
        // The child starts with SIGHUP ignored, as under nohup; the runner must keep it ignored
        // and finish with status 0.
        setup.ignoredSignals = {SIGHUP};
        ChildProgram program(setup);
        bench.heard = [&](const std::string& command) {
            if (command == "ATI") ::kill(program.pid(), SIGHUP);
        };
        QVERIFY(bench.play(program, 10000));
        QCOMPARE(program.wait(), 0);
        QCOMPARE(testing_support::reportedLines(program.errors(), bench.path()),
                 (QStringList{"PASS  check.txt:1  AT  (N мс)", "PASS  check.txt:3  ATI  (N мс)",
                              "sarvik-run: PASSED: пройдены все шаги (шагов: 2, файлов: 1)"}));
    }

    // A port on another machine, served by ser2net, plays as a local one; a server that is
    // not there, goes away mid-run or stops answering mid-run is a port error with its
    // reason.
    void portOnTheNetwork_data() {
        QTest::addColumn<bool>("served");
        // An empty name never matches, since the commands are AT and ATI.
        QTest::addColumn<QString>("stopServerOn");   // the command on whose arrival it stops
        QTest::addColumn<bool>("freeze");            // it stops answering instead of going away
        QTest::addColumn<QStringList>("arguments");  // after "--port NAME --baud 115200"
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("report");
        QTest::addColumn<QString>("wire");
        const QString gone = "порт потерян: rfc2217://PORT пропал: соединение с сервером разорвано";
        const QString silent = "порт потерян: rfc2217://PORT пропал: сервер не отвечает больше 3 с";
        // Served throughout: the network port plays as a local one and both steps pass.
        QTest::newRow("served") << true << "" << false << QStringList() << 0
                                << QStringList{"PASS  check.txt:1  AT  (N мс)",
                                               "PASS  check.txt:3  ATI  (N мс)",
                                               "sarvik-run: PASSED: пройдены все шаги (шагов: 2, файлов: 1)"}
                                << "AT$0DATI$0D";
        // ser2net stopped on ATI: that step is a port error, the summary counts 2 of 2 done and
        // the status is 2.
        QTest::newRow("the server goes away")
            << true << "ATI" << false << QStringList() << 2
            << QStringList{"PASS  check.txt:1  AT  (N мс)", "ERROR check.txt:3  ATI  (N мс): " + gone,
                           "sarvik-run: PORT ERROR: check.txt:3: " + gone +
                               "; выполнено шагов: 2 из 2, пройдено: 1, не пройдено: 0"}
            << "AT$0DATI$0D";
        // Stopped, ser2net keeps the connection and says nothing more: the answer to ATI
        // would be waited for ten seconds, but the port is given up first.
        QTest::newRow("the server stops answering")
            << true << "ATI" << true << QStringList{"--answer-timeout", "10000"} << 2
            << QStringList{"PASS  check.txt:1  AT  (N мс)", "ERROR check.txt:3  ATI  (N мс): " + silent,
                           "sarvik-run: PORT ERROR: check.txt:3: " + silent +
                               "; выполнено шагов: 2 из 2, пройдено: 1, не пройдено: 0"}
            << "AT$0DATI$0D";
        // The server is never started, so opening fails with status 2 and nothing reaches the
        // device.
        QTest::newRow("nothing listens")
            << false << "" << false << QStringList() << 2
            << QStringList{"sarvik-run: PORT ERROR: порт не открылся. PORT не принимает соединение: сервер портов "
                           "там не запущен или слушает другой порт."}
            << "";
    }
    // The device answers every command with OK; stopping or freezing the server is the only thing
    // that can break a row.
    void portOnTheNetwork() {
        QFETCH(bool, served);
        QFETCH(QString, stopServerOn);
        QFETCH(bool, freeze);
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QStringList, report);
        QFETCH(QString, wire);
        writeFile("check.txt", "AT\r\n=> contains OK\r\nATI\r\n=> contains OK\r\n");
        ScriptedDevice bench;
        bench.answerEvery({{0, "OK\r\n"}});
        testing_support::Ser2netServer server(bench.path(), m_dir->path().toStdString());
        if (served) server.start();
        bool frozen = false;
        bench.heard = [&](const std::string& command) {
            if (QString::fromStdString(command) != stopServerOn) return;
            if (freeze) {
                // SIGSTOP freezes ser2net with its connection open; frozen remembers to resume it.
                frozen = ::kill(server.pid(), SIGSTOP) == 0;
            } else {
                server.stop();
            }
        };
        // Taken whether or not the server runs, so the nothing-listens row still has a name to
        // open.
        const std::string name = server.portName();
        ChildProgram program(testing_support::sarvikRun(
            m_dir->path(), QStringList{"--port", QString::fromStdString(name), "--baud", "115200"} +
                               arguments + QStringList{"check.txt"}));
        QVERIFY(bench.play(program, 20000));
        const int exitStatus = program.wait();
        // Resumes a frozen server only after the runner has ended, so the runner sees the silence,
        // and the server can then be stopped normally.
        if (frozen) ::kill(server.pid(), SIGCONT);
        QCOMPARE(exitStatus, status);
        QCOMPARE(
            testing_support::reportedLines(program.errors(), name.substr(std::string("rfc2217://").size())),
            report);
        QCOMPARE(bench.received(), escaped(wire));
    }

    // Ctrl+C while a port on the network is still opening (a server that takes the
    // connection and never answers) stops the run at once: the verdict, and every step
    // skipped in the report.
    void signalWhileOpening() {
        // Nothing is scripted: the silent server accepts the connection and never answers, so the
        // runner stays in its open.
        writeFile("check.txt", "AT\r\n");
        testing_support::SilentServer silent;
        const QString name = QString::fromStdString(silent.portName());
        ChildProgram program(testing_support::sarvikRun(
            m_dir->path(), {"--port", name, "--junit", "report.xml", "check.txt"}));
        // Taken and never answered: the program is in the middle of its open.
        QVERIFY(silent.accept());
        ::kill(program.pid(), SIGINT);
        QVERIFY(program.finish(10000));
        QCOMPARE(program.wait(), 130);
        // No device path to replace, so an empty path is given; no step ran: 0 of 1.
        QCOMPARE(testing_support::reportedLines(program.errors(), {}),
                 (QStringList{"sarvik-run: STOPPED: остановлено сигналом SIGINT; выполнено шагов: 0 из 1, "
                              "пройдено: 0, не пройдено: 0"}));
        QFile report(m_dir->filePath("report.xml"));
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QByteArray xml = report.readAll();
        QCOMPARE(testing_support::xsdProblems(xml), QString());
        // The single step is in the report as skipped.
        QCOMPARE(xml.count("<skipped"), 1);
    }

    // A port that never opens: the report shows every step in error with the reason, so that
    // the CI system counts them as faults rather than as steps passed over.
    void portThatDoesNotOpen() {
        writeFile("check.txt", "AT\r\n=> contains OK\r\n=> await READY\r\n");
        const QString port = m_dir->filePath("no-such-port");
        ChildProgram program(testing_support::sarvikRun(
            m_dir->path(), {"--port", port, "--junit", "report.xml", "check.txt"}));
        QVERIFY(program.finish(10000));
        QCOMPARE(program.wait(), 2);
        // Built from strerror(ENOENT) so the expected text follows the system's wording.
        const QString why =
            "порт не открылся. " + port + ": " + QString::fromLocal8Bit(std::strerror(ENOENT)) + ".";
        QCOMPARE(testing_support::reportedLines(program.errors(), {}),
                 QStringList{"sarvik-run: PORT ERROR: " + why});
        QFile report(m_dir->filePath("report.xml"));
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QByteArray xml = report.readAll();
        QCOMPARE(testing_support::xsdProblems(xml), QString());
        QCOMPARE(testing_support::schemaProblems(xml), QString());
        // Each of the two steps is an error of type port carrying the opening reason, none
        // skipped.
        QCOMPARE(xml.count("<error message=\"" + ("не выполнен: " + why).toUtf8() + "\" type=\"port\"/>"), 2);
        QCOMPARE(xml.count("<skipped"), 0);
        // The totals count two tests, both errors, no failures, and a time of 0.000 since nothing
        // ran.
        QVERIFY(xml.contains(
            "<testsuites name=\"sarvik-run\" tests=\"2\" failures=\"0\" errors=\"2\" time=\"0.000\">"));
    }

    // The same file on several boards at once, each on its own port: a board that floods,
    // vanishes or is held by another program changes its own verdict and no other's. The exit
    // status is the worst port's; the report has a testsuite per port, named as the port, whose
    // test cases carry what the board said; each port has its own log file.
    void severalPorts_data() {
        // The position in the list gives the port's name: the first board is P1, the second P2 and
        // so on.
        QTest::addColumn<QStringList>("boards");     // answers, floods, vanishes, busy or silent
        QTest::addColumn<QStringList>("arguments");  // besides the ports and the outputs
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("lines");   // standard error, the ports as P1, P2...
        QTest::addColumn<QStringList>("suites");  // each port's: tests failures errors skipped
        QTest::addColumn<QStringList>("logs");    // each port's log, $XX escapes, CR LF dropped
        using L = QStringList;
        // The vanishing board is P3 in the four-board row.
        const QString gone = "порт потерян: P3 пропал: устройство отключено или больше не отвечает";
        // The log of a board that answers: each command with its CR, each answer line as "OK\r",
        // once CR LF is dropped.
        const QString both = "AT$0DOK$0DATI$0DOK$0D";
        QTest::newRow("two boards that answer")
            << L{"answers", "answers"} << L{} << 0
            << L{"PASS  P1  check.txt:1  AT  (N мс)",
                 "PASS  P1  check.txt:3  ATI  (N мс)",
                 "sarvik-run: P1: PASSED: пройдены все шаги (шагов: 2, файлов: 1)",
                 "PASS  P2  check.txt:1  AT  (N мс)",
                 "PASS  P2  check.txt:3  ATI  (N мс)",
                 "sarvik-run: P2: PASSED: пройдены все шаги (шагов: 2, файлов: 1)",
                 "sarvik-run: PASSED: пройдены все шаги на всех портах (портов: 2)"}
            << L{"2 0 0 0", "2 0 0 0"} << L{both, both};
        // The worst port decides the status, 2. The vanishing board has one error, the held board
        // both steps in error; the held board's log is empty as its port never opened.
        QTest::newRow("one floods, one vanishes, one is held, one answers")
            << L{"answers", "floods", "vanishes", "busy"} << L{"--answer-timeout", "5000"} << 2
            << L{"PASS  P1  check.txt:1  AT  (N мс)",
                 "PASS  P1  check.txt:3  ATI  (N мс)",
                 "sarvik-run: P1: PASSED: пройдены все шаги (шагов: 2, файлов: 1)",
                 "PASS  P2  check.txt:1  AT  (N мс)",
                 "PASS  P2  check.txt:3  ATI  (N мс)",
                 "sarvik-run: P2: PASSED: пройдены все шаги (шагов: 2, файлов: 1)",
                 "PASS  P3  check.txt:1  AT  (N мс)",
                 "ERROR P3  check.txt:3  ATI  (N мс): " + gone,
                 "sarvik-run: P3: PORT ERROR: check.txt:3: " + gone +
                     "; выполнено шагов: 2 из 2, пройдено: 1, не пройдено: 0",
                 "sarvik-run: PORT ERROR: порт не открылся. P4 занят: его держит другая программа — holder "
                 "(PID N).",
                 "sarvik-run: PORT ERROR: портов: 4, пройдены все шаги: 2, не пройдены: 0, ошибка порта: 2"}
            << L{"2 0 0 0", "2 0 0 0", "2 0 1 0", "2 0 2 0"}
            << L{both, "AT$0D{flood}OK$0DATI$0DOK$0D", "AT$0DOK$0DATI$0D", ""};
        // The silent board fails both steps on its own, status 1; its log holds only the commands.
        QTest::newRow("one board fails")
            << L{"answers", "silent"} << L{"--answer-timeout", "300"} << 1
            << L{"PASS  P1  check.txt:1  AT  (N мс)",
                 "PASS  P1  check.txt:3  ATI  (N мс)",
                 "sarvik-run: P1: PASSED: пройдены все шаги (шагов: 2, файлов: 1)",
                 "FAIL  P2  check.txt:1  AT  (N мс): ожидался ответ, содержащий \"OK\", в пределах 300 мс; "
                 "пришло: ничего",
                 "FAIL  P2  check.txt:3  ATI  (N мс): ожидался ответ, содержащий \"OK\", в пределах 300 мс; "
                 "пришло: ничего",
                 "sarvik-run: P2: FAILED: не пройдено шагов: 2 из 2 (check.txt:1, check.txt:3)",
                 "sarvik-run: FAILED: портов: 2, пройдены все шаги: 1, не пройдены: 1, ошибка порта: 0"}
            << L{"2 0 0 0", "2 2 0 0"} << L{both, "AT$0DATI$0D"};
    }
    // Every board plays the same two-step file; the log option's {port} template gives each port
    // its own file in logs/.
    void severalPorts() {
        QFETCH(QStringList, boards);
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, suites);
        QFETCH(QStringList, logs);
        writeFile("check.txt", "AT\r\n=> contains OK\r\nATI\r\n=> contains OK\r\n");
        QVERIFY(QDir(m_dir->path()).mkdir("logs"));
        // 128 KiB of "x" in pieces a millisecond apart, then the answer.
        const std::string flood(4096, 'x');
        std::vector<ScriptedDevice::Send> flooding;
        for (int k = 0; k < 32; ++k) flooding.push_back({k, flood});
        flooding.push_back({40, "OK\r\n"});
        std::vector<std::unique_ptr<ScriptedDevice>> devices;
        std::vector<std::unique_ptr<testing_support::HolderProcess>> holders;
        QStringList ports;
        for (const QString& board : boards) {
            auto device = std::make_unique<ScriptedDevice>();
            if (board == "answers") device->answerEvery({{0, "OK\r\n"}});
            if (board == "floods") device->answer("AT", flooding);
            if (board == "floods") device->answer("ATI", {{0, "OK\r\n"}});
            if (board == "vanishes") device->answer("AT", {{0, "OK\r\n"}});
            // The vanishing board's answer to ATI is a send with no bytes and its third member
            // set.
            if (board == "vanishes") device->answer("ATI", {{0, {}, true}});
            // The busy board's device is opened by a separate process named holder, which the
            // runner must name in its reason.
            if (board == "busy")
                holders.push_back(std::make_unique<testing_support::HolderProcess>(
                    testing_support::HolderProcess::Plan{.open = device->path(), .name = "holder"}));
            ports << "--port" << QString::fromStdString(device->path());
            devices.push_back(std::move(device));
        }
        ChildProgram program(testing_support::sarvikRun(
            m_dir->path(),
            ports + arguments +
                QStringList{"--log", "logs/{port}.log", "--junit", "report.xml", "check.txt"}));
        std::vector<ScriptedDevice*> played;
        for (const auto& d : devices) played.push_back(d.get());
        QVERIFY(ScriptedDevice::playAll(program, played, 20000));
        QCOMPARE(program.wait(), status);

        // Each port's lines in their order; the ports' lines may come between each other's.
        QString errors = QString::fromStdString(program.errors());
        // The holder's PID differs each run, so it is masked before comparing.
        errors.replace(QRegularExpression("PID \\d+"), "PID N");
        std::vector<std::string> paths;
        for (const auto& d : devices) paths.push_back(d->path());
        // Device paths become P1, P2 and so on in the order given.
        errors = testing_support::namedPorts(errors, paths);
        const QStringList reported = testing_support::reportedLines(errors.toStdString(), {});
        // Ports run at once and their lines interleave, so only the count, the final summary and
        // each port's own lines in order are compared; the word boundaries keep P1 from matching
        // P10.
        QCOMPARE(reported.size(), lines.size());
        QCOMPARE(reported.last(), lines.last());
        for (std::size_t k = 0; k < devices.size(); ++k) {
            const QString port = "P" + QString::number(k + 1);
            const QRegularExpression mine("\\b" + port + "\\b");
            QCOMPARE(reported.filter(mine), lines.filter(mine));
        }

        QFile report(m_dir->filePath("report.xml"));
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QByteArray xml = report.readAll();
        QCOMPARE(testing_support::xsdProblems(xml), QString());
        QCOMPARE(testing_support::schemaProblems(xml), QString());
        for (std::size_t k = 0; k < devices.size(); ++k) {
            const QStringList counts = suites[int(k)].split(' ');
            // The suite is found by its name, the device path, and its counts in the order tests,
            // failures, errors, skipped.
            const QByteArray suite = "<testsuite name=\"" + QByteArray::fromStdString(devices[k]->path()) +
                                     "\" tests=\"" + counts[0].toUtf8() + "\" failures=\"" +
                                     counts[1].toUtf8() + "\" errors=\"" + counts[2].toUtf8() +
                                     "\" skipped=\"" + counts[3].toUtf8() + "\"";
            QVERIFY2(xml.contains(suite), suite.constData());
            // Derives the file name the {port} template gives a device path.
            const QString name = QString::fromStdString(runner::fileNameOfPort(devices[k]->path()));
            QFile log(m_dir->filePath("logs/" + name + ".log"));
            QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(log.fileName()));
            QByteArray written = log.readAll();
            written.replace("\r\n", "");
            // The log splits the flood into lines as the window would; after dropping line breaks
            // and x's only the commands and the two OK answers remain, and a size above 131072
            // bytes shows every flood byte was logged.
            if (boards[int(k)] == "floods") {
                // Cut into packets as the window cuts them, the flood is every one of its bytes.
                written.replace('x', "");
                QVERIFY(log.size() > qint64(32 * flood.size()));
            }
            QCOMPARE(written, QByteArray::fromStdString(escaped(logs[int(k)].remove("{flood}"))));
        }
        // What a board said comes with each of its steps, a flood cut short with a note.
        const QByteArray heard = "<system-out>AT&#13;\nOK&#13;</system-out>";
        QCOMPARE(xml.count(heard), boards.count("answers") + boards.count("vanishes"));
        QCOMPARE(xml.count("вывод шага обрезан"), boards.count("floods"));
    }

    // A rack served by one ser2net, a board behind each of its TCP ports: each plays the
    // files on its own connection, and one that stays silent fails alone.
    void aRackThroughOneSer2net() {
        if (!testing_support::Ser2netServer::installed()) QSKIP("ser2net is not installed");
        writeFile("check.txt", "AT\r\n=> contains OK\r\nATI\r\n=> contains OK\r\n");
        std::vector<std::unique_ptr<ScriptedDevice>> boards;
        std::vector<std::string> paths;
        // Four boards behind one server; the third, P3, has no script and stays silent.
        for (int k = 0; k < 4; ++k) {
            boards.push_back(std::make_unique<ScriptedDevice>());
            if (k != 2) boards.back()->answerEvery({{0, "OK\r\n"}});
            paths.push_back(boards.back()->path());
        }
        // One ser2net serves all four devices, each on its own TCP port, named by portName(k).
        testing_support::Ser2netServer server(paths, m_dir->path().toStdString());
        server.start();
        QStringList ports;
        for (std::size_t k = 0; k < boards.size(); ++k)
            ports << "--port" << QString::fromStdString(server.portName(k));
        ChildProgram program(testing_support::sarvikRun(
            m_dir->path(),
            ports + QStringList{"--answer-timeout", "500", "--junit", "report.xml", "check.txt"}));
        std::vector<ScriptedDevice*> played;
        for (const auto& b : boards) played.push_back(b.get());
        QVERIFY(ScriptedDevice::playAll(program, played, 20000));
        // Only P3 fails, so the status is 1.
        QCOMPARE(program.wait(), 1);
        QString errors = QString::fromStdString(program.errors());
        std::vector<std::string> names;
        for (std::size_t k = 0; k < boards.size(); ++k) names.push_back(server.portName(k));
        errors = testing_support::namedPorts(errors, names);
        const QStringList reported = testing_support::reportedLines(errors.toStdString(), {});
        for (const char* port : {"P1", "P2", "P4"})
            QVERIFY2(
                reported.contains(
                    QString("sarvik-run: %1: PASSED: пройдены все шаги (шагов: 2, файлов: 1)").arg(port)),
                qPrintable(reported.join('\n')));
        QVERIFY2(
            reported.contains("sarvik-run: P3: FAILED: не пройдено шагов: 2 из 2 (check.txt:1, check.txt:3)"),
            qPrintable(reported.join('\n')));
        QCOMPARE(reported.last(),
                 QStringLiteral(
                     "sarvik-run: FAILED: портов: 4, пройдены все шаги: 3, не пройдены: 1, ошибка порта: 0"));
        // Every board, the silent one too, received both commands: the silence fails its steps
        // without cutting its run short.
        for (const auto& b : boards) QCOMPARE(b->received(), std::string("AT\rATI\r"));
        QFile report(m_dir->filePath("report.xml"));
        QVERIFY(report.open(QIODevice::ReadOnly));
        QCOMPARE(testing_support::xsdProblems(report.readAll()), QString());
    }

    // A port that another program holds is waited for with --wait-port, while the free one
    // plays: once the holder lets go, it opens and plays the file from its first step.
    // Without the option, or once the time is up, it is a port error at once.
    void busyPortWaitedFor_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("letGo");  // when the program says it waits
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("busyLine");  // how the held port's first line begins
        // The port is released once the runner says it waits, so it opens and passes within the 60
        // s allowed.
        QTest::newRow("let go while waited for")
            << QStringList{"--wait-port", "60"} << true << 0
            << "sarvik-run: P2 занят другой программой: ждём, пока он освободится, до 60 с";
        // Without --wait-port the held port is a port error at once and the status is 2.
        QTest::newRow("not waited for")
            << QStringList{} << false << 2 << "sarvik-run: PORT ERROR: порт не открылся. P2 занят: ";
    }
    void busyPortWaitedFor() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, letGo);
        QFETCH(int, status);
        QFETCH(QString, busyLine);
        writeFile("check.txt", "AT\r\n=> contains OK\r\n");
        ScriptedDevice free, held;
        free.answerEvery({{0, "OK\r\n"}});
        held.answerEvery({{0, "OK\r\n"}});
        // Held through its lock, which the holder's going removes: the device itself is
        // open to no one but the program.
        testing_support::HolderProcess holder({.name = "holder"});
        const QString lock =
            testing_support::lockFolder() + "/LCK.." + QString::fromStdString(held.path()).section('/', -1);
        {
            QFile file(lock);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The PID is written right-justified in ten characters with a newline, the lock file
            // form: PID 4321 becomes six spaces, 4321 and a newline.
            file.write(QByteArray::number(holder.pid()).rightJustified(10, ' ') + "\n");
        }
        // Ends the holder and removes its lock; calling it again does no harm, and it runs after
        // the play in every row to clean up.
        const auto letItGo = [&] {
            holder.end();
            QFile::remove(lock);
        };
        ChildProgram program(testing_support::sarvikRun(
            m_dir->path(), QStringList{"--port", QString::fromStdString(free.path()), "--port",
                                       QString::fromStdString(held.path())} +
                               arguments + QStringList{"check.txt"}));
        // The callback runs during play; in the letting-go row it releases the port as soon as the
        // waiting notice shows up on standard error.
        QVERIFY(ScriptedDevice::playAll(program, {&free, &held}, 20000, [&] {
            if (letGo && program.errors().find("ждём") != std::string::npos) letItGo();
        }));
        letItGo();
        QCOMPARE(program.wait(), status);
        QString errors = QString::fromStdString(program.errors());
        errors.replace(QRegularExpression("PID \\d+"), "PID N");
        errors = testing_support::namedPorts(errors, {free.path(), held.path()});
        const QStringList lines = testing_support::reportedLines(errors.toStdString(), {});
        // The first line about P2 must begin with the row's text: the waiting notice or the busy
        // error.
        QVERIFY2(lines.filter("P2").value(0).startsWith(busyLine), qPrintable(lines.join('\n')));
        // The held board receives AT only after release; without waiting it receives nothing.
        QCOMPARE(held.received(), std::string(letGo ? "AT\r" : ""));
        QCOMPARE(free.received(), std::string("AT\r"));
        QCOMPARE(lines.filter("PASS  P2").size(), letGo ? 1 : 0);
    }

    // Help and version go to standard output and touch nothing.
    void helpAndVersion_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("output");
        // The expected text comes from the same functions the runner prints.
        QTest::newRow("--help") << "--help" << QString::fromStdString(runner::usageText());
        QTest::newRow("--version") << "--version" << QString::fromStdString(runner::versionText());
    }
    void helpAndVersion() {
        QFETCH(QString, option);
        QFETCH(QString, output);
        // Only the option is given: no port and no file.
        ChildProgram program(testing_support::sarvikRun(m_dir->path(), {option}));
        QVERIFY(program.finish(10000));
        QCOMPARE(program.wait(), 0);
        QCOMPARE(QString::fromStdString(program.output()), output);
        QCOMPARE(program.errors(), std::string());
        // The working folder must stay empty: no log, lock, report or capture was made.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }
};

// Builds the test entry point for this class; the moc file is included after it because the
// Q_OBJECT class is declared in this source file.
SARVIK_TEST_MAIN(RunProgramTest)
#include "run_program_test.moc"
