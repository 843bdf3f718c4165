#include "plan_file.h"

#include <QString>
#include <vector>

#include "commands/command_file_lines.h"
#include "includes.h"
#include "platform/text_file.h"
#include "ui/cp1251.h"

namespace runner {
namespace {

// A chain deeper than any file a person writes is a runaway, like a file too long.
constexpr std::size_t kMaxIncludeDepth = 16;

struct Included {
    FileIdentity identity;
    std::string place;  // "FILE:LINE" of the include line
};

// What the reading of one top-level file has met so far.
struct Reading {
    struct Link {
        std::string file;
        std::optional<FileIdentity> identity;
    };
    std::vector<Link> chain;  // the top-level file, then each file it is inside of
    std::vector<Included> included;
};

commands::CommandFileLines readerOfLines() {
    commands::CommandFileLines lines;
    lines.separateExpectations();
    lines.limitLines(kMaxPlanLines);
    // A line too long for the window refuses the file: nothing after it is needed, however
    // big the file is.
    lines.stopAtLineLength(commands::CommandFileLines::kMaxCommandChars + 1);
    return lines;
}

// Past the last line read one more piece tells whether the file goes on.
auto feeder(commands::CommandFileLines& lines) {
    return [&lines](std::string_view piece) { return lines.feed(piece) || !lines.restKnown(); };
}

PlanResult build(const std::string& file, const commands::CommandFileLines& lines, Reading& reading,
                 bool included);

PlanResult includeFile(const std::string& including, const std::string& written, int line, Reading& reading) {
    const std::string place = including + ":" + std::to_string(line);
    // The file's lines are Windows-1251, as the window reads them; the file system's names
    // are in the user's encoding.
    const std::string path = includedPath(including, ui::fromCp1251(written).toLocal8Bit().toStdString());
    if (reading.chain.size() > kMaxIncludeDepth)
        return {std::nullopt,
                place + ": больше " + std::to_string(kMaxIncludeDepth) + " файлов, включённых один в другой"};
    commands::CommandFileLines lines = readerOfLines();
    FileIdentity identity;
    if (const std::optional<std::string> error = readIncludedFile(path, feeder(lines), identity))
        return {std::nullopt, place + ": " + path + ": " + *error};
    for (std::size_t k = 0; k < reading.chain.size(); ++k) {
        if (reading.chain[k].identity != identity) continue;
        std::string loop;
        for (std::size_t j = k; j < reading.chain.size(); ++j) loop += reading.chain[j].file + " → ";
        return {std::nullopt, place + ": файлы включают друг друга по кругу: " + loop + path};
    }
    for (const Included& before : reading.included)
        if (before.identity == identity)
            return {std::nullopt, place + ": " + path + " уже включён в " + before.place +
                                      ", а файл включается только один раз"};
    reading.included.push_back({identity, place});
    lines.finish();
    reading.chain.push_back({path, identity});
    PlanResult result = build(path, lines, reading, true);
    reading.chain.pop_back();
    return result;
}

PlanResult build(const std::string& file, const commands::CommandFileLines& lines, Reading& reading,
                 bool included) {
    const IncludeFile include = [&file, &reading](const std::string& name, int line) {
        return includeFile(file, name, line, reading);
    };
    return included ? buildIncludedPlan(file, lines, include) : buildPlan(file, lines, include);
}

}  // namespace

PlanResult loadPlan(const std::string& path) {
    commands::CommandFileLines lines = readerOfLines();
    const std::optional<std::string> error = platform::readFileInPieces(path, feeder(lines));
    if (error) return {std::nullopt, path + ": " + *error};
    lines.finish();
    Reading reading;
    reading.chain.push_back({path, identityOf(path)});
    return build(path, lines, reading, false);
}

}  // namespace runner
