#include "open_failure.h"

#include <cerrno>

namespace serial {

namespace {

std::string holderText(const platform::PortHolder& holder) {
    const std::string pid = "PID " + std::to_string(holder.pid);
    return holder.program.empty() ? pid : holder.program + " (" + pid + ")";
}

// Membership of the group that owns the device opens it; root's group is no way in, and
// an unknown one is most likely the usual one.
std::string permissionFix(const std::string& deviceGroup) {
    const bool known = !deviceGroup.empty() && deviceGroup != "root";
    const std::string group = known ? deviceGroup : "dialout";
    std::string text = known ? "Порт открывают члены группы " + group + ", которой принадлежит устройство"
                             : "Последовательные порты обычно открывают члены группы " + group;
    text += ": добавьте себя в неё (sudo usermod -aG " + group +
            " $USER) и войдите в систему заново — членство в группе действует только после нового входа.";
    return text;
}

}  // namespace

std::string openFailureReason(const platform::OpenError& error) {
    const std::string& device = error.device;
    if (!error.lockFile.empty() && !error.holders.empty()) {
        return device + " занят: его файл блокировки " + error.lockFile + " принадлежит программе " +
               holderText(error.holders.front()) + ".";
    }
    if (!error.holders.empty()) {
        std::string text = device + (error.holders.size() == 1 ? " занят: его держит другая программа — "
                                                               : " занят: его держат другие программы — ");
        for (std::size_t i = 0; i < error.holders.size(); ++i) {
            if (i > 0) text += ", ";
            text += holderText(error.holders[i]);
        }
        return text + ".";
    }
    if (error.systemError == 0) return {};
    if (error.systemError == EBUSY) return device + " занят другой программой (" + error.systemText + ").";
    std::string text = device + ": " + error.systemText + ".";
    if (error.systemError == EACCES) text += "\n" + permissionFix(error.deviceGroup);
    return text;
}

std::string foreignLocksNotice(const std::vector<platform::ForeignLock>& locks) {
    std::string text;
    for (const platform::ForeignLock& lock : locks) {
        if (!text.empty()) text += "\n";
        text += "Порт открыт, но " + lock.file + " — не файл блокировки (" + lock.what +
                "): он не учтён и не удалён. Другие программы могут не увидеть, что порт занят.";
    }
    return text;
}

std::string settingsRefusedReason(const std::string& device) {
    return device + " не принимает настройки линии (скорость, биты данных, стоповые биты).";
}

}  // namespace serial
