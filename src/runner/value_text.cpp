/*
 * Reads a command, a text to find or a pattern into pieces of literal bytes, each followed by an
 * optional value name, by that kind's own rules for literals; values are put back in later. Every
 * reader starts from one empty piece. takeName() ends the current piece with a name and opens the
 * next, so a text with n names has n + 1 pieces and only the last has an empty name.
 * writtenOffset() maps a position in the pattern without values back to the text as written.
 */
#include "value_text.h"

#include <QRegularExpression>

#include "serial/send_frame.h"
#include "ui/cp1251.h"

namespace runner {
namespace {

// What stands in a pattern for a value not yet captured: any one plain character tries the
// pattern around it as well as a value would.
constexpr char kStandIn = 'x';

bool nameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool nameChar(char c) {
    return nameStart(c) || (c >= '0' && c <= '9');
}

// The digits of a "$XX" escape.
bool escapeDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// At text[at] stands "${": the name up to its "}", and where reading goes on, or nothing.
std::optional<std::pair<std::string, std::size_t>> nameAt(std::string_view text, std::size_t at) {
    // For "${ab}c" at 0 the name is read from index 2 and stops at the "}" at 4, giving ("ab", 5);
    // "${}", "${1a}" and an unclosed "${ab" give nothing.
    std::size_t end = at + 2;
    if (end >= text.size() || !nameStart(text[end])) return std::nullopt;
    while (end < text.size() && nameChar(text[end])) ++end;
    if (end >= text.size() || text[end] != '}') return std::nullopt;
    return std::pair{std::string(text.substr(at + 2, end - at - 2)), end + 1};
}

bool valueAt(std::string_view text, std::size_t at) {
    return at + 1 < text.size() && text[at] == '$' && text[at + 1] == '{';
}

// Adds the value named at text[at] to `out`; where reading goes on, or nothing.
std::optional<std::size_t> takeName(std::string_view text, std::size_t at, ValueText& out) {
    std::optional<std::pair<std::string, std::size_t>> name = nameAt(text, at);
    if (!name) return std::nullopt;
    // Requires out to hold at least one piece, which each reader ensures by starting from
    // ValueText(1).
    out.back().name = std::move(name->first);
    out.push_back({});
    return name->second;
}

ReadValueText badName(const char* literal) {
    return {std::nullopt,
            std::string("после \"${\" нужны имя значения и \"}\" (сами \"${\" пишутся ") + literal + ")"};
}

}  // namespace

ReadValueText commandValueText(std::string_view command) {
    ValueText out(1);
    for (std::size_t i = 0; i < command.size();) {
        // Checked before "${": "$${a}" goes out as the bytes "${a}", with no name read.
        if (command[i] == '$' && valueAt(command, i + 1)) {
            out.back().bytes += "${";
            i += 3;
        } else if (valueAt(command, i)) {
            const std::optional<std::size_t> next = takeName(command, i, out);
            if (!next) return badName("$${");
            i = *next;
        } else {
            out.back().bytes.push_back(command[i++]);
        }
    }
    return {std::move(out), {}};
}

ReadValueText expectedValueText(std::string_view text) {
    ValueText out(1);
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '$') {
            out.back().bytes.push_back(text[i++]);
        } else if (valueAt(text, i)) {
            const std::optional<std::size_t> next = takeName(text, i, out);
            if (!next) return badName("$24{");
            i = *next;
        } else if (i + 2 < text.size() && escapeDigit(text[i + 1]) && escapeDigit(text[i + 2])) {
            out.back().bytes.push_back(
                static_cast<char>(serial::HexToInt(text[i + 1]) * 16 + serial::HexToInt(text[i + 2])));
            i += 3;
        } else {
            return {std::nullopt, "после \"$\" нужны две шестнадцатеричные цифры (знак доллара пишется $24)"};
        }
    }
    return {std::move(out), {}};
}

ReadValueText patternValueText(std::string_view pattern) {
    ValueText out(1);
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern[i] == '\\' && i + 1 < pattern.size() && pattern[i + 1] == 'Q') {
            // Between \Q and \E every character is itself, a "${" too.
            const std::size_t end = pattern.find("\\E", i + 2);
            // Without a "\E" the rest of the pattern counts as quoted.
            const std::size_t next = end == std::string_view::npos ? pattern.size() : end + 2;
            out.back().bytes += pattern.substr(i, next - i);
            i = next;
        } else if (pattern[i] == '\\') {
            // The escaped character keeps its backslash, so "\${" reaches the regex as "\$" and
            // "{"; a lone backslash at the end is copied by itself.
            out.back().bytes += pattern.substr(i, 2);
            i += 2;
        } else if (valueAt(pattern, i)) {
            const std::optional<std::size_t> next = takeName(pattern, i, out);
            if (!next) return badName("\\${");
            i = *next;
        } else {
            out.back().bytes.push_back(pattern[i++]);
        }
    }
    return {std::move(out), {}};
}

bool namesValues(const ValueText& text) {
    // Each name adds a piece, so more than one piece means at least one name.
    return text.size() > 1;
}

std::string withValues(const ValueText& text, const Values& values) {
    std::string out;
    for (const ValuePiece& piece : text) {
        out += piece.bytes;
        if (piece.name.empty()) continue;
        const auto value = values.find(piece.name);
        out += value == values.end() ? "${" + piece.name + "}" : value->second;
    }
    return out;
}

QString patternWithValues(const ValueText& text, const Values& values) {
    QString out;
    for (const ValuePiece& piece : text) {
        out += ui::fromCp1251(piece.bytes);
        if (piece.name.empty()) continue;
        const auto value = values.find(piece.name);
        // Escaped so that a value "4.2" is matched as "4\.2", a dot and not any character.
        out += value == values.end() ? QString(QChar(kStandIn))
                                     : QRegularExpression::escape(ui::fromCp1251(value->second));
    }
    return out;
}

qsizetype writtenOffset(const ValueText& text, qsizetype offset) {
    // Each byte is one character, and each value one stand-in.
    qsizetype written = 0;
    for (const ValuePiece& piece : text) {
        const auto size = static_cast<qsizetype>(piece.bytes.size());
        if (offset < size) return written + offset;
        offset -= size;
        written += size;
        // Only the last piece has no name; an offset past it is added to the end as it is.
        if (piece.name.empty()) break;
        if (offset == 0) return written;
        offset -= 1;
        written += static_cast<qsizetype>(piece.name.size()) + 3;
    }
    return written + offset;
}

}  // namespace runner
