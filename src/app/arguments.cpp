/*
 * Sorts the command line into run, help, version or an unknown argument, and builds the text
 * printed for each case. askedBeforeStart works on the raw list. Help wins over version, and after
 * that every argument must belong to one of Qt's options. qtOptionAt walks those options and tells
 * how many arguments each one uses. askedAfterQt looks at what Qt has left and reports the first
 * leftover. The text builders only join fixed strings with the argument that was refused.
 */
#include "arguments.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace app {

namespace {

// Only exact matches count, so "--help=x" or "-hv" match neither form.
bool any(const std::vector<std::string>& arguments, const char* shortForm, const char* longForm) {
    return std::any_of(arguments.begin(), arguments.end(),
                       [&](const std::string& a) { return a == shortForm || a == longForm; });
}

// The options that Qt takes out of the command line for itself (its widgets, its platform
// layer and the X11 one), in the single-dash form; it takes the double-dash form too.
constexpr std::array<std::string_view, 16> kQtOptionsWithValue = {"-style",
                                                                  "-stylesheet",
                                                                  "-platform",
                                                                  "-platformpluginpath",
                                                                  "-platformtheme",
                                                                  "-plugin",
                                                                  "-qwindowgeometry",
                                                                  "-qwindowicon",
                                                                  "-qwindowtitle",
                                                                  "-session",
                                                                  "-display",
                                                                  "-geometry",
                                                                  "-title",
                                                                  "-icon",
                                                                  "-name",
                                                                  "-visual"};
// Options that stand alone and use up a single argument.
constexpr std::array<std::string_view, 7> kQtFlags = {"-widgetcount", "-reverse", "-testability", "-sync",
                                                      "-nograb",      "-dograb",  "-cmap"};
// Options whose value is joined on with '='. They are matched on the text up to and including the
// '='.
constexpr std::array<std::string_view, 5> kQtOptionsWithEquals = {
    "-style=", "-stylesheet=", "-qmljsdebugger=", "-dialogs=", "-fontengine="};

// A linear search that needs an exact match. The tables are small, so this costs little.
template <std::size_t N>
bool among(std::string_view option, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), option) != names.end();
}

// How many arguments the Qt option at `at` takes up with its value, or 0 when it is none of
// Qt's (or one that wants a value and has none).
std::size_t qtOptionAt(const std::vector<std::string>& arguments, std::size_t at) {
    // Dropping one dash turns "--style" into "-style", so both forms use the same tables. "---x"
    // becomes "--x" and matches nothing.
    std::string_view option = arguments[at];
    if (option.starts_with("--")) option.remove_prefix(1);
    if (among(option, kQtFlags)) return 1;
    // An option that needs a value but comes last has nothing to take, so it counts as unknown.
    // ["-platform"] gives 0, and ["-platform", "xcb"] gives 2.
    if (among(option, kQtOptionsWithValue)) return at + 1 < arguments.size() ? 2 : 0;
    // For "-style=fusion" the '=' is at 6, so the prefix "-style=" is found and one argument is
    // used. "-platform=xcb" is not in the '=' table and gives 0.
    const std::size_t equals = option.find('=');
    if (equals != std::string_view::npos && among(option.substr(0, equals + 1), kQtOptionsWithEquals))
        return 1;
    return 0;
}

}  // namespace

// Help and version are looked for across the whole list first. "-platform xcb --version" still
// asks for the version, and "-x -h" asks for help even though "-x" is unknown.
Invocation askedBeforeStart(const std::vector<std::string>& arguments) {
    if (any(arguments, "-h", "--help")) return {Invocation::Kind::Help};
    if (any(arguments, "-v", "--version")) return {Invocation::Kind::Version};
    // at moves on by 1 or 2, so a value is never checked as an option. In "-title -x", "-x" is
    // taken as the title and is not reported.
    for (std::size_t at = 0; at < arguments.size();) {
        const std::size_t taken = qtOptionAt(arguments, at);
        if (taken == 0) return {Invocation::Kind::Unknown, arguments[at]};
        at += taken;
    }
    // An empty list, or one made only of Qt's options, means Run.
    return {};
}

Invocation askedAfterQt(const std::vector<std::string>& arguments) {
    // Only the first leftover is reported, even when more than one remains.
    if (arguments.empty()) return {};
    return {Invocation::Kind::Unknown, arguments.front()};
}

std::string usageText() {
    return "Использование: sarvik [-h | --help | -v | --version]\n"
           "Sarvik — терминал последовательного (COM) порта.\n"
           "\n"
           "  -h, --help     показать эту справку и выйти\n"
           "  -v, --version  показать информацию о версии и выйти\n"
           "\n"
           "Без параметров открывает окно терминала. Настройки (CfgTerminal), списки макросов\n"
           "(CmdConfig), последние отправленные команды (OldCmd) и журналы (LOG_*.txt)\n"
           "хранятся в текущем каталоге.\n"
           "Стандартные параметры Qt, например -platform xcb или -display :1, тоже принимаются.\n";
}

// SARVIK_VERSION must expand to a string literal, because it is joined to the text by
// adjacent-literal concatenation.
std::string versionText() {
    return "Sarvik " SARVIK_VERSION "\n";
}

// The refused argument is quoted inside the first line, and the full usage text follows it.
std::string unknownArgumentText(const std::string& argument) {
    return "sarvik: неизвестный аргумент «" + argument + "»\n" + usageText();
}

}  // namespace app
