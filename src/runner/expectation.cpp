#include "expectation.h"

#include <QString>
#include <algorithm>

#include "serial/send_frame.h"
#include "shown_bytes.h"

namespace runner {
namespace {

ParsedExpectation badExpectation(std::string why) {
    return {std::nullopt, std::move(why)};
}

// Devices end their lines with CR LF at least as often as with LF alone, and PCRE knows only
// LF unless told: with this, "^" and "$" under (?m) stand at CR, LF and CR LF alike, and "."
// takes none of them. A newline verb the user starts a pattern with comes after this one,
// and PCRE follows the last. Before it, a bound on the ways one match may try, far below
// PCRE2's own: a pattern that backtracks without end on some answer is given up within a
// few milliseconds of one try, and its step fails then and says so, well within its time.
constexpr QLatin1StringView kPatternStart("(*LIMIT_MATCH=1000000)(*ANYCRLF)");

bool hexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

std::optional<std::int64_t> milliseconds(std::string_view text, std::int64_t high = kMaxWithinMs) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    std::int64_t ms = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        ms = ms * 10 + (c - '0');
        if (ms > high) return std::nullopt;
    }
    return ms;
}

}  // namespace

QRegularExpression runnerPattern(const QString& pattern) {
    QRegularExpression compiled(kPatternStart + pattern, QRegularExpression::UseUnicodePropertiesOption);
    if (compiled.isValid()) compiled.optimize();
    return compiled;
}

qsizetype patternErrorOffset(const QRegularExpression& compiled) {
    return std::max<qsizetype>(compiled.patternErrorOffset() - kPatternStart.size(), 0);
}

std::optional<std::string> readEscapes(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '$') {
            bytes.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size() || !hexDigit(text[i + 1]) || !hexDigit(text[i + 2])) return std::nullopt;
        bytes.push_back(
            static_cast<char>(serial::HexToInt(text[i + 1]) * 16 + serial::HexToInt(text[i + 2])));
        i += 2;
    }
    return bytes;
}

ParsedExpectation parseExpectation(std::string_view text) {
    if (text.empty() || text.front() != ' ') return badExpectation("после \"=>\" нужен пробел");
    const std::size_t at = text.find_first_not_of(' ');
    if (at == std::string_view::npos)
        return badExpectation("после \"=>\" нужно contains, matches, within или await");
    const std::size_t end = text.find(' ', at);
    const std::string_view keyword = text.substr(at, end == std::string_view::npos ? end : end - at);
    const std::string_view rest = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const std::string quotedKeyword = '"' + shownText(keyword) + '"';

    Expectation e;
    if (keyword == "contains" || keyword == "await" || keyword == "never") {
        e.kind = keyword == "contains" ? Expectation::Kind::Contains
                 : keyword == "await"  ? Expectation::Kind::Await
                                       : Expectation::Kind::Never;
        if (rest.empty())
            return badExpectation("после " + quotedKeyword + " нужны пробел и текст, которого ждать");
        ReadValueText read = expectedValueText(rest);
        if (!read.text) return badExpectation(std::move(read.error));
        e.bytes = withValues(*read.text, {});
        if (namesValues(*read.text)) e.values = std::move(*read.text);
    } else if (keyword == "matches" || keyword == "never-matches") {
        e.kind = keyword == "matches" ? Expectation::Kind::Matches : Expectation::Kind::NeverMatches;
        if (rest.empty())
            return badExpectation("после " + quotedKeyword + " нужны пробел и регулярное выражение");
        ReadValueText read = patternValueText(rest);
        if (!read.text) return badExpectation(std::move(read.error));
        e.bytes = std::string(rest);
        e.pattern = runnerPattern(patternWithValues(*read.text, {}));
        if (!e.pattern.isValid()) {
            const qsizetype at = writtenOffset(*read.text, patternErrorOffset(e.pattern));
            return badExpectation("не регулярное выражение: " + e.pattern.errorString().toStdString() +
                                  " (символ " + std::to_string(at + 1) + ")");
        }
        if (namesValues(*read.text)) e.values = std::move(*read.text);
    } else if (keyword == "within") {
        e.kind = Expectation::Kind::Within;
        const std::optional<std::int64_t> ms = milliseconds(rest);
        if (!ms || *ms == 0)
            return badExpectation("после \"within\" нужно время в миллисекундах, от 1 до " +
                                  std::to_string(kMaxWithinMs));
        e.ms = *ms;
    } else if (keyword == "retry") {
        e.kind = Expectation::Kind::Retry;
        const std::optional<std::int64_t> times = milliseconds(rest, kMaxRetries);
        if (!times || *times == 0)
            return badExpectation("после \"retry\" нужно, сколько раз повторить шаг, от 1 до " +
                                  std::to_string(kMaxRetries));
        e.times = static_cast<int>(*times);
    } else {
        return badExpectation(
            "неизвестное ожидание " + quotedKeyword +
            ": есть contains, matches, within, await, never, never-matches, retry, include, dtr, rts, pulse, "
            "break, wait, send-file, xmodem, xmodem-1k и ymodem");
    }
    return {std::move(e), {}};
}

}  // namespace runner
