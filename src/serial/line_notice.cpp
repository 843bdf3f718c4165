/*
 * Words, for the user, which line settings the port's driver refused. named phrases each control
 * with the value that was asked. notKeptNotice joins these phrases with commas into one sentence.
 * NotKeptNotices::take first filters the list through m_told, so that each control is told at most
 * once between calls to reset.
 */
#include "line_notice.h"

#include "line_choices.h"

namespace serial {
namespace {

using platform::LineControl;

// An index beyond the list is shown as its number, so parity 7 reads «7».
template <size_t N>
std::string itemOf(const std::array<std::string_view, N>& items, std::size_t index) {
    return index < N ? std::string(items[index]) : std::to_string(index);
}

std::string named(LineControl control, const platform::LineSettings& asked) {
    switch (control) {
        case LineControl::Parity:
            return "чётность «" + itemOf(kParities, asked.parity) + "»";
        case LineControl::ByteSize:
            return std::to_string(asked.byteSize) + " бит данных";
        case LineControl::StopBits:
            // Index 0 is "1", which takes the singular word; "1,5" and "2" take the other form.
            return itemOf(kStopBits, asked.stopBits) + (asked.stopBits == 0 ? " стоп-бит" : " стоп-бита");
        case LineControl::FlowControl:
            return "управление потоком «" + itemOf(kFlowControls, static_cast<std::size_t>(asked.flow)) + "»";
        case LineControl::Dtr:
            return "линию DTR";
        case LineControl::Rts:
            return "линию RTS";
        case LineControl::Break:
            return "сигнал Break";
        case LineControl::ModemLines:
            return "линии CTS, DSR, DCD и RI";
    }
    // Reached only by a value outside the listed cases, which gives no words.
    return {};
}

}  // namespace

std::string notKeptNotice(const std::string& port, const std::vector<LineControl>& notKept,
                          const platform::LineSettings& asked) {
    if (notKept.empty()) return {};
    std::string list;
    for (LineControl control : notKept) {
        if (!list.empty()) list += ", ";
        list += named(control, asked);
    }
    return "Драйвер порта " + port + " не принимает: " + list + ". Порт остаётся открытым.";
}

std::string NotKeptNotices::take(const std::string& port, const std::vector<LineControl>& notKept,
                                 const platform::LineSettings& asked, bool atOpen) {
    std::vector<LineControl> told;
    for (LineControl control : notKept) {
        // Modem lines are never told.
        if (control == LineControl::ModemLines) continue;
        // A DTR or RTS refused at the open while asked low is skipped, and it is not recorded
        // either, so a later refusal can still be told.
        if (atOpen &&
            ((control == LineControl::Dtr && !asked.dtr) || (control == LineControl::Rts && !asked.rts)))
            continue;
        // insert fails for a control told before in this connection, so the control is left out.
        if (!m_told.insert(control).second) continue;
        told.push_back(control);
    }
    // An empty list gives an empty string.
    return notKeptNotice(port, told, asked);
}

}  // namespace serial
