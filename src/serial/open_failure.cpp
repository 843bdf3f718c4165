/*
 * Builds the UTF-8 messages the user reads when a port does not open or opens with trouble.
 * openFailureReason works down from what is best known: a lock file with its holder, then programs
 * holding the device, then the system error, where a refused permission gets advice from
 * permissionFix. permissionFix reads the device's mode, owner and group and chooses between
 * joining a group, pointing at something other than the mode, and a ready chgrp/chmod command. The
 * other functions each turn one kind of failure into its message: remote connections, foreign lock
 * files, refused line settings, unusable or refused rates.
 */
#include "open_failure.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <utility>

#include "platform/port_holders.h"
#include "platform/remote_port_name.h"

namespace serial {

namespace {

constexpr unsigned kOwnerReadWrite = 0600;
constexpr unsigned kGroupReadWrite = 0060;
// Read and write bits of one class; grants() asks for both, so mode 0640 against 0060 gives 0040
// and fails.
constexpr unsigned kOthersReadWrite = 0006;

bool grants(unsigned mode, unsigned readWrite) {
    return (mode & readWrite) == readWrite;
}

// The type letter and the nine permission letters, as ls -l writes them.
std::string modeText(unsigned mode) {
    // The entry equal to mode & S_IFMT gives the letter; any other type keeps "?".
    static constexpr std::pair<unsigned, char> kTypes[] = {{S_IFCHR, 'c'}, {S_IFBLK, 'b'}, {S_IFREG, '-'},
                                                           {S_IFDIR, 'd'}, {S_IFLNK, 'l'}, {S_IFIFO, 'p'},
                                                           {S_IFSOCK, 's'}};
    std::string text = "?";
    for (const auto& [type, letter] : kTypes) {
        if ((mode & S_IFMT) == type) text = std::string(1, letter);
    }
    // Each class: read, write, and execute merged with its special bit as s/S (t/T for others).
    struct Class {
        unsigned read, write, execute, special;
        char specialLetter;
    };
    static constexpr Class kClasses[] = {{S_IRUSR, S_IWUSR, S_IXUSR, S_ISUID, 's'},
                                         {S_IRGRP, S_IWGRP, S_IXGRP, S_ISGID, 's'},
                                         {S_IROTH, S_IWOTH, S_IXOTH, S_ISVTX, 't'}};
    for (const Class& c : kClasses) {
        text += (mode & c.read) ? 'r' : '-';
        text += (mode & c.write) ? 'w' : '-';
        // The capital shows a special bit without execute: 's' becomes 'S'.
        const char upper = static_cast<char>(c.specialLetter - 'a' + 'A');
        // For example, a character device with mode 020660 gives "crw-rw----", and 04644 on a
        // regular file gives "-rwSr--r--".
        if (mode & c.special) {
            text += (mode & c.execute) ? c.specialLetter : upper;
        } else {
            text += (mode & c.execute) ? 'x' : '-';
        }
    }
    return text;
}

// A path as one word of a shell command.
std::string shellWord(const std::string& path) {
    // Only a non-empty path of these characters goes unquoted; an empty one becomes ''.
    const bool plain = !path.empty() && path.find_first_not_of(
                                            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                            "0123456789/._+-:@%,") == std::string::npos;
    if (plain) return path;
    std::string word = "'";
    // Inside single quotes a quote is written as close, escaped quote, reopen: a'b becomes
    // 'a'\''b'.
    for (const char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

std::string joinGroupAdvice(const std::string& group, bool groupOwnsDevice) {
    // Both wordings add the usermod command and the note that membership needs a new login.
    std::string text = groupOwnsDevice
                           ? "Порт открывают члены группы " + group + ", которой принадлежит устройство"
                           : "Последовательные порты обычно открывают члены группы " + group;
    text += ": добавьте себя в неё (sudo usermod -aG " + group +
            " $USER) и войдите в систему заново — членство в группе действует только после нового входа.";
    return text;
}

// Root's group is no way in for a user, nor is a group the mode shuts out: then only the
// owner opens the device, and what mends that is giving it to the serial ports' usual group.
std::string permissionFix(const platform::OpenError& error) {
    const std::string& group = error.deviceGroup;
    const unsigned mode = error.deviceMode;
    // A mode of 0 means the mode is not known.
    const bool modeKnown = mode != 0;
    // With neither group nor mode known, the advice names dialout.
    if (group.empty() && !modeKnown) return joinGroupAdvice("dialout", false);
    const std::string rights =
        modeKnown ? modeText(mode) + " " + error.deviceOwner + " " + group : std::string();
    // When others already have read and write, the mode is not what shuts the user out.
    if (modeKnown && grants(mode, kOthersReadWrite)) {
        return "Права устройства (" + rights +
               ") разрешают его открыть: доступ закрывает что-то другое "
               "(список ACL или модуль безопасности).";
    }
    // An unknown mode leaves the group route open; a known one needs group read and write.
    const bool groupMayOpen = group != "root" && (!modeKnown || grants(mode, kGroupReadWrite));
    if (groupMayOpen) return joinGroupAdvice(group, true);

    std::string text = "Устройство";
    if (modeKnown) text += " (" + rights + ")";
    // An unknown mode, or owner read and write, reads as owner only; otherwise only root opens it.
    text += !modeKnown || grants(mode, kOwnerReadWrite)
                ? " может открыть только его владелец" +
                      (error.deviceOwner.empty() ? "" : ", " + error.deviceOwner)
                : " не может открыть никто, кроме root";
    // A terminal's own group (tty) lets its members write to it, not use it as a port.
    const bool usualGroup = group != "root" && group != "tty" && !group.empty();
    // The device's own group is kept unless it is root, tty or empty; then dialout is the target.
    const std::string target = usualGroup ? group : "dialout";
    const std::string device = shellWord(error.device);
    std::string command;
    // For example, /dev/ttyS0 with mode 020620 in group tty gives "sudo chgrp dialout /dev/ttyS0
    // && sudo chmod g+rw /dev/ttyS0"; group dialout with mode 020600 gives the chmod alone.
    if (target != group) command = "sudo chgrp " + target + " " + device;
    if (!modeKnown || !grants(mode, kGroupReadWrite))
        command += (command.empty() ? "" : " && ") + std::string("sudo chmod g+rw ") + device;
    // The command stands on a line of its own, to be read and copied whole.
    return text + ". Чтобы его открывали члены группы " + target + ", выполните:\n" + command;
}

constexpr std::string_view kChooseRate =
    " Выберите скорость в списке BaudRate или впишите число бит в секунду, например 921600.";

// A long paste is named by its start; counted in UTF-8 characters, so that none is cut.
std::string shortened(std::string_view text) {
    constexpr std::size_t kShown = 24;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only lead bytes are counted, not 10xxxxxx continuation bytes; when the 25th character
        // begins, the text is cut before it, so 30 ASCII characters show as the first 24 and "…".
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && ++chars > kShown)
            return std::string(text.substr(0, i)) + "…";
    }
    return std::string(text);
}

}  // namespace

std::string openFailureReason(const platform::OpenError& error) {
    const std::string& device = error.device;
    // With a lock file, only the first holder is named.
    if (!error.lockFile.empty() && !error.holders.empty()) {
        return device + " занят: его файл блокировки " + error.lockFile + " принадлежит программе " +
               platform::holderText(error.holders.front()) + ".";
    }
    if (!error.holders.empty()) {
        // The wording follows the count: one holder or several.
        std::string text = device + (error.holders.size() == 1 ? " занят: его держит другая программа — "
                                                               : " занят: его держат другие программы — ");
        for (std::size_t i = 0; i < error.holders.size(); ++i) {
            if (i > 0) text += ", ";
            text += platform::holderText(error.holders[i]);
        }
        return text + ".";
    }
    // No holder and no system error leave nothing to say.
    if (error.systemError == 0) return {};
    if (error.systemError == EBUSY) return device + " занят другой программой (" + error.systemText + ").";
    std::string text = device + ": " + error.systemText + ".";
    // Only a refused permission gets the advice, on a line of its own.
    if (error.systemError == EACCES) text += "\n" + permissionFix(error);
    return text;
}

std::string remoteFailureReason(const platform::OpenError& error) {
    using platform::RemoteFailure;
    const std::optional<platform::RemotePortName> name = platform::parseRemotePortName(error.device);
    // A name that does not parse stands as both the host and the address.
    const std::string host = name ? name->host : error.device;
    // A colon marks an IPv6 host, which is bracketed before its port: ::1 with port 4000 gives
    // [::1]:4000.
    const bool ipv6 = host.find(':') != std::string::npos;
    const std::string address =
        name ? (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(name->port) : error.device;
    // The system's text is added in parentheses only when there is some.
    const std::string why = error.systemText.empty() ? std::string() : " (" + error.systemText + ")";
    switch (error.remote) {
        case RemoteFailure::None:
            return {};
        case RemoteFailure::NotResolved:
            return "Имя " + host + " не найдено" + why + ".";
        case RemoteFailure::Refused:
            return address + " не принимает соединение: сервер портов там не запущен или слушает другой порт.";
        case RemoteFailure::Unreachable:
            return host + " недоступен" + why + ".";
        case RemoteFailure::NoAnswer:
            return "Сервер " + address + " не ответил за 3 с.";
        case RemoteFailure::SettingsRefused:
            return "Сервер " + address +
                   " не принял настройки линии (скорость, биты данных, стоповые биты) или не управляет портом "
                   "(RFC 2217).";
        case RemoteFailure::ConnectionLost:
            return "Соединение с сервером " + address + " разорвано" + why + ".";
    }
    // Reached only by a value outside the listed cases.
    return {};
}

std::string foreignLocksNotice(const std::vector<platform::ForeignLock>& locks) {
    std::string text;
    for (const platform::ForeignLock& lock : locks) {
        // Each lock gets its own line.
        if (!text.empty()) text += "\n";
        text += "Порт открыт, но " + lock.file + " — не файл блокировки (" + lock.what +
                "): он не учтён и не удалён. Другие программы могут не увидеть, что порт занят.";
    }
    return text;
}

std::string settingsRefusedReason(const std::string& device) {
    return device + " не принимает настройки линии (скорость, биты данных, стоповые биты).";
}

std::string unusableRateReason(const BaudRateChoice& choice, std::string_view text) {
    // What was typed is named by at most its first 24 characters.
    const std::string named = shortened(baudRateText(text));
    std::string reason;
    switch (choice.fault) {
        case BaudRateFault::None:
            return {};
        case BaudRateFault::Empty:
            reason = "Скорость не задана.";
            break;
        case BaudRateFault::NotNumber:
            reason = "Скорость «" + named + "» — не число.";
            break;
        case BaudRateFault::Zero:
            reason = "Скорость " + named + " бит/с невозможна.";
            break;
        case BaudRateFault::TooLarge:
            reason = "Скорость " + named + " бит/с слишком велика: порт принимает не больше " +
                     std::to_string(std::numeric_limits<std::uint32_t>::max()) + ".";
            break;
    }
    // Every fault ends with the same advice on choosing a rate.
    return reason + std::string(kChooseRate);
}

std::string rateRefusedReason(const std::string& device, const platform::RateRefusal& refusal) {
    std::string text =
        "Драйвер порта " + device + " не принимает скорость " + std::to_string(refusal.asked) + " бит/с";
    // The rate the driver kept is named only when it is not 0.
    if (refusal.kept != 0) text += " (оставил " + std::to_string(refusal.kept) + " бит/с)";
    return text + ". Выберите другую скорость.";
}

}  // namespace serial
