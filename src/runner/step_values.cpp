/*
 * Checks that each "${NAME}" a plan's steps use is captured by a pattern group of an earlier step,
 * and builds the copy of a step that is played once values are known. unsetValue() grows its set
 * of known names from capturedNames() one step at a time. playedStep() fills each use through
 * withValues() or patternWithValues() and recompiles the patterns that name values.
 */
#include "step_values.h"

#include <QRegularExpression>
#include <QStringList>
#include <set>

#include "expectation.h"
#include "ui/cp1251.h"

namespace runner {

std::vector<std::string> capturedNames(const Step& step) {
    std::vector<std::string> names;
    for (const Step::Pattern& pattern : step.patterns)
        for (const QString& name : pattern.regex.namedCaptureGroups())
            if (!name.isEmpty()) names.push_back(name.toStdString());
    return names;
}

std::optional<std::string> unsetValue(const Plan& plan) {
    std::set<std::string> captured;
    for (const Step& step : plan.steps) {
        for (const Step::ValueUse& use : step.uses) {
            for (const ValuePiece& piece : use.text) {
                if (piece.name.empty() || captured.contains(piece.name)) continue;
                return (step.file.empty() ? plan.file : step.file) + ":" + std::to_string(use.line) + ": ${" +
                       piece.name + "}: ни один шаблон (?<" + piece.name +
                       ">…) раньше этой строки его не задаёт";
            }
        }
        // A step's own groups join the known names only after its uses are checked, so a step
        // cannot name a value it captures itself.
        for (std::string& name : capturedNames(step)) captured.insert(std::move(name));
    }
    return std::nullopt;
}

std::optional<std::string> playedStep(const Step& written, const Values& values, Step& played) {
    played = written;
    for (const Step::ValueUse& use : written.uses) {
        switch (use.where) {
            case Step::ValueUse::Where::Command:
                played.command = withValues(use.text, values);
                continue;
            case Step::ValueUse::Where::Text:
                played.texts[use.index] = withValues(use.text, values);
                continue;
            case Step::ValueUse::Where::Forbidden:
                played.forbidden[use.index] = withValues(use.text, values);
                continue;
            case Step::ValueUse::Where::Pattern:
            case Step::ValueUse::Where::ForbiddenPattern:
                break;
        }
        // Only the two pattern kinds get here; the other cases' continue moves the loop on to the
        // next use.
        Step::Pattern& pattern = use.where == Step::ValueUse::Where::Pattern
                                     ? played.patterns[use.index]
                                     : played.forbiddenPatterns[use.index];
        const QString text = patternWithValues(use.text, values);
        pattern.regex = runnerPattern(text);
        if (!pattern.regex.isValid())
            return "шаблон /" + ui::fromCp1251(pattern.source).toStdString() + "/ со значениями: /" +
                   text.toStdString() +
                   "/ — не регулярное выражение: " + pattern.regex.errorString().toStdString() + " (символ " +
                   std::to_string(patternErrorOffset(pattern.regex) + 1) + ")";
        // As it is matched, a value's characters escaped: what a failure shows.
        pattern.source = ui::toCp1251(text);
    }
    return std::nullopt;
}

}  // namespace runner
