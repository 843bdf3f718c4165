#include "arguments.h"

#include <algorithm>

namespace app {

namespace {

bool any(const std::vector<std::string>& arguments, const char* shortForm, const char* longForm) {
    return std::any_of(arguments.begin(), arguments.end(),
                       [&](const std::string& a) { return a == shortForm || a == longForm; });
}

}  // namespace

Invocation askedBeforeStart(const std::vector<std::string>& arguments) {
    if (any(arguments, "-h", "--help")) return {Invocation::Kind::Help};
    if (any(arguments, "-v", "--version")) return {Invocation::Kind::Version};
    return {};
}

Invocation askedAfterQt(const std::vector<std::string>& arguments) {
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

std::string versionText() {
    return "Sarvik " SARVIK_VERSION "\n";
}

std::string unknownArgumentText(const std::string& argument) {
    return "sarvik: неизвестный аргумент «" + argument + "»\n" + usageText();
}

}  // namespace app
