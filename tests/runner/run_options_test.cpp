/*
 * Checks parseCommandLine and what follows it: arguments turned into RunOptions, the choice of
 * help, version, run or refusal, the readiness checks, and options filled from a working folder's
 * CfgTerminal record. fields() flattens RunOptions into a map of names and texts. expected()
 * starts from a default RunOptions and applies "name=value" edits, so a row lists only what
 * differs and QCOMPARE names each field that disagrees. Records come from CfgTerminalImage through
 * linesAndModes() and are edited byte by byte or with CfgTerminalRecord setters. The rows show
 * that options marked as given keep their command-line values over the record's.
 */
#include "runner/run_options.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include "app/cfg_terminal_record.h"
#include "platform/record_file.h"
#include "runner/settings_options.h"
#include "runner/shown_bytes.h"
#include "support/cfg_terminal_image.h"
#include "support/test_main.h"

using runner::RunOptions;
using testing_support::CfgTerminalImage;

namespace {

std::vector<std::string> args(const QStringList& list) {
    std::vector<std::string> out;
    for (const QString& a : list) out.push_back(a.toStdString());
    return out;
}

// Every field of the options as "name=value", in a fixed order.
QMap<QString, QString> fields(const RunOptions& o) {
    // The tables are indexed by the enums' underlying values, so each must list its names in the
    // enum's own order and cover every value.
    static const char* const kStops[] = {"1", "1,5", "2"};
    static const char* const kParities[] = {"none", "odd", "even", "mark", "space"};
    static const char* const kFlows[] = {"none", "rtscts", "xonxoff"};
    static const char* const kLineEnds[] = {"cr", "lf", "any"};
    QStringList given;
    // This table's order fixes the order of names in "given", which is why rows write e.g.
    // "given=port,baud,bits,stop,tail,rx,time" in this order. Options without an entry here are
    // never listed there.
    const std::pair<unsigned, const char*> flags[] = {
        {RunOptions::GivenPort, "port"}, {RunOptions::GivenBaud, "baud"}, {RunOptions::GivenBits, "bits"},
        {RunOptions::GivenStop, "stop"}, {RunOptions::GivenTail, "tail"}, {RunOptions::GivenMode, "mode"},
        {RunOptions::GivenTimeRx, "rx"}, {RunOptions::GivenTime, "time"}, {RunOptions::GivenParity, "parity"},
        {RunOptions::GivenFlow, "flow"}, {RunOptions::GivenDtr, "dtr"},   {RunOptions::GivenRts, "rts"},
        {RunOptions::GivenLineEnd, "end"}, {RunOptions::GivenStamp, "stamp"},
    };
    for (const auto& [flag, name] : flags)
        if (o.given & flag) given << name;
    QStringList files;
    for (const std::string& f : o.files) files << QString::fromStdString(f);
    QStringList more;
    for (const std::string& p : o.morePorts) more << QString::fromStdString(p);
    // Every field is in the map even at its default, so a field set by mistake shows up as a
    // difference. The tail goes through shownText, so its '$' signs read as $24: the literal text
    // "$0D$0A" appears as "$240D$240A". An unset period appears as "-".
    return {
        {"port", QString::fromStdString(o.port)},
        {"more", more.join(",")},
        {"ports", QString::fromStdString(o.portsFile)},
        {"wait", QString::number(o.waitPortSeconds)},
        {"identity", QString::fromStdString(o.portIdentity)},
        {"baud", QString::number(o.baudRate)},
        {"bits", QString::number(o.dataBits)},
        {"stop", kStops[static_cast<int>(o.stopBits)]},
        {"parity", kParities[static_cast<int>(o.parity)]},
        {"flow", kFlows[static_cast<int>(o.flow)]},
        {"dtr", o.dtr ? "on" : "off"},
        {"rts", o.rts ? "on" : "off"},
        {"break", QString::number(o.breakMs)},
        {"tail", QString::fromStdString(runner::shownText(o.tail))},
        {"mode", o.mode == serial::OutputMode::Hex ? "hex" : "ascii"},
        {"rx", QString::number(o.timeRxMs)},
        {"log", QString::fromStdString(o.logFile)},
        {"time", o.timeStamps ? "yes" : "no"},
        {"end", kLineEnds[static_cast<int>(o.lineEnd)]},
        {"stamp", o.stamp == serial::RxStamp::FirstByte ? "first-byte" : "written"},
        {"settings", QString::fromStdString(o.settingsDir)},
        {"period", o.periodMs ? QString::number(*o.periodMs) : "-"},
        {"timeout", QString::number(o.answerTimeoutMs)},
        {"junit", QString::fromStdString(o.junitFile)},
        {"quiet", o.quiet ? "yes" : "no"},
        {"files", files.join(",")},
        {"given", given.join(",")},
    };
}

// The window's defaults, with the fields a row names changed.
QMap<QString, QString> expected(const QStringList& changes) {
    // The defaults come from RunOptions{}, the same value fields() sees for an untouched field.
    // Each change splits at its first '=', so a value may itself hold '='. Changes apply in order,
    // so a later entry for the same name wins.
    QMap<QString, QString> f = fields(RunOptions{});
    for (const QString& change : changes) {
        const qsizetype equals = change.indexOf('=');
        f[change.left(equals)] = change.mid(equals + 1);
    }
    return f;
}

bool writeFile(const QString& path, const QByteArray& contents) {
    QFile f(path);
    // true only when the file opened and every byte was written.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(contents) == contents.size();
}

// A refusal prints the parser's reason as a warning but still returns the options, so the
// following comparison fails with that reason visible in the log.
RunOptions parsedOrFail(const QStringList& list) {
    const runner::ParsedCommandLine parsed = runner::parseCommandLine(args(list));
    if (parsed.action != runner::ParsedCommandLine::Action::Run)
        qWarning("refused: %s", parsed.error.c_str());
    return parsed.options;
}

// The record's values that the rows expect are port ACM0, 115200 baud, 7 data bits, 1,5 stop bits,
// TimeRX 150, time stamps on, HEX mode and a tail of "$0D$0A" (the fromRecord list).
CfgTerminalImage linesAndModes() {
    CfgTerminalImage r = CfgTerminalImage::startValues();
    r.setBytes(0, "ACM0");
    r.set8(4, 7);  // 115200
    r.set8(5, 2);  // 7 bits
    r.set8(6, 1);  // 1,5
    r.set32(8, 150);
    r.set8(276, 1);
    r.set8(277, 2);  // HEX
    r.putString(536, "$0D$0A");
    return r;
}

}  // namespace

// The command line of sarvik-run, and what a working folder's settings fill in.
class RunOptionsTest : public QObject {
    Q_OBJECT
private slots:
    void parsed_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("changes");
        // A single file with no options gives the defaults plus that file.
        QTest::newRow("a file, the window's defaults") << QStringList{"a.txt"} << QStringList{"files=a.txt"};
        // Only options with an entry in the flag table become given: --answer-timeout, --period,
        // --log, --junit, --settings and --quiet change their fields but are not listed there.
        QTest::newRow("every option") << QStringList{"--port",
                                                     "/dev/ttyUSB0",
                                                     "--baud",
                                                     "115200",
                                                     "--bits",
                                                     "7",
                                                     "--stop",
                                                     "2",
                                                     "--tail",
                                                     "$0D$0A",
                                                     "--timeout-rx",
                                                     "20",
                                                     "--answer-timeout",
                                                     "500",
                                                     "--period",
                                                     "250",
                                                     "--log",
                                                     "run.log",
                                                     "--time",
                                                     "--junit",
                                                     "r.xml",
                                                     "--settings",
                                                     "bench",
                                                     "--quiet",
                                                     "a.txt",
                                                     "b.txt"}
                                      << QStringList{"port=/dev/ttyUSB0",
                                                     "baud=115200",
                                                     "bits=7",
                                                     "stop=2",
                                                     "tail=$240D$240A",
                                                     "rx=20",
                                                     "timeout=500",
                                                     "period=250",
                                                     "log=run.log",
                                                     "time=yes",
                                                     "junit=r.xml",
                                                     "settings=bench",
                                                     "quiet=yes",
                                                     "files=a.txt,b.txt",
                                                     "given=port,baud,bits,stop,tail,rx,time"};
        // "--name=value" works like two arguments, and the value may contain ':', '-' or ','.
        QTest::newRow("values after an equals sign")
            << QStringList{"--port=/dev/serial/by-id/usb-FTDI_A-if00", "--stop=1,5", "a"}
            << QStringList{"port=/dev/serial/by-id/usb-FTDI_A-if00", "stop=1,5", "files=a",
                           "given=port,stop"};
        // "1.5" is accepted as another spelling of 1,5 stop bits.
        QTest::newRow("1.5 stop bits")
            << QStringList{"--stop", "1.5", "a"} << QStringList{"stop=1,5", "files=a", "given=stop"};
        // Choosing HEX without a tail clears the default tail, while a --tail given even before
        // --hex keeps its own value.
        QTest::newRow("HEX empties the tail")
            << QStringList{"--hex", "a"} << QStringList{"mode=hex", "tail=", "files=a", "given=mode"};
        QTest::newRow("HEX with a tail of its own")
            << QStringList{"--tail", "$0D", "--hex", "a"}
            << QStringList{"mode=hex", "tail=$240D", "files=a", "given=tail,mode"};
        // --ascii after --hex brings back the default mode, yet mode stays marked as given.
        QTest::newRow("ASCII after HEX")
            << QStringList{"--hex", "--ascii", "a"} << QStringList{"files=a", "given=mode"};
        QTest::newRow("an empty tail")
            << QStringList{"--tail=", "a"} << QStringList{"tail=", "files=a", "given=tail"};
        // The tail is stored in the one-byte code page, and shownText turns it back into the same
        // letter, so only the '$' escape differs from the input.
        QTest::newRow("a tail in Cyrillic becomes Windows-1251")
            << QStringList{"--tail", "Ж$0D", "a"} << QStringList{"tail=Ж$240D", "files=a", "given=tail"};
        QTest::newRow("the last of a repeated option")
            << QStringList{"--baud", "9600", "--baud", "19200", "a"}
            << QStringList{"baud=19200", "files=a", "given=baud"};
        // Speeds outside the window's list are accepted as plain numbers.
        QTest::newRow("a speed above the window's list")
            << QStringList{"--baud", "921600", "a"} << QStringList{"baud=921600", "files=a", "given=baud"};
        QTest::newRow("the shortest period")
            << QStringList{"--period", "1", "a"} << QStringList{"period=1", "files=a"};
        // "--" ends option parsing: every later word, even "--port" and "-", is a file name; "-q"
        // is the short form of --quiet.
        QTest::newRow("-- ends the options")
            << QStringList{"-q", "--", "--port", "-"} << QStringList{"quiet=yes", "files=--port,-"};
        QTest::newRow("the line's parity, flow control, DTR and RTS")
            << QStringList{"--parity", "even", "--flow", "rtscts", "--dtr", "on", "--rts=off", "a"}
            << QStringList{"parity=even", "flow=rtscts", "dtr=on", "files=a", "given=parity,flow,dtr,rts"};
        QTest::newRow("every parity but the default, the last one kept")
            << QStringList{"--parity=odd", "--parity=mark", "--parity=space", "a"}
            << QStringList{"parity=space", "files=a", "given=parity"};
        // Values equal to the defaults still mark their options as given, so a record's values
        // cannot replace them.
        QTest::newRow("the defaults said aloud")
            << QStringList{"--parity", "none", "--flow", "none", "--dtr", "off", "--rts", "off", "a"}
            << QStringList{"files=a", "given=parity,flow,dtr,rts"};
        QTest::newRow("software flow control, RTS high")
            << QStringList{"--flow", "xonxoff", "--rts", "on", "a"}
            << QStringList{"flow=xonxoff", "rts=on", "files=a", "given=flow,rts"};
        // The first --port fills port and the rest go to morePorts in order; the port flag is set
        // once.
        QTest::newRow("several ports, in their order")
            << QStringList{"--port", "/dev/ttyUSB0", "--port=rfc2217://rack:4001",
                           "--port", "/dev/ttyACM0", "a"}
            << QStringList{"port=/dev/ttyUSB0", "more=rfc2217://rack:4001,/dev/ttyACM0", "files=a",
                           "given=port"};
        // --ports also marks the port as given, although port itself stays empty.
        QTest::newRow("a file of ports, and a busy port waited for")
            << QStringList{"--ports", "rack.txt", "--wait-port", "30", "a"}
            << QStringList{"ports=rack.txt", "wait=30", "files=a", "given=port"};
        QTest::newRow("LF ends a received line, stamped at its first byte")
            << QStringList{"--line-end", "lf", "--stamp", "first-byte", "a"}
            << QStringList{"end=lf", "stamp=first-byte", "files=a", "given=end,stamp"};
        // Later --line-end values replace earlier ones. --stamp=written equals the default, so
        // only the flag shows it.
        QTest::newRow("any line end, the designed ones said aloud")
            << QStringList{"--line-end=any", "--stamp=written", "--line-end", "cr", "--line-end", "any", "a"}
            << QStringList{"end=any", "files=a", "given=end,stamp"};
        // File names and options may be mixed; files keep their own order.
        QTest::newRow("files among options")
            << QStringList{"a", "--time", "b"} << QStringList{"time=yes", "files=a,b", "given=time"};
    }
    void parsed() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, changes);
        QCOMPARE(fields(parsedOrFail(arguments)), expected(changes));
    }

    void actions_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        using Action = runner::ParsedCommandLine::Action;
        // -h and --help win even among other options and a file, and --help beats --version
        // whatever their order.
        QTest::newRow("--help") << QStringList{"--help"} << int(Action::Help);
        QTest::newRow("-h among others") << QStringList{"--port", "x", "-h", "a"} << int(Action::Help);
        QTest::newRow("--version") << QStringList{"--version"} << int(Action::Version);
        QTest::newRow("-v") << QStringList{"-v"} << int(Action::Version);
        QTest::newRow("help before version") << QStringList{"--version", "--help"} << int(Action::Help);
        QTest::newRow("a run") << QStringList{"a"} << int(Action::Run);
    }
    void actions() {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QCOMPARE(int(runner::parseCommandLine(args(arguments)).action), action);
    }

    void refused_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        // Builds the shared text for a bad value: the option, what it wants and the rejected value
        // in «».
        const auto takes = [](const char* option, const char* wanted, const char* value) {
            return QString("параметр %1 ждёт %2, а не «%3»").arg(option, wanted, value);
        };
        const char* speed = "скорость линии в битах в секунду, от 1 до 4000000";
        const char* period = "период в миллисекундах, от 1 до 99999";
        const char* bits = "число бит данных, от 5 до 8";
        // With no file the run is refused, whether or not options are given.
        QTest::newRow("no file") << QStringList{"--port", "x"} << "не назван файл команд";
        QTest::newRow("nothing at all") << QStringList{} << "не назван файл команд";
        // An option at the end of the arguments has no value to take.
        QTest::newRow("a value missing") << QStringList{"a", "--port"} << "параметру --port нужно значение";
        QTest::newRow("a speed that is no number")
            << QStringList{"--baud", "fast", "a"} << takes("--baud", speed, "fast");
        QTest::newRow("speed 0") << QStringList{"--baud=0", "a"} << takes("--baud", speed, "0");
        // --wait-port takes 1 to 86400 seconds; the rows check both ends just outside the range.
        QTest::newRow("no time to wait for a port")
            << QStringList{"--wait-port", "0", "a"}
            << takes("--wait-port", "время в секундах, от 1 до 86400", "0");
        QTest::newRow("a day and a second to wait for a port")
            << QStringList{"--wait-port", "86401", "a"}
            << takes("--wait-port", "время в секундах, от 1 до 86400", "86401");
        QTest::newRow("9 data bits") << QStringList{"--bits", "9", "a"} << takes("--bits", bits, "9");
        QTest::newRow("3 stop bits") << QStringList{"--stop", "3", "a"}
                                     << takes("--stop", "число стоповых бит: 1, 1,5 (или 1.5) или 2", "3");
        // TimeRX may be 0 up to 100000 ms, so 100001 is the first value refused.
        QTest::newRow("TimeRX above the window's top")
            << QStringList{"--timeout-rx", "100001", "a"}
            << takes("--timeout-rx", "время разделения пакетов в миллисекундах, от 0 до 100000", "100001");
        // The period must be 1 to 99999 ms: six digits, a minus sign and 0 are all refused.
        QTest::newRow("a period of six digits")
            << QStringList{"--period", "100000", "a"} << takes("--period", period, "100000");
        QTest::newRow("a negative period")
            << QStringList{"--period", "-1", "a"} << takes("--period", period, "-1");
        QTest::newRow("period 0") << QStringList{"--period", "0", "a"} << takes("--period", period, "0");
        QTest::newRow("an answer time-out of 0")
            << QStringList{"--answer-timeout", "0", "a"}
            << takes("--answer-timeout", "время в миллисекундах, от 1 до 86400000", "0");
        // A leading '+' is refused even though the value would be in range.
        QTest::newRow("a number with a sign")
            << QStringList{"--bits", "+8", "a"} << takes("--bits", bits, "+8");
        const char* parity = "чётность: none, odd, even, mark или space";
        // Parity names must match exactly: no letter forms, no capitals, no empty value.
        QTest::newRow("a parity by its letter")
            << QStringList{"--parity", "E", "a"} << takes("--parity", parity, "E");
        QTest::newRow("a parity in capitals")
            << QStringList{"--parity=EVEN", "a"} << takes("--parity", parity, "EVEN");
        QTest::newRow("an empty parity") << QStringList{"--parity=", "a"} << takes("--parity", parity, "");
        QTest::newRow("a parity missing")
            << QStringList{"a", "--parity"} << "параметру --parity нужно значение";
        QTest::newRow("flow control by another name")
            << QStringList{"--flow", "hardware", "a"}
            << takes("--flow", "управление потоком: none, rtscts или xonxoff", "hardware");
        QTest::newRow("DTR as a number") << QStringList{"--dtr", "1", "a"}
                                         << takes("--dtr", "состояние DTR при открытии: on или off", "1");
        QTest::newRow("RTS as a word of another kind")
            << QStringList{"--rts=high", "a"}
            << takes("--rts", "состояние RTS при открытии: on или off", "high");
        // An option that takes a value takes the next argument even when it starts with "--", and
        // then refuses it as a value.
        QTest::newRow("a switch for DTR")
            << QStringList{"--dtr", "--rts", "on", "a"}
            << takes("--dtr", "состояние DTR при открытии: on или off", "--rts");
        QTest::newRow("a line end in capitals")
            << QStringList{"--line-end", "LF", "a"}
            << takes("--line-end", "конец принятой строки: cr, lf или any", "LF");
        QTest::newRow("a line end by its bytes")
            << QStringList{"--line-end=crlf", "a"}
            << takes("--line-end", "конец принятой строки: cr, lf или any", "crlf");
        QTest::newRow("a stamp of another kind")
            << QStringList{"--stamp", "first", "a"}
            << takes("--stamp", "время метки принятой строки: first-byte или written", "first");
        // Unknown long and short options are refused by name; with '=', only the part before '='
        // is named.
        QTest::newRow("an unknown option") << QStringList{"--bogus", "a"} << "неизвестный параметр «--bogus»";
        QTest::newRow("an unknown short option") << QStringList{"-x", "a"} << "неизвестный параметр «-x»";
        // A switch given a value through '=' is refused rather than ignored.
        QTest::newRow("a value for a switch")
            << QStringList{"--hex=1", "a"} << "параметру --hex не нужно значение";
        QTest::newRow("an unknown option with a value")
            << QStringList{"--speed=5", "a"} << "неизвестный параметр «--speed»";
    }
    void refused() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        const runner::ParsedCommandLine parsed = runner::parseCommandLine(args(arguments));
        QCOMPARE(int(parsed.action), int(runner::ParsedCommandLine::Action::Refused));
        QCOMPARE(QString::fromStdString(parsed.error), error);
    }

    // Once the settings are in: a port must be named, and an answer must be able to come
    // in time, a packet being handed over TimeRX after its last byte.
    void ready_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("ready") << QStringList{"--port", "x", "a"} << QString();
        // Naming a port file alone is enough for a run to be ready.
        QTest::newRow("ports from a file only") << QStringList{"--ports", "rack.txt", "a"} << QString();
        const auto tooLate = [](const char* what, int ms, int timeRx) {
            return QString(
                       "%1 (%2 мс) не больше TimeRX (%3 мс), а пакет передаётся только через TimeRX после "
                       "своего "
                       "последнего байта")
                .arg(what)
                .arg(ms)
                .arg(timeRx);
        };
        QTest::newRow("no port")
            << QStringList{"a"}
            << "не назван порт: укажите --port или возьмите настройки рабочего каталога окна: "
               "--settings КАТАЛОГ";
        // TimeRX equal to the answer time-out is refused and 999 passes, so the time-out must be
        // strictly greater. With no --answer-timeout, the time-out is 1000 ms here.
        QTest::newRow("TimeRX as long as the answer time-out")
            << QStringList{"--port", "x", "--timeout-rx", "1000", "a"} << tooLate("время ответа", 1000, 1000);
        QTest::newRow("TimeRX just below")
            << QStringList{"--port", "x", "--timeout-rx", "999", "a"} << QString();
        // A period of 1 ms passes because the default TimeRX is 0, as the "zero" row of stepTimes
        // shows.
        QTest::newRow("a period of 1 ms") << QStringList{"--port", "x", "--period", "1", "a"} << QString();
        QTest::newRow("a period no longer than TimeRX")
            << QStringList{"--port", "x", "--timeout-rx", "100", "--period", "100", "a"}
            << tooLate("период", 100, 100);
    }
    void ready() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        // checkReady is given the parsed options directly, with no settings applied.
        const std::optional<std::string> wrong = runner::checkReady(parsedOrFail(arguments));
        QCOMPARE(QString::fromStdString(wrong.value_or("")), error);
    }

    // A step's own time limit must leave room for its packet as the answer time-out must.
    void stepTimes_data() {
        // A within of 101 ms leaves room over TimeRX 100 and 100 fails. With the default TimeRX of
        // 0, a within of 0 fails as well. The error names the plan's file and the step's line.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("withinMs");
        QTest::addColumn<QString>("error");
        QTest::newRow("room left") << QStringList{"--port", "x", "--timeout-rx", "100", "a"} << 101
                                   << QString();
        QTest::newRow("as long as TimeRX") << QStringList{"--port", "x", "--timeout-rx", "100", "a"} << 100
                                           << "check.txt:7: within (100 мс) не больше TimeRX (100 мс), а "
                                              "пакет передаётся только через TimeRX "
                                              "после своего последнего байта";
        QTest::newRow("zero")
            << QStringList{"--port", "x", "a"} << 0
            << "check.txt:7: within (0 мс) не больше TimeRX (0 мс), а пакет передаётся только "
               "через TimeRX после своего последнего байта";
    }
    void stepTimes() {
        QFETCH(QStringList, arguments);
        QFETCH(int, withinMs);
        QFETCH(QString, error);
        runner::Step unlimited;
        unlimited.line = 1;
        runner::Step limited;
        limited.line = 7;
        limited.withinMs = withinMs;
        // The other steps keep Step's defaults and must not be reported; the limited step is the
        // second step of the second plan, so the error names check.txt:7 and not first.txt.
        const std::vector<runner::Plan> plans{{"first.txt", {unlimited}},
                                              {"check.txt", {unlimited, limited}}};
        const std::optional<std::string> wrong = runner::checkSteps(parsedOrFail(arguments), plans);
        QCOMPARE(QString::fromStdString(wrong.value_or("")), error);
    }

    // What a working folder's CfgTerminal fills in, and what the command line keeps.
    void fromSettings_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("changes");
        // What linesAndModes() gives when the command line names only the file.
        const QStringList fromRecord{"port=ACM0", "baud=115200", "bits=7",          "stop=1,5", "rx=150",
                                     "time=yes",  "mode=hex",    "tail=$240D$240A", "files=a"};
        QTest::newRow("the record's port, line, mode and tail")
            << QByteArray::fromStdString(linesAndModes().bytes()) << QStringList{"a"} << fromRecord;
        // Every line option named on the command line keeps its value. bits=8, stop=1 and ASCII
        // mode do not appear because they equal the defaults.
        QTest::newRow("the command line wins")
            << QByteArray::fromStdString(linesAndModes().bytes())
            << QStringList{"--port", "x", "--baud",  "9600",         "--bits", "8",      "--stop", "1",
                           "--tail", "T", "--ascii", "--timeout-rx", "5",      "--time", "a"}
            << QStringList{"port=x",
                           "baud=9600",
                           "rx=5",
                           "time=yes",
                           "tail=T",
                           "files=a",
                           "given=port,baud,bits,stop,tail,mode,rx,time"};
        // --hex matches the record's own HEX mode, so the record's tail is still taken.
        QTest::newRow("the record's mode keeps the record's tail")
            << QByteArray::fromStdString(linesAndModes().bytes()) << QStringList{"--hex", "a"}
            << (QStringList(fromRecord) << "given=mode");
        // --ascii differs from the record's HEX mode, so the record's tail is not taken and the
        // default tail stays.
        QTest::newRow("another mode on the command line has its own tail")
            << QByteArray::fromStdString(linesAndModes().bytes()) << QStringList{"--ascii", "a"}
            << QStringList{"port=ACM0", "baud=115200", "bits=7",  "stop=1,5",
                           "rx=150",    "time=yes",    "files=a", "given=mode"};
        // A mode byte of 7 selects no mode: ASCII stays without an error, and the record's tail is
        // still taken.
        CfgTerminalImage oddMode = linesAndModes();
        oddMode.set8(277, 7);
        QTest::newRow("a data mode that selects nothing keeps ASCII")
            << QByteArray::fromStdString(oddMode.bytes()) << QStringList{"a"}
            << QStringList{"port=ACM0", "baud=115200", "bits=7",          "stop=1,5",
                           "rx=150",    "time=yes",    "tail=$240D$240A", "files=a"};
        // The record a first start writes when the program is killed before it ends.
        QTest::newRow("all zeros") << QByteArray(788, '\0') << QStringList{"--port", "x", "a"}
                                   << QStringList{"port=x", "bits=5", "tail=", "files=a", "given=port"};
        // Setters write a full port name, an identity and a speed the list lacks, and
        // applySettings must read all three back.
        app::CfgTerminalRecord extras(linesAndModes().bytes());
        extras.setPortName("/dev/ttyUSB0");
        extras.setPortIdentity("/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0");
        extras.setBaudRate(921600);
        QTest::newRow("a long name, the identity and a speed the list lacks")
            << QByteArray::fromStdString(extras.bytes()) << QStringList{"a"}
            << QStringList{"port=/dev/ttyUSB0", "identity=/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0",
                           "baud=921600",       "bits=7",
                           "stop=1,5",          "rx=150",
                           "time=yes",          "mode=hex",
                           "tail=$240D$240A",   "files=a"};
    }
    // Stored parity positions 0 to 4 map to none, odd, even, mark and space, and flow positions 0
    // to 2 to none, rtscts and xonxoff, as the rows show. A break of 250 ms is the default, and a
    // stored 0 keeps it.
    void lineFromSettings_data() {
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("flow");
        QTest::addColumn<bool>("dtr");
        QTest::addColumn<bool>("rts");
        QTest::addColumn<int>("breakMs");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>(
            "changes");  // beyond the record's port, speed, bits, stop, mode and tail
        QTest::newRow("the defaults, stored as nothing")
            << 0 << 0 << false << false << 250 << QStringList{"a"} << QStringList{};
        QTest::newRow("the record's line")
            << 2 << 1 << true << true << 100 << QStringList{"a"}
            << QStringList{"parity=even", "flow=rtscts", "dtr=on", "rts=on", "break=100"};
        QTest::newRow("mark and space, software flow control")
            << 4 << 2 << false << true << 250 << QStringList{"a"}
            << QStringList{"parity=space", "flow=xonxoff", "rts=on"};
        // Given line options keep their values even when they equal the defaults; the break has no
        // option, so it still comes from the record.
        QTest::newRow("the command line wins")
            << 2 << 1 << true << true << 100
            << QStringList{"--parity", "odd", "--flow", "none", "--dtr", "off", "--rts", "off", "a"}
            << QStringList{"parity=odd", "break=100", "given=parity,flow,dtr,rts"};
        QTest::newRow("one option, the rest from the record")
            << 3 << 2 << true << false << 1000 << QStringList{"--dtr", "off", "a"}
            << QStringList{"parity=mark", "flow=xonxoff", "break=1000", "given=dtr"};
        QTest::newRow("a break of no time keeps the default")
            << 1 << 0 << false << false << 0 << QStringList{"a"} << QStringList{"parity=odd"};
    }
    void lineFromSettings() {
        QFETCH(int, parity);
        QFETCH(int, flow);
        QFETCH(bool, dtr);
        QFETCH(bool, rts);
        QFETCH(int, breakMs);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, changes);
        // setLine replaces only the line part of the standard record, so the fixed values in the
        // comparison below stay the same for every row.
        app::CfgTerminalRecord record(linesAndModes().bytes());
        record.setLine({std::uint8_t(parity), std::uint8_t(flow), dtr, rts, std::uint16_t(breakMs)});
        RunOptions options = parsedOrFail(arguments);
        const std::optional<std::string> wrong = runner::applySettings(record, options);
        QVERIFY2(!wrong, wrong.value_or("").c_str());
        QCOMPARE(fields(options),
                 expected(QStringList{"port=ACM0", "baud=115200", "bits=7", "stop=1,5", "rx=150", "time=yes",
                                      "mode=hex", "tail=$240D$240A", "files=a"}
                          << changes));
    }

    // The received line end and the stamp's time, as the window stored them; a line end of a
    // later version keeps the designed CR, as the window does.
    void receiveFromSettings_data() {
        // Stored line ends 0, 1 and 2 mean cr, lf and any, and stamps 0 and 1 mean written and
        // first-byte.
        QTest::addColumn<int>("lineEnd");
        QTest::addColumn<int>("stamp");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("changes");
        QTest::newRow("the defaults, stored as nothing") << 0 << 0 << QStringList{"a"} << QStringList{};
        QTest::newRow("LF, first byte") << 1 << 1 << QStringList{"a"} << QStringList{"end=lf", "stamp=first-byte"};
        QTest::newRow("any") << 2 << 0 << QStringList{"a"} << QStringList{"end=any"};
        QTest::newRow("the command line wins")
            << 1 << 1 << QStringList{"--line-end", "cr", "--stamp", "written", "a"}
            << QStringList{"given=end,stamp"};
        QTest::newRow("one option, the other from the record")
            << 2 << 1 << QStringList{"--line-end", "lf", "a"}
            << QStringList{"end=lf", "stamp=first-byte", "given=end"};
        // An unknown line end of 9 keeps CR without an error, unlike an unknown parity or flow,
        // which fails.
        QTest::newRow("a line end of a later version") << 9 << 1 << QStringList{"a"}
                                                       << QStringList{"stamp=first-byte"};
    }
    void receiveFromSettings() {
        QFETCH(int, lineEnd);
        QFETCH(int, stamp);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, changes);
        app::CfgTerminalRecord record(linesAndModes().bytes());
        record.setReceive({std::uint8_t(lineEnd), std::uint8_t(stamp)});
        RunOptions options = parsedOrFail(arguments);
        const std::optional<std::string> wrong = runner::applySettings(record, options);
        QVERIFY2(!wrong, wrong.value_or("").c_str());
        QCOMPARE(fields(options),
                 expected(QStringList{"port=ACM0", "baud=115200", "bits=7", "stop=1,5", "rx=150", "time=yes",
                                      "mode=hex", "tail=$240D$240A", "files=a"}
                          << changes));
    }

    // A stored parity or flow control past the known ones is an error when the run would
    // use it, as a list position that selects nothing.
    void lineSettingThatSelectsNothing_data() {
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("flow");
        QTest::addColumn<QString>("overridden");
        QTest::addColumn<QString>("error");
        QTest::newRow("a parity past space") << 5 << 0 << "--parity=none"
                                             << "в настройках не выбрана чётность (значение 5)";
        QTest::newRow("flow control past XON/XOFF")
            << 0 << 3 << "--flow=rtscts"
            << "в настройках не выбрано управление потоком (значение 3)";
    }
    void lineSettingThatSelectsNothing() {
        QFETCH(int, parity);
        QFETCH(int, flow);
        QFETCH(QString, overridden);
        QFETCH(QString, error);
        // First, with nothing overriding it, the stored bad value must give its error. Then, with
        // the option given on the command line, the same record must pass, the stored value never
        // being used.
        app::CfgTerminalRecord record(linesAndModes().bytes());
        record.setLine({std::uint8_t(parity), std::uint8_t(flow), false, false, 250});
        RunOptions options = parsedOrFail({"a"});
        QCOMPARE(QString::fromStdString(runner::applySettings(record, options).value_or("")), error);
        options = parsedOrFail({overridden, "a"});
        QVERIFY(!runner::applySettings(record, options));
    }

    void fromSettings() {
        QFETCH(QByteArray, record);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, changes);
        RunOptions options = parsedOrFail(arguments);
        const std::optional<std::string> wrong =
            runner::applySettings(app::CfgTerminalRecord(record.toStdString()), options);
        QVERIFY2(!wrong, wrong.value_or("").c_str());
        QCOMPARE(fields(options), expected(changes));
    }

    // A list position that selects nothing is an error when the run would use it.
    void settingThatSelectsNothing_data() {
        // Offsets 4, 5 and 6 hold the speed, data bits and stop bits, as the comments in
        // linesAndModes() show. Positions 255 and 8 both select no speed.
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("overridden");
        QTest::addColumn<QString>("error");
        QTest::newRow("no speed") << 4 << 255 << "--baud=9600"
                                  << "в настройках не выбрана скорость линии (позиция в списке 255)";
        QTest::newRow("a speed past the list")
            << 4 << 8 << "--baud=9600"
            << "в настройках не выбрана скорость линии (позиция в списке 8)";
        QTest::newRow("no data bits") << 5 << 4 << "--bits=8"
                                      << "в настройках не выбрано число бит данных (позиция в списке 4)";
        QTest::newRow("no stop bits") << 6 << 3 << "--stop=1"
                                      << "в настройках не выбрано число стоповых бит (позиция в списке 3)";
    }
    void settingThatSelectsNothing() {
        QFETCH(int, offset);
        QFETCH(int, position);
        QFETCH(QString, overridden);
        QFETCH(QString, error);
        CfgTerminalImage image = linesAndModes();
        image.set8(std::size_t(offset), std::uint8_t(position));
        const app::CfgTerminalRecord record(image.bytes());
        RunOptions options = parsedOrFail({"a"});
        QCOMPARE(QString::fromStdString(runner::applySettings(record, options).value_or("")), error);
        options = parsedOrFail({overridden, "a"});
        QVERIFY(!runner::applySettings(record, options));
    }

    // The folder's file is read as any record file: whole records only, the reason named.
    void settingsFile_data() {
        // The markers "<folder>" and "<missing>" stand for a directory named CfgTerminal and for
        // no file at all; any other value is written as the file's bytes.
        QTest::addColumn<QByteArray>("contents");  // "<folder>" for a folder in its place
        QTest::addColumn<QString>("error");        // after "DIR/CfgTerminal: "
        QTest::newRow("a record") << QByteArray::fromStdString(linesAndModes().bytes()) << QString();
        // Bytes after a whole record are ignored.
        QTest::newRow("longer than a record")
            << QByteArray::fromStdString(linesAndModes().bytes() + "junk") << QString();
        QTest::newRow("missing") << QByteArray("<missing>") << "нет такого файла";
        // The error gives the bytes read and the record size of 788.
        QTest::newRow("short") << QByteArray(100, '\0') << "короче записи настроек (100 байт из 788)";
        QTest::newRow("a folder") << QByteArray("<folder>") << QString::fromUtf8(platform::kNotARegularFile);
        CfgTerminalImage noSpeed = linesAndModes();
        noSpeed.set8(4, 255);
        // A bad setting found while loading is also reported with the file's path.
        QTest::newRow("a setting that selects nothing")
            << QByteArray::fromStdString(noSpeed.bytes())
            << "в настройках не выбрана скорость линии (позиция в списке 255)";
    }
    void settingsFile() {
        QFETCH(QByteArray, contents);
        QFETCH(QString, error);
        // A fresh QTemporaryDir per row, so no row sees another's file or folder.
        QTemporaryDir dir;
        const QString file = dir.filePath("CfgTerminal");
        if (contents == "<folder>")
            QVERIFY(QDir(dir.path()).mkdir("CfgTerminal"));
        else if (contents != "<missing>")
            QVERIFY(writeFile(file, contents));
        // The folder comes through --settings exactly as a user would pass it, so loadSettings
        // finds the file through the options.
        RunOptions options = parsedOrFail({"--settings", dir.path(), "a"});
        const std::optional<std::string> wrong = runner::loadSettings(options);
        if (error.isEmpty()) {
            QVERIFY2(!wrong, wrong.value_or("").c_str());
            // Two of the record's values prove that a successful load was applied to the options.
            QCOMPARE(options.port, std::string("ACM0"));
            QCOMPARE(options.baudRate, 115200u);
        } else {
            QCOMPARE(QString::fromStdString(wrong.value_or("")), file + ": " + error);
        }
    }

    // The checks of a whole run: texts that fail the step under way, in order and with
    // their escapes read, the first failure ending the run, colour codes taken out.
    void runChecks_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("failOn");  // shown as the progress lines show bytes
        QTest::addColumn<bool>("stopOnFailure");
        QTest::addColumn<bool>("stripAnsi");
        QTest::addColumn<QString>("error");
        QTest::newRow("none") << QStringList{"f.txt"} << QStringList{} << false << false << QString();
        // --fail-on may be repeated, and its texts keep their order, with "$20" read as a space;
        // --stop-on-failure and --strip-ansi are switches.
        QTest::newRow("every one, fail-on twice")
            << QStringList{"--fail-on",    "panic", "--stop-on-failure", "--fail-on=Guru$20Meditation",
                           "--strip-ansi", "f.txt"}
            << QStringList{"panic", "Guru Meditation"} << true << true << QString();
        // A '$' without two hex digits after it is refused; an empty text gets the same message
        // with an empty value.
        QTest::newRow("a bad escape")
            << QStringList{"--fail-on", "5$", "f.txt"} << QStringList{} << false << false
            << "параметр --fail-on ждёт текст, после \"$\" — две шестнадцатеричные цифры (знак доллара "
               "пишется $24), а не «5$»";
        QTest::newRow("an empty text")
            << QStringList{"--fail-on=", "f.txt"} << QStringList{} << false << false
            << "параметр --fail-on ждёт текст, после \"$\" — две шестнадцатеричные цифры (знак доллара "
               "пишется $24), а не «»";
        QTest::newRow("a flag with a value") << QStringList{"--strip-ansi=yes", "f.txt"} << QStringList{}
                                             << false << false << "параметру --strip-ansi не нужно значение";
    }
    void runChecks() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, failOn);
        QFETCH(bool, stopOnFailure);
        QFETCH(bool, stripAnsi);
        QFETCH(QString, error);
        std::vector<std::string> argv;
        for (const QString& a : args) argv.push_back(a.toStdString());
        const runner::ParsedCommandLine parsed = runner::parseCommandLine(argv);
        // The error is compared first; on a refusal the options are not looked at.
        QCOMPARE(QString::fromStdString(parsed.error), error);
        if (!error.isEmpty()) return;
        QStringList texts;
        for (const std::string& text : parsed.options.failOn) texts << QString::fromStdString(text);
        QCOMPARE(texts, failOn);
        QCOMPARE(parsed.options.stopOnFailure, stopOnFailure);
        QCOMPARE(parsed.options.stripAnsi, stripAnsi);
    }

    // Each entry must appear word for word in usageText, including script words such as "=>
    // within" and the {port} placeholder, so an option missing from the help fails here.
    void helpNamesEveryOption() {
        const std::string help = runner::usageText();
        for (const char* option : {"--port",       "--baud",        "--bits",           "--stop",
                                   "--tail",       "--hex",         "--ascii",          "--timeout-rx",
                                   "--settings",   "--parity",      "--flow",           "--dtr",
                                   "--rts",        "--period",      "--answer-timeout", "--log",
                                   "--time",       "--junit",       "--quiet",          "--help",
                                   "--ports",      "--wait-port",   "{port}",           "--version",
                                   "=> contains",  "=> matches",    "=> within",        "=> await",
                                   "=> dtr on|off", "rts on|off",   "=> pulse dtr|rts", "=> break",
                                   "=> wait",      "--fail-on",     "--stop-on-failure", "--strip-ansi",
                                   "=> never",     "=> retry",      "=> include",       "--line-end",
                                   "--stamp"})
            QVERIFY2(help.find(option) != std::string::npos, option);
        // The version text must start with the program name and major version 1.
        QVERIFY(runner::versionText().starts_with("sarvik-run 1."));
    }
};

SARVIK_TEST_MAIN(RunOptionsTest)
#include "run_options_test.moc"
