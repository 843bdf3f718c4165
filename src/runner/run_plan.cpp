/*
 * Turns the lines of a command file into a Plan of steps. Command lines become Command steps,
 * "await" lines become Await steps, and actions on the line become Line steps. Every other
 * expectation line is attached to the step just before it. An include line calls the IncludeFile
 * callback and splices the steps it returns in place, tagging them with the file they came from.
 * The first problem found ends the build with a "FILE:LINE: why" message and no plan. A successful
 * top-level build finally checks that every value a step names is captured by an earlier step.
 */
#include "run_plan.h"

#include <algorithm>
#include <string_view>

#include "commands/command_file_lines.h"
#include "expectation.h"
#include "includes.h"
#include "step_values.h"
#include "ui/cp1251.h"

namespace runner {
namespace {

// The name after "=> include", or nothing when the line is no include.
std::optional<std::string> includedName(std::string_view text) {
    // A line counts as an include only if it starts with at least one space. Text that starts with
    // a non-space (at == 0), or that is empty or all spaces (npos), is never an include.
    const std::size_t at = text.find_first_not_of(' ');
    if (at == 0 || at == std::string_view::npos) return std::nullopt;
    constexpr std::string_view kKeyword = "include";
    text.remove_prefix(at);
    if (!text.starts_with(kKeyword) || (text.size() > kKeyword.size() && text[kKeyword.size()] != ' '))
        return std::nullopt;
    // " include a.txt" gives "a.txt". A bare " include" gives "", which the caller refuses. "
    // includes" is not an include, because the character after the keyword is not a space. Only
    // one space after the keyword is skipped, so any further spaces stay in the name.
    return std::string(text.substr(std::min(text.size(), kKeyword.size() + 1)));
}

PlanResult build(const std::string& file, const commands::CommandFileLines& lines, const IncludeFile& include,
                 bool checkValues);

}  // namespace

// A step from an included file carries that file's name; any other step uses the plan's own file,
// giving e.g. "main.txt:12".
std::string stepPlace(const Plan& plan, const Step& step) {
    return (step.file.empty() ? plan.file : step.file) + ":" + std::to_string(step.line);
}

PlanResult buildPlan(const std::string& file, const commands::CommandFileLines& lines,
                     const IncludeFile& include) {
    return build(file, lines, include, true);
}

PlanResult buildIncludedPlan(const std::string& file, const commands::CommandFileLines& lines,
                             const IncludeFile& include) {
    // Passing false skips unsetValue, so values named here are not required to be captured inside
    // this file.
    return build(file, lines, include, false);
}

namespace {

PlanResult build(const std::string& file, const commands::CommandFileLines& lines, const IncludeFile& include,
                 bool checkValues) {
    // Every refusal has the same "FILE:LINE: why" shape, with no plan.
    const auto refused = [&file](int line, const std::string& why) {
        return PlanResult{std::nullopt, file + ":" + std::to_string(line) + ": " + why};
    };
    if (lines.cutShort())
        return {std::nullopt,
                file + ": больше " + std::to_string(lines.maxLines()) +
                    " строк: файл, который так длинен, похож на ошибку, и sarvik-run его не играет"};
    // Only the first line that was dropped for its length is reported.
    if (!lines.droppedLines().empty())
        return refused(lines.droppedLines().front(), "строка в 255 символов или длиннее, окно её пропускает");

    const std::vector<std::string>& commands = lines.commands();
    const std::vector<commands::CommandFileLines::ExpectationLine>& expectations = lines.expectations();
    // What an expectation line that is no await belongs to: the step before it, if any.
    enum class Before { Nothing, Step, EmptyLine, Included };
    // Decides what a non-await expectation may attach to. It is set after each command, await,
    // action, include or empty command line.
    Before before = Before::Nothing;
    Plan plan{file, {}};
    // Counts empty command lines since the last command or include. Await and action lines do not
    // reset it, so empty lines before them still hold back the next command.
    int pauses = 0;
    std::size_t next = 0;
    // p goes one past the last command so expectation lines after the final command are still
    // read. Before command p, the expectations whose afterCommands equals p are taken in their
    // stored order.
    for (std::size_t p = 0; p <= commands.size(); ++p) {
        for (; next < expectations.size() && expectations[next].afterCommands == p; ++next) {
            const commands::CommandFileLines::ExpectationLine& line = expectations[next];
            if (line.tooLong) return refused(line.line, "строка ожидания в 255 символов или длиннее");
            if (const std::optional<std::string> name = includedName(line.text)) {
                if (name->empty()) return refused(line.line, "после \"include\" нужны пробел и имя файла");
                if (!include) return refused(line.line, "\"include\" читает файлы только с диска");
                PlanResult included = include(*name, line.line);
                // A failed include's result is passed up unchanged, so its message keeps the
                // included file's place.
                if (!included.plan) return included;
                std::vector<Step>& steps = included.plan->steps;
                // The empty lines before the include hold back its first command.
                if (steps.front().kind == Step::Kind::Command) steps.front().pausesBefore += pauses;
                pauses = 0;
                for (Step& step : steps) {
                    // Steps from a nested include already carry their deeper file; only untagged
                    // steps get this included file's name.
                    if (step.file.empty()) step.file = included.plan->file;
                    plan.steps.push_back(std::move(step));
                }
                before = Before::Included;
                continue;
            }
            ParsedLineAction action = parseLineAction(line.text);
            if (action.named) {
                if (!action.action) return refused(line.line, action.error);
                Step act;
                act.kind = Step::Kind::Line;
                act.line = line.line;
                act.action = *action.action;
                // A file name is converted from Windows-1251 to UTF-8, then to the local 8-bit
                // form, to resolve the path next to the naming file.
                if (sendsFile(act.action)) {
                    // Found as an included file is: beside the file that names it.
                    act.action.file = ui::fromCp1251(act.action.file).toStdString();
                    act.action.path = includedPath(
                        file, QString::fromStdString(act.action.file).toLocal8Bit().toStdString());
                }
                plan.steps.push_back(std::move(act));
                before = Before::Step;
                continue;
            }
            ParsedExpectation parsed = parseExpectation(line.text);
            if (!parsed.expectation) return refused(line.line, parsed.error);
            Expectation& e = *parsed.expectation;
            // Moves the expectation's values out, so each expectation records at most one use. The
            // index points at the slot its text or pattern is about to take.
            const auto usesValues = [&e, &line](Step& step, Step::ValueUse::Where where, std::size_t index) {
                if (!e.values.empty()) step.uses.push_back({where, index, line.line, std::move(e.values)});
            };
            if (e.kind == Expectation::Kind::Await) {
                Step await;
                await.kind = Step::Kind::Await;
                await.line = line.line;
                usesValues(await, Step::ValueUse::Where::Text, 0);
                await.texts = {std::move(e.bytes)};
                plan.steps.push_back(std::move(await));
                before = Before::Step;
                continue;
            }
            // A non-await expectation is refused unless the line before it produced a step: not at
            // the start, not after an include and not after an empty line.
            if (before == Before::Nothing)
                return refused(line.line, "ожидание до первой команды; здесь может стоять только \"await\"");
            if (before == Before::Included)
                return refused(line.line,
                               "\"contains\", \"matches\" и \"within\" относятся к команде или await, а не к "
                               "\"include\"");
            if (before == Before::EmptyLine)
                return refused(line.line,
                               "ожидание после пустой строки, которая ничего не отправляет; чтобы дождаться "
                               "текста, напишите \"await\"");
            Step& step = plan.steps.back();
            // An action step accepts only "within", and only when it sends a file; anything else
            // on an action is refused below.
            const bool timedSending = step.kind == Step::Kind::Line && sendsFile(step.action) &&
                                      e.kind == Expectation::Kind::Within;
            if (step.kind == Step::Kind::Line && !timedSending)
                return refused(line.line,
                               "\"contains\", \"matches\" и \"within\" относятся к команде или await, а "
                               "не к \"" +
                                   lineActionText(step.action) + "\"");
            if (e.kind == Expectation::Kind::Within) {
                if (step.withinMs) return refused(line.line, "второе \"within\" у того же шага");
                step.withinMs = e.ms;
            } else if (e.kind == Expectation::Kind::Retry) {
                // A second retry is caught only when the first one set a positive count.
                if (step.retries > 0) return refused(line.line, "второе \"retry\" у того же шага");
                step.retries = e.times;
            } else if (e.kind == Expectation::Kind::Never) {
                usesValues(step, Step::ValueUse::Where::Forbidden, step.forbidden.size());
                step.forbidden.push_back(std::move(e.bytes));
            } else if (e.kind == Expectation::Kind::NeverMatches) {
                usesValues(step, Step::ValueUse::Where::ForbiddenPattern, step.forbiddenPatterns.size());
                step.forbiddenPatterns.push_back({std::move(e.bytes), std::move(e.pattern)});
            } else if (step.kind == Step::Kind::Await) {
                return refused(
                    line.line,
                    "\"contains\" и \"matches\" относятся к команде, а не к await: поставьте их сразу "
                    "после команды");
            } else if (e.kind == Expectation::Kind::Contains) {
                usesValues(step, Step::ValueUse::Where::Text, step.texts.size());
                step.texts.push_back(std::move(e.bytes));
            } else {
                usesValues(step, Step::ValueUse::Where::Pattern, step.patterns.size());
                step.patterns.push_back({std::move(e.bytes), std::move(e.pattern)});
            }
        }
        if (p == commands.size()) break;
        // An empty command line sends nothing; it only adds a pause before the next command.
        if (commands[p].empty()) {
            ++pauses;
            before = Before::EmptyLine;
            continue;
        }
        Step command;
        command.line = lines.commandLines()[p];
        command.command = commands[p];
        ReadValueText sent = commandValueText(commands[p]);
        if (!sent.text) return refused(command.line, sent.error);
        // A use is recorded only when the command reads back as more than one piece, or as one
        // piece whose bytes differ from the line.
        if (sent.text->size() > 1 || sent.text->front().bytes != commands[p])
            command.uses.push_back({Step::ValueUse::Where::Command, 0, command.line, std::move(*sent.text)});
        command.pausesBefore = pauses;
        plan.steps.push_back(std::move(command));
        pauses = 0;
        before = Before::Step;
    }
    if (plan.steps.empty()) return {std::nullopt, file + ": ни команды, ни текста, которого ждать"};
    // Runs only for a top-level plan, after all includes are spliced, so values captured inside
    // included files count.
    if (checkValues)
        if (std::optional<std::string> unset = unsetValue(plan)) return {std::nullopt, std::move(*unset)};
    return {std::move(plan), {}};
}

}  // namespace

}  // namespace runner
