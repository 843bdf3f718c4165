/*
 * Builds the JUnit XML report of a run and writes it. junitXml() walks plans and per-port results
 * side by side, makes one <testcase> per step with testCase() and sums Counts per file, per port
 * and for the whole run; suites are per file or, with suitePerPort, per port. Every attribute and
 * text goes through xmlEscaped(), which keeps only what XML 1.0 allows.
 */
#include "junit_report.h"

#include <QString>
#include <cstdio>

#include "platform/record_file.h"
#include "port_names.h"
#include "report_lines.h"
#include "shown_bytes.h"
#include "ui/cp1251.h"

namespace runner {
namespace {

constexpr std::size_t kReportShownBytes = 4096;

// Milliseconds as seconds with three decimals: 1234 gives "1.234", 5 gives "0.005".
std::string seconds(Ms ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld.%03lld", static_cast<long long>(ms / 1000),
                  static_cast<long long>(ms % 1000));
    return buf;
}

bool isSkipped(const StepResult& r) {
    return r.status == StepResult::Status::NotRun || r.status == StepResult::Status::Skipped;
}

// A step that never began counts no time.
Ms duration(const StepResult& r) {
    return r.began ? r.endedAt - r.startedAt : 0;
}

// "sarvik-run." and the file's name without its folder and extension: CI systems group
// test cases by the part before the last dot.
// On one port of several, the port's file name comes between them, so that the same file
// on two boards makes two classes.
std::string className(const std::string& file, const std::string& port) {
    // "tests/boot.v2.txt" becomes "boot.v2", then "boot_v2", so no dot inside splits the class
    // name. The dot > 0 test keeps a name like ".cfg" whole; its dot then becomes "_".
    std::string name =
        file.substr(file.find_last_of('/') == std::string::npos ? 0 : file.find_last_of('/') + 1);
    if (const std::size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.erase(dot);
    for (char& c : name)
        if (c == '.') c = '_';
    if (port.empty()) return "sarvik-run." + name;
    std::string board = fileNameOfPort(port);
    for (char& c : board)
        if (c == '.') c = '_';
    return "sarvik-run." + board + "." + name;
}

std::string systemOut(const StepOutput* shown) {
    // No element at all when the step showed nothing and nothing was cut.
    if (shown == nullptr || (shown->text.empty() && shown->leftOut == 0)) return {};
    std::string text = ui::fromCp1251(shown->text).toStdString();
    if (shown->leftOut > 0)
        text += "\n… вывод шага обрезан: не показано ещё " + std::to_string(shown->leftOut) + " байт";
    return "      <system-out>" + xmlEscaped(text, false) + "</system-out>\n";
}

std::string attribute(const char* name, std::string_view value) {
    return std::string(" ") + name + "=\"" + xmlEscaped(value, true) + "\"";
}

// Tallies for one level of the report; each comparison adds 0 or 1.
struct Counts {
    std::size_t tests = 0, failures = 0, errors = 0, skipped = 0;
    Ms time = 0;
    void add(const StepResult& r) {
        ++tests;
        failures += r.status == StepResult::Status::Failed;
        errors += r.status == StepResult::Status::Error;
        skipped += isSkipped(r);
        time += duration(r);
    }
    // The schema CI systems read reports by (junit-10.xsd of Jenkins' xUnit plugin, which
    // rejects the whole file otherwise) knows a skipped count on a suite, but not on the root.
    std::string attributes(bool withSkipped) const {
        return attribute("tests", std::to_string(tests)) + attribute("failures", std::to_string(failures)) +
               attribute("errors", std::to_string(errors)) +
               (withSkipped ? attribute("skipped", std::to_string(skipped)) : std::string()) +
               attribute("time", seconds(time));
    }
};

std::string testCase(const Plan& plan, std::size_t k, const StepResult& r, const std::string& port,
                     const StepOutput* shown) {
    const Step& step = plan.steps[k];
    // The name starts with the step's line in its file, so steps with the same title stay apart.
    std::string xml =
        "    <testcase" + attribute("name", "строка " + std::to_string(step.line) + ": " + stepTitle(step)) +
        attribute("classname", className(plan.file, port)) + attribute("time", seconds(duration(r)));
    const std::string out = systemOut(shown);
    switch (r.status) {
        case StepResult::Status::Passed:
            // A passed step closes at once unless it has output to carry.
            return out.empty() ? xml + "/>\n" : xml + ">\n" + out + "    </testcase>\n";
        case StepResult::Status::Failed: {
            // The body holds what was expected, up to 4096 bytes of what came, and any note.
            std::string details =
                "ожидался: " + r.expected + "\nпришло: " + quotedBytes(r.received, kReportShownBytes);
            if (!r.note.empty()) details += "\n" + r.note;
            return xml + ">\n      <failure" + attribute("message", stepProblem(r, 200)) +
                   attribute("type", "answer") + ">" + xmlEscaped(details, false) + "</failure>\n" + out +
                   "    </testcase>\n";
        }
        case StepResult::Status::Error:
            return xml + ">\n      <error" + attribute("message", r.note) + attribute("type", "port") +
                   "/>\n" + out + "    </testcase>\n";
        case StepResult::Status::NotRun:
        case StepResult::Status::Skipped:
            break;
    }
    // NotRun and Skipped both end here, with "не выполнен" when the step has no note.
    return xml + ">\n      <skipped" + attribute("message", r.note.empty() ? "не выполнен" : r.note) +
           "/>\n" + out + "    </testcase>\n";
}

}  // namespace

std::string xmlEscaped(std::string_view utf8, bool attribute) {
    std::string out;
    out.reserve(utf8.size());
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    // Works on whole code points, so a character outside the BMP, two UTF-16 units, is checked and
    // written as one; input that is not valid UTF-8 has already become U+FFFD in fromUtf8().
    for (const char32_t c : text.toUcs4()) {
        switch (c) {
            case '&':
                out += "&amp;";
                continue;
            case '<':
                out += "&lt;";
                continue;
            case '>':
                out += "&gt;";
                continue;
            case '"':
                out += attribute ? "&quot;" : "\"";
                continue;
            case '\r':
                // A reader turns a bare CR into a line feed.
                out += "&#13;";
                continue;
            case '\n':
            case '\t':
                // XML parsers turn line feeds and tabs in attribute values into spaces, so there
                // they go out as character references; in element text they stay as they are.
                if (attribute) {
                    out += c == '\n' ? "&#10;" : "&#9;";
                } else {
                    out += static_cast<char>(c);
                }
                continue;
            default:
                break;
        }
        // Other control characters, lone surrogates, U+FFFE and U+FFFF cannot appear in XML 1.0
        // and become U+FFFD; everything else is written back as UTF-8.
        const bool allowed = c >= 0x20 && !(c >= 0xD800 && c <= 0xDFFF) && c != 0xFFFE && c != 0xFFFF;
        out += QString::fromUcs4(allowed ? &c : U"\uFFFD", 1).toStdString();
    }
    return out;
}

std::string junitTimestamp(const ui::LocalTime& t) {
    char buf[32];
    // Zero-padded local time with no zone suffix.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return buf;
}

std::string junitXml(const std::vector<Plan>& plans, const std::vector<std::vector<StepResult>>& results,
                     const std::string& timestamp) {
    // A single run becomes one PortReport with no port name and no output, grouped per file, so
    // class names carry no port and no <system-out> is written.
    return junitXml(plans, {PortReport{{}, &results, nullptr}}, timestamp, false);
}

std::string junitXml(const std::vector<Plan>& plans, const std::vector<PortReport>& ports,
                     const std::string& timestamp, bool suitePerPort) {
    Counts all;
    std::string suites;
    const auto suite = [&](const std::string& name, const Counts& counts, const std::string& cases) {
        // File and port names are read as local 8-bit text and converted to UTF-8.
        suites += "  <testsuite" + attribute("name", QString::fromLocal8Bit(name).toStdString()) +
                  counts.attributes(true) +
                  (timestamp.empty() ? std::string() : attribute("timestamp", timestamp)) + ">\n" + cases +
                  "  </testsuite>\n";
    };
    for (const PortReport& port : ports) {
        const std::vector<std::vector<StepResult>>& results = *port.results;
        const std::string classPort = suitePerPort ? port.port : std::string();
        Counts onPort;
        std::string portCases;
        // Stops at the shorter of plans and results, and of steps and their results: only steps
        // that have a result are reported.
        for (std::size_t f = 0; f < plans.size() && f < results.size(); ++f) {
            Counts file;
            std::string cases;
            for (std::size_t k = 0; k < plans[f].steps.size() && k < results[f].size(); ++k) {
                // Output is attached only when the port has some and it holds an entry for this
                // file and step.
                const StepOutput* shown =
                    port.output != nullptr && f < port.output->size() && k < (*port.output)[f].size()
                        ? &(*port.output)[f][k]
                        : nullptr;
                // Each result is counted in its file's suite, its port's suite and the root
                // totals.
                file.add(results[f][k]);
                onPort.add(results[f][k]);
                all.add(results[f][k]);
                cases += testCase(plans[f], k, results[f][k], classPort, shown);
            }
            if (suitePerPort)
                portCases += cases;
            else
                suite(plans[f].file, file, cases);
        }
        if (suitePerPort) suite(port.port, onPort, portCases);
    }
    // The root carries the sum over every port and file.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites" + attribute("name", "sarvik-run") +
           all.attributes(false) + ">\n" + suites + "</testsuites>\n";
}

std::optional<std::string> writeJUnitReport(const std::string& path, std::string_view xml) {
    // The error is prefixed with the report's path.
    if (std::optional<std::string> error = platform::writeRecordFile(path, xml)) return path + ": " + *error;
    return std::nullopt;
}

}  // namespace runner
