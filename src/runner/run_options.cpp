/*
 * Turns the arguments of sarvik-run into RunOptions and checks those options against each other
 * and against the steps of the loaded files. parseCommandLine reads the arguments once, in order.
 * An option that takes a value is looked up in a static table of setters; each setter parses the
 * value, stores it and marks it in the given mask. Options without a value go through takeFlag,
 * and every other argument is a file. checkReady and checkSteps run later, once settings and plans
 * exist, and refuse any time limit that TimeRX would outlast.
 */
#include "run_options.h"

#include <QString>
#include <functional>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

#include "expectation.h"
#include "serial/receive_rules.h"
#include "ui/cp1251.h"

namespace runner {
namespace {

// The highest rate --baud accepts; the lowest is 1.
constexpr std::uint32_t kMaxBaudRate = 4000000;

// Reads an unsigned decimal of 1 to 10 digits within [low, high]; a sign, a space or empty text is
// refused. Ten digits reach at most 9999999999, which fits in int64, so the sum cannot overflow
// before the range check. For example, "0100" with the range 1..4000000 gives 100.
std::optional<std::int64_t> decimal(const std::string& text, std::int64_t low, std::int64_t high) {
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) return std::nullopt;
    return value;
}

// A refusal carries only the one-line reason; its options stay at their defaults, and anything
// parsed before the error is dropped.
ParsedCommandLine badCommandLine(std::string why) {
    ParsedCommandLine parsed;
    parsed.action = ParsedCommandLine::Action::Refused;
    parsed.error = std::move(why);
    return parsed;
}

// An option that takes a value sets it from the text, or says what it should have been.
using Setter = std::function<std::optional<std::string>(RunOptions&, const std::string&)>;

// Builds a setter that accepts only decimals in [low, high]. Any other text yields the description
// of the value with its range, for example "число бит данных, от 5 до 8" for --bits, which the
// parser wraps into the full error. The value is stored only when it is valid.
Setter number(std::int64_t low, std::int64_t high, const char* what,
              std::function<void(RunOptions&, std::int64_t)> set) {
    return [=](RunOptions& o, const std::string& text) -> std::optional<std::string> {
        const std::optional<std::int64_t> value = decimal(text, low, high);
        if (!value) return std::string(what) + ", от " + std::to_string(low) + " до " + std::to_string(high);
        set(o, *value);
        return std::nullopt;
    };
}

// Any text is accepted, the empty one included, so these options never refuse a value.
Setter text(std::function<void(RunOptions&, const std::string&)> set) {
    return [=](RunOptions& o, const std::string& value) -> std::optional<std::string> {
        set(o, value);
        return std::nullopt;
    };
}

// An option whose value is one of a few words, as the help lists them.
template <typename T>
Setter word(std::initializer_list<std::pair<const char*, T>> words, const char* what, unsigned given,
            void (*set)(RunOptions&, T)) {
    // The pairs are copied into a vector the lambda owns, because the array behind an
    // initializer_list lives only as long as the call.
    const std::vector<std::pair<std::string, T>> known(words.begin(), words.end());
    // The text must match a word exactly, letter case included. On a match the value is stored and
    // the option's given bit is set.
    return [=](RunOptions& o, const std::string& text) -> std::optional<std::string> {
        std::string listed;
        for (std::size_t k = 0; k < known.size(); ++k) {
            if (known[k].first == text) {
                set(o, known[k].second);
                o.given |= given;
                return std::nullopt;
            }
            // Lists the words for the error as the loop goes: commas between them and " или "
            // before the last, for example "none, odd, even, mark или space". The list is complete
            // only when nothing matched.
            listed += (k == 0 ? "" : k + 1 == known.size() ? " или " : ", ") + known[k].first;
        }
        return std::string(what) + ": " + listed;
    };
}

// A function-local static, so the table is built once on first use and shared by every parse. Keys
// are the exact names before any "=", and a name missing from the table is tried as a flag.
const std::map<std::string, Setter>& valueOptions() {
    using platform::FlowControl;
    using platform::Parity;
    static const std::map<std::string, Setter> options = {
        // Named again, a port is one more on which the files play.
        {"--port", text([](RunOptions& o, const std::string& v) {
             // The first --port fills port, and each later one is appended to morePorts in order,
             // so a name repeated is added twice.
             if (o.port.empty())
                 o.port = v;
             else
                 o.morePorts.push_back(v);
             o.given |= RunOptions::GivenPort;
         })},
        {"--ports", text([](RunOptions& o, const std::string& v) {
             // A later --ports replaces the file named earlier. Like --port, it marks the port as
             // given.
             o.portsFile = v;
             o.given |= RunOptions::GivenPort;
         })},
        {"--wait-port",
         number(1, kMaxWaitPortSeconds, "время в секундах",
                [](RunOptions& o, std::int64_t v) { o.waitPortSeconds = static_cast<std::int32_t>(v); })},
        {"--baud", number(1, kMaxBaudRate, "скорость линии в битах в секунду",
                          [](RunOptions& o, std::int64_t v) {
                              o.baudRate = static_cast<std::uint32_t>(v);
                              // Each setter whose value settings could also supply marks its given
                              // bit; --wait-port, --answer-timeout and --period set none.
                              o.given |= RunOptions::GivenBaud;
                          })},
        {"--bits", number(5, 8, "число бит данных",
                          [](RunOptions& o, std::int64_t v) {
                              o.dataBits = static_cast<int>(v);
                              o.given |= RunOptions::GivenBits;
                          })},
        {"--stop",
         [](RunOptions& o, const std::string& v) -> std::optional<std::string> {
             // One and a half stop bits may be written "1,5" or "1.5". The given bit is set only
             // after a valid value.
             if (v == "1")
                 o.stopBits = RunOptions::StopBits::One;
             else if (v == "1,5" || v == "1.5")
                 o.stopBits = RunOptions::StopBits::OneAndHalf;
             else if (v == "2")
                 o.stopBits = RunOptions::StopBits::Two;
             else
                 return std::string("число стоповых бит: 1, 1,5 (или 1.5) или 2");
             o.given |= RunOptions::GivenStop;
             return std::nullopt;
         }},
        {"--parity",
         word<Parity>({{"none", Parity::None},
                       {"odd", Parity::Odd},
                       {"even", Parity::Even},
                       {"mark", Parity::Mark},
                       {"space", Parity::Space}},
                      "чётность", RunOptions::GivenParity, [](RunOptions& o, Parity v) { o.parity = v; })},
        {"--flow", word<FlowControl>({{"none", FlowControl::None},
                                      {"rtscts", FlowControl::RtsCts},
                                      {"xonxoff", FlowControl::XonXoff}},
                                     "управление потоком", RunOptions::GivenFlow,
                                     [](RunOptions& o, FlowControl v) { o.flow = v; })},
        {"--dtr", word<bool>({{"on", true}, {"off", false}}, "состояние DTR при открытии",
                             RunOptions::GivenDtr, [](RunOptions& o, bool v) { o.dtr = v; })},
        {"--rts", word<bool>({{"on", true}, {"off", false}}, "состояние RTS при открытии",
                             RunOptions::GivenRts, [](RunOptions& o, bool v) { o.rts = v; })},
        {"--tail", text([](RunOptions& o, const std::string& v) {
             // The tail text is converted from the local 8-bit encoding to Windows-1251; its
             // escapes are not read here. Marking it given keeps the default that depends on the
             // mode, at the end of parsing, from replacing it.
             o.tail = ui::toCp1251(QString::fromLocal8Bit(v));
             o.given |= RunOptions::GivenTail;
         })},
        {"--timeout-rx", number(0, serial::kMaxTimeRx, "время разделения пакетов в миллисекундах",
                                [](RunOptions& o, std::int64_t v) {
                                    // The range starts at 0, so TimeRX, unlike the other times,
                                    // may be zero.
                                    o.timeRxMs = static_cast<std::int32_t>(v);
                                    o.given |= RunOptions::GivenTimeRx;
                                })},
        {"--answer-timeout",
         number(1, kMaxAnswerTimeoutMs, "время в миллисекундах",
                [](RunOptions& o, std::int64_t v) { o.answerTimeoutMs = static_cast<std::int32_t>(v); })},
        // No period can be shorter than 1 ms: it must be longer than TimeRX, which is 0 at least.
        {"--period",
         number(1, kMaxPeriodMs, "период в миллисекундах",
                [](RunOptions& o, std::int64_t v) { o.periodMs = static_cast<std::int32_t>(v); })},
        {"--line-end",
         word<serial::LineEnd>(
             {{"cr", serial::LineEnd::Cr}, {"lf", serial::LineEnd::Lf}, {"any", serial::LineEnd::Any}},
             "конец принятой строки", RunOptions::GivenLineEnd,
             [](RunOptions& o, serial::LineEnd v) { o.lineEnd = v; })},
        {"--stamp", word<serial::RxStamp>(
                        {{"first-byte", serial::RxStamp::FirstByte}, {"written", serial::RxStamp::Written}},
                        "время метки принятой строки", RunOptions::GivenStamp,
                        [](RunOptions& o, serial::RxStamp v) { o.stamp = v; })},
        {"--log", text([](RunOptions& o, const std::string& v) { o.logFile = v; })},
        {"--capture", text([](RunOptions& o, const std::string& v) { o.captureFile = v; })},
        {"--settings", text([](RunOptions& o, const std::string& v) { o.settingsDir = v; })},
        {"--junit", text([](RunOptions& o, const std::string& v) { o.junitFile = v; })},
        {"--fail-on",
         [](RunOptions& o, const std::string& v) -> std::
                                                     optional<std::string> {
                                                         // Converts the text to Windows-1251, then reads its
                                                         // $XX escapes. A malformed escape or an empty result
                                                         // is refused. Each --fail-on adds one more text.
                                                         std::optional<std::string> bytes = readEscapes(
                                                             ui::toCp1251(QString::fromLocal8Bit(v)));
                                                         if (!bytes || bytes->empty())
                                                             return std::string(
                                                                 "текст, после \"$\" — две шестнадцатеричные "
                                                                 "цифры (знак доллара пишется $24)");
                                                         o.failOn.push_back(std::move(*bytes));
                                                         return std::nullopt;
                                                     }},
    };
    return options;
}

// Options without a value.
bool takeFlag(const std::string& name, ParsedCommandLine& parsed) {
    // Returns false for a name it does not know and leaves parsed unchanged, so the caller can
    // report the name as unknown.
    RunOptions& o = parsed.options;
    if (name == "--hex" || name == "--ascii") {
        // --hex and --ascii overwrite each other, so whichever comes last wins.
        o.mode = name == "--hex" ? serial::OutputMode::Hex : serial::OutputMode::Ascii;
        o.given |= RunOptions::GivenMode;
    } else if (name == "--time") {
        o.timeStamps = true;
        o.given |= RunOptions::GivenTime;
    } else if (name == "--stop-on-failure") {
        o.stopOnFailure = true;
    } else if (name == "--strip-ansi") {
        o.stripAnsi = true;
    } else if (name == "--quiet" || name == "-q") {
        o.quiet = true;
    } else if (name == "--help" || name == "-h") {
        parsed.action = ParsedCommandLine::Action::Help;
    } else if (name == "--version" || name == "-v") {
        // Help wins over version in either order: --version does not replace an earlier --help,
        // and a later --help replaces Version.
        if (parsed.action != ParsedCommandLine::Action::Help)
            parsed.action = ParsedCommandLine::Action::Version;
    } else {
        return false;
    }
    return true;
}

}  // namespace

// Starts from Run and lets flags turn it into Help or Version. Any error returns a fresh Refused
// result at once.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args) {
    ParsedCommandLine parsed;
    parsed.action = ParsedCommandLine::Action::Run;
    RunOptions& o = parsed.options;
    bool optionsEnd = false;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        // After "--", and for any argument that is empty, does not start with "-" or is a lone
        // "-", the argument is a file, kept in order.
        if (optionsEnd || arg.empty() || arg[0] != '-' || arg == "-") {
            o.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        // Only the first "=" splits the name from the value, so "--tail=a=b" gives the value
        // "a=b".
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const auto option = valueOptions().find(name);
        if (option == valueOptions().end()) {
            // Flags are taken only without "=". With "--quiet=1", takeFlag has already applied the
            // flag, but the refusal returns a fresh result, so that change is dropped.
            if (equals == std::string::npos && takeFlag(name, parsed)) continue;
            if (equals != std::string::npos && takeFlag(name, parsed))
                return badCommandLine("параметру " + name + " не нужно значение");
            return badCommandLine("неизвестный параметр «" + name + "»");
        }
        std::string value;
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (k + 1 < args.size()) {
            value = args[++k];
        } else {
            return badCommandLine("параметру " + name + " нужно значение");
        }
        // The error names the option, quotes the value given and says what was expected.
        if (std::optional<std::string> wanted = option->second(o, value))
            return badCommandLine("параметр " + name + " ждёт " + *wanted + ", а не «" + value + "»");
    }
    // Help and Version return before the file check, so they need no file.
    if (parsed.action != ParsedCommandLine::Action::Run) return parsed;
    if (o.files.empty()) return badCommandLine("не назван файл команд");
    // As choosing HEX in the window empties the tail, and ASCII sets "$0D".
    if ((o.given & RunOptions::GivenTail) == 0) o.tail = o.mode == serial::OutputMode::Hex ? "" : "$0D";
    return parsed;
}

namespace {

// No answer can come within a time that TimeRX outlasts: the packet is handed over only
// TimeRX after its last byte.
std::optional<std::string> packetsTooLate(const RunOptions& o, std::int64_t ms, const std::string& what) {
    // A limit must be strictly greater than TimeRX. With TimeRX 50, for example, 50 ms is refused
    // and 51 ms is accepted.
    if (ms > o.timeRxMs) return std::nullopt;
    return what + " (" + std::to_string(ms) + " мс) не больше TimeRX (" + std::to_string(o.timeRxMs) +
           " мс), а пакет передаётся только через TimeRX после своего последнего байта";
}

}  // namespace

std::optional<std::string> checkReady(const RunOptions& o) {
    // Runs after the settings have been taken, so a port they filled in counts, as does a --ports
    // file.
    if (o.port.empty() && o.portsFile.empty())
        return "не назван порт: укажите --port или возьмите настройки рабочего каталога окна: --settings "
               "КАТАЛОГ";
    // The answer time-out is checked first. The period is checked only when one was given, and its
    // result is returned as it is.
    if (auto wrong = packetsTooLate(o, o.answerTimeoutMs, "время ответа")) return wrong;
    if (o.periodMs) return packetsTooLate(o, *o.periodMs, "период");
    return std::nullopt;
}

std::optional<std::string> checkSteps(const RunOptions& o, const std::vector<Plan>& plans) {
    // Returns at the first step whose within limit is too short, with that step's FILE:LINE in
    // front; later ones go unreported.
    for (const Plan& plan : plans)
        for (const Step& step : plan.steps)
            if (step.withinMs)
                if (auto wrong = packetsTooLate(o, *step.withinMs, "within"))
                    return stepPlace(plan, step) + ": " + *wrong;
    return std::nullopt;
}

// A raw string, so the help keeps its line breaks and quotes exactly as written. The defaults it
// gives in parentheses match those of RunOptions and of the parser.
std::string usageText() {
    return R"(Использование: sarvik-run [ПАРАМЕТР]... ФАЙЛ...
Воспроизводит файлы команд Sarvik на последовательном порту без окна, проверяет ответы
устройства и завершается с итогом: 0 — все шаги пройдены, 1 — шаг не пройден, 2 — ошибка
вызова или порта, 129, 130 и 143 — остановлено сигналом SIGHUP, SIGINT и SIGTERM.

В ФАЙЛЕ по команде в строке, как его воспроизводит окно. Строка, которая начинается с "=> ",
говорит, каким должен быть ответ на команду перед ней:
  => contains ТЕКСТ     в ответе есть ТЕКСТ ("$0D" — байт 0D, "$24" — знак доллара)
  => matches ВЫРАЖЕНИЕ  ответ как текст Windows-1251 совпадает с регулярным выражением Perl
  => within МС          ответ приходит целиком за МС миллисекунд
  => await ТЕКСТ        (отдельный шаг) ждать, пока устройство не пришлёт ТЕКСТ
  => never ТЕКСТ        шаг сразу не пройден, если пришёл ТЕКСТ (never-matches — выражение)
  => retry N            непройденный шаг повторить до N раз
  => include ФАЙЛ       (на месте строки) шаги ФАЙЛА рядом с этим файлом, один раз
Отдельные шаги между командами, которые действуют на линию:
  => dtr on|off         поднять или опустить DTR (так же rts on|off)
  => pulse dtr|rts МС   перевести линию в другое состояние на МС миллисекунд и вернуть
  => break [МС]         break на МС миллисекунд (без МС — из настроек, 250)
  => wait МС            ждать МС миллисекунд

Порт и линия (по умолчанию — как в окне):
  --port ИМЯ            порт: имя из списка окна, путь в /dev, имя в /dev/serial/by-id
                        или порт в сети rfc2217://ХОСТ:ПОРТ; названный несколько
                        раз — файлы воспроизводятся на каждом порту одновременно
  --ports ФАЙЛ          ещё порты, по имени в строке (пустые строки и строки
                        с # пропускаются)
  --wait-port С         ждать занятый другой программой порт до С секунд
  --baud N              скорость линии, бит/с (1200)
  --bits N              бит данных, от 5 до 8 (8)
  --stop N              стоповых бит: 1, 1,5 (или 1.5) или 2 (1)
  --parity ЧЁТНОСТЬ     none, odd, even, mark или space (none)
  --flow ПОТОК          управление потоком: none, rtscts или xonxoff (none)
  --dtr on|off          DTR при открытии порта (off)
  --rts on|off          RTS при открытии порта (off)
  --tail ТЕКСТ          хвост каждой команды ($0D в ASCII, пустой в HEX)
  --hex, --ascii        команды шестнадцатеричными парами или текстом (ASCII)
  --timeout-rx МС       время разделения пакетов TimeRX, от 0 до 100000 (0)
  --line-end cr|lf|any  конец принятой строки: CR, LF или любой из CR, LF, CR LF (cr)
  --settings КАТАЛОГ    взять порт, линию, хвост, режим, TimeRX и метки времени
                        (с чётностью, потоком, DTR, RTS, длительностью break,
                        концом принятой строки и временем метки)
                        из КАТАЛОГ/CfgTerminal; параметры выше важнее
Воспроизведение:
  --period МС           отправлять команду каждые МС миллисекунд (больше TimeRX,
                        до 99999), а не после каждого ответа
  --answer-timeout МС   сколько ждать ответа, если в файле нет "within" (1000)
  --fail-on ТЕКСТ       шаг, во время которого пришёл ТЕКСТ, сразу не пройден
                        (можно несколько раз; "$XX" — байт XX)
  --stop-on-failure     после первого непройденного шага остальные пропустить
  --strip-ansi          убрать из ответов управляющие последовательности терминала
                        (цвета консолей) перед проверкой; лог их сохраняет
Вывод:
  --log ФАЙЛ            писать строки лога в ФАЙЛ, как в файл лога окна; при
                        нескольких портах ФАЙЛ — каталог (в нём ПОРТ.log) или
                        имя с {port} на месте имени порта
  --capture ФАЙЛ        записать захват линии (байты в обе стороны, как прошли,
                        файл pcap) в ФАЙЛ; при нескольких портах как --log
                        (в каталоге — ПОРТ.pcap); читает sarvik-capture
  --time                метки времени в строках лога
  --stamp first-byte|written
                        метка принятой строки: время её первого байта или время
                        записи (written)
  --junit ФАЙЛ          записать отчёт JUnit XML в ФАЙЛ
  -q, --quiet           выводить только непройденные шаги и итог
  -h, --help            показать эту справку
  -v, --version         показать версию
)";
}

// SARVIK_VERSION must expand to something that can be added to a std::string; the text ends with a
// newline.
std::string versionText() {
    return std::string("sarvik-run ") + SARVIK_VERSION + "\n";
}

}  // namespace runner
