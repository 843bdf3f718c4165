#pragma once

#include <QString>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

// A text of a command file that names values captured earlier in the run: each piece is its
// bytes, then the value of its name (an empty name after the last bytes).
struct ValuePiece {
    std::string bytes;
    std::string name;
    friend bool operator==(const ValuePiece&, const ValuePiece&) = default;
};
using ValueText = std::vector<ValuePiece>;

// The values captured so far, Windows-1251, by name.
using Values = std::map<std::string, std::string>;

struct ReadValueText {
    std::optional<ValueText> text;
    std::string error;  // when there is none: what is wrong with it
};

// "${NAME}" is the value of NAME, where NAME is a group's name as PCRE2 takes it: a letter or
// "_", then letters, digits and "_". Each kind of text keeps its own way of writing a literal:
// a command goes as written, but "$${" sends "${";
ReadValueText commandValueText(std::string_view command);
// a text to find is read with its "$XX" escapes, so a "${" there is written "$24{";
ReadValueText expectedValueText(std::string_view text);
// in a pattern "\${" is a "$" and a "{", as a backslash makes any character itself.
ReadValueText patternValueText(std::string_view pattern);

bool namesValues(const ValueText& text);

// The bytes, with each value in its place; a name without a value is shown as written.
std::string withValues(const ValueText& text, const Values& values);
// The same for a pattern: a value stands for itself, its characters escaped; a name without a
// value stands for one plain character, so that the pattern can be tried before any value is.
QString patternWithValues(const ValueText& text, const Values& values);

// Where a character of the pattern that patternWithValues() made without values stands as
// written.
qsizetype writtenOffset(const ValueText& text, qsizetype offset);

}  // namespace runner
