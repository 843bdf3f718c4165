#pragma once

#include <QRegularExpression>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "value_text.h"

namespace runner {

// One expectation line of a command file, after its "=>":
//   => contains TEXT   the answer holds TEXT
//   => matches REGEX   the answer, read as Windows-1251 text, matches REGEX somewhere
//   => within MS       the answer is complete within MS milliseconds of the command
//   => await TEXT      (a step of its own) wait until TEXT has come before going on
//   => never TEXT      the step fails as soon as TEXT comes while it is under way
//   => never-matches REGEX   the same for what comes matching REGEX
//   => retry N         a step that failed is played again, up to N times more
// The keyword follows one or more blanks; TEXT and REGEX are the rest of the line after
// the one blank that ends the keyword, as written. In TEXT, "$XX" is the byte XX as in
// the tail. TEXT and REGEX may name values captured before ("${NAME}", value_text.h).
struct Expectation {
    enum class Kind { Contains, Matches, Within, Await, Never, NeverMatches, Retry };
    Kind kind = Kind::Contains;
    std::string bytes;           // Contains, Await, Never: the bytes to find; Matches, NeverMatches: the
                                 // pattern as written
    QRegularExpression pattern;  // Matches, NeverMatches
    std::int64_t ms = 0;         // Within
    int times = 0;               // Retry
    // Contains, Await, Never, Matches, NeverMatches: the line as read, when it names values;
    // the bytes then show each name as written, and the pattern has a stand-in for each.
    ValueText values;
};

struct ParsedExpectation {
    std::optional<Expectation> expectation;
    std::string error;  // when there is none: what is wrong with the line
};

// `text` is what follows "=>" on the line, Windows-1251.
ParsedExpectation parseExpectation(std::string_view text);

// A pattern as the runner matches it, optimized when it compiles.
QRegularExpression runnerPattern(const QString& pattern);
// Where the pattern given to runnerPattern() does not compile, counted from 0.
qsizetype patternErrorOffset(const QRegularExpression& compiled);

constexpr std::int64_t kMaxWithinMs = 86400000;
constexpr int kMaxRetries = 1000;

// "$XX" is the byte of the hexadecimal digits XX, everything else itself. A "$" without
// two digits after it is refused: the tail would read it as a zero byte, which in an
// expectation would hide a typo. A dollar sign is "$24".
std::optional<std::string> readEscapes(std::string_view text);

}  // namespace runner
