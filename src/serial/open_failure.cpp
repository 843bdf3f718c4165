#include "open_failure.h"

#include <cerrno>
#include <cstdint>
#include <limits>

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

constexpr std::string_view kChooseRate =
    " Выберите скорость в списке BaudRate или впишите число бит в секунду, например 921600.";

// A long paste is named by its start; counted in UTF-8 characters, so that none is cut.
std::string shortened(std::string_view text) {
    constexpr std::size_t kShown = 24;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && ++chars > kShown)
            return std::string(text.substr(0, i)) + "…";
    }
    return std::string(text);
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

std::string unusableRateReason(const BaudRateChoice& choice, std::string_view text) {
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
    return reason + std::string(kChooseRate);
}

std::string rateRefusedReason(const std::string& device, const platform::RateRefusal& refusal) {
    std::string text =
        "Драйвер порта " + device + " не принимает скорость " + std::to_string(refusal.asked) + " бит/с";
    if (refusal.kept != 0) text += " (оставил " + std::to_string(refusal.kept) + " бит/с)";
    return text + ". Выберите другую скорость.";
}

}  // namespace serial
