/*
 * Parses line actions (control-line changes, breaks, waits and file sends), turns them back into
 * text, and plays the timed ones on the port's lines. parseLineAction() splits the text into
 * blank-separated words and checks each keyword's arguments. LineActionPlayer::start() applies an
 * action; timeIs() is then called as time passes until the action's time is up and undo() restores
 * the line, or cutShort() ends it early. File sends are only parsed here; the player refuses them.
 */
#include "line_actions.h"

#include <algorithm>

namespace runner {
namespace {

// Runs of blanks count as one: " pulse  dtr 50 " gives "pulse", "dtr", "50". The views point into
// text.
std::vector<std::string_view> blankSeparated(std::string_view text) {
    std::vector<std::string_view> out;
    for (std::size_t at = text.find_first_not_of(' '); at != std::string_view::npos;
         at = text.find_first_not_of(' ', at)) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        out.push_back(text.substr(at, end - at));
        at = end;
    }
    return out;
}

// Digits only, no sign or blanks; checking the bound after each digit stops the value long before
// it could overflow. Zero is refused as well.
std::optional<std::int64_t> actionMs(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::int64_t ms = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        ms = ms * 10 + (c - '0');
        if (ms > kMaxLineActionMs) return std::nullopt;
    }
    if (ms == 0) return std::nullopt;
    return ms;
}

const std::string kActionTime = "время в миллисекундах, от 1 до " + std::to_string(kMaxLineActionMs);

// The first field marks the text as an action, setting these results apart from the empty one
// parseLineAction() gives for text naming no keyword.
ParsedLineAction badAction(std::string why) {
    return {true, std::nullopt, std::move(why)};
}

ParsedLineAction goodAction(LineAction action) {
    return {true, action, {}};
}

}  // namespace

ParsedLineAction parseLineAction(std::string_view text) {
    // Text that does not start with a blank, or holds only blanks, is not taken as an action.
    if (text.empty() || text.front() != ' ') return {};
    const std::vector<std::string_view> w = blankSeparated(text);
    if (w.empty()) return {};
    const std::string_view keyword = w.front();
    using Kind = LineAction::Kind;
    if (keyword == "dtr" || keyword == "rts") {
        const Kind kind = keyword == "dtr" ? Kind::SetDtr : Kind::SetRts;
        // Exactly one word after the keyword, either "on" or "off".
        if (w.size() != 2 || (w[1] != "on" && w[1] != "off"))
            return badAction("после \"" + std::string(keyword) + "\" нужно on или off");
        return goodAction({kind, w[1] == "on", std::nullopt});
    }
    if (keyword == "pulse") {
        // w[1] is read only when ms is set, which needs exactly three words, so a lone "pulse"
        // never reads past the end.
        const std::optional<std::int64_t> ms = w.size() == 3 ? actionMs(w[2]) : std::nullopt;
        if (!ms || (w[1] != "dtr" && w[1] != "rts"))
            return badAction("после \"pulse\" нужны линия, dtr или rts, и " + kActionTime);
        return goodAction({w[1] == "dtr" ? Kind::PulseDtr : Kind::PulseRts, false, ms});
    }
    if (keyword == "break") {
        // A bare "break" leaves ms empty, so start() uses the default break length it is given.
        if (w.size() == 1) return goodAction({Kind::Break, false, std::nullopt});
        const std::optional<std::int64_t> ms = w.size() == 2 ? actionMs(w[1]) : std::nullopt;
        if (!ms)
            return badAction("после \"break\" нужно " + kActionTime +
                             ", или ничего: тогда break длится столько, сколько в настройках (250 мс)");
        return goodAction({Kind::Break, false, ms});
    }
    for (const auto& [word, kind] : {std::pair{std::string_view("send-file"), Kind::SendFile},
                                     std::pair{std::string_view("xmodem"), Kind::Xmodem},
                                     std::pair{std::string_view("xmodem-1k"), Kind::Xmodem1k},
                                     std::pair{std::string_view("ymodem"), Kind::Ymodem}}) {
        if (keyword != word) continue;
        // The name is the rest of the line: a file's name may hold blanks.
        const std::size_t at =
            text.find_first_not_of(' ', std::size_t(keyword.data() - text.data()) + keyword.size());
        std::string_view name = at == std::string_view::npos ? std::string_view() : text.substr(at);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        if (name.empty()) return badAction("после \"" + std::string(word) + "\" нужны пробел и имя файла");
        LineAction action{kind, false, std::nullopt};
        action.file = std::string(name);
        return goodAction(std::move(action));
    }
    if (keyword == "wait") {
        const std::optional<std::int64_t> ms = w.size() == 2 ? actionMs(w[1]) : std::nullopt;
        if (!ms) return badAction("после \"wait\" нужно " + kActionTime);
        return goodAction({Kind::Wait, false, ms});
    }
    // Any other first word gives the empty result, not an error.
    return {};
}

std::string lineActionText(const LineAction& a) {
    // The inverse of parsing: a break without a time prints as "break", one with 100 as "break
    // 100".
    const std::string ms = a.ms ? " " + std::to_string(*a.ms) : std::string();
    switch (a.kind) {
        case LineAction::Kind::SetDtr:
            return a.high ? "dtr on" : "dtr off";
        case LineAction::Kind::SetRts:
            return a.high ? "rts on" : "rts off";
        case LineAction::Kind::PulseDtr:
            return "pulse dtr" + ms;
        case LineAction::Kind::PulseRts:
            return "pulse rts" + ms;
        case LineAction::Kind::Break:
            return "break" + ms;
        case LineAction::Kind::SendFile:
            return "send-file " + a.file;
        case LineAction::Kind::Xmodem:
            return "xmodem " + a.file;
        case LineAction::Kind::Xmodem1k:
            return "xmodem-1k " + a.file;
        case LineAction::Kind::Ymodem:
            return "ymodem " + a.file;
        case LineAction::Kind::Wait:
            break;
    }
    // Wait leaves the switch and returns here, so every kind has a return.
    return "wait" + ms;
}

// Every kind but Wait acts on the port, file sends included.
bool changesLine(const LineAction& a) {
    return a.kind != LineAction::Kind::Wait;
}

bool sendsFile(const LineAction& a) {
    switch (a.kind) {
        case LineAction::Kind::SendFile:
        case LineAction::Kind::Xmodem:
        case LineAction::Kind::Xmodem1k:
        case LineAction::Kind::Ymodem:
            return true;
        default:
            return false;
    }
}

std::string notKeptText(const std::vector<platform::LineControl>& controls) {
    std::string named;
    for (const platform::LineControl c : controls) {
        const char* name = "";
        switch (c) {
            case platform::LineControl::Parity:
                name = "чётность";
                break;
            case platform::LineControl::ByteSize:
                name = "число бит данных";
                break;
            case platform::LineControl::StopBits:
                name = "число стоповых бит";
                break;
            case platform::LineControl::FlowControl:
                name = "управление потоком";
                break;
            case platform::LineControl::Dtr:
                name = "DTR";
                break;
            case platform::LineControl::Rts:
                name = "RTS";
                break;
            case platform::LineControl::Break:
                name = "break";
                break;
            case platform::LineControl::ModemLines:
                name = "линии CTS, DSR, DCD и RI";
                break;
        }
        // Names are joined with ", " in the order given.
        named += (named.empty() ? "" : ", ") + std::string(name);
    }
    return "устройство не поддерживает: " + named + "; работа идёт без этого";
}

// Brings the line to the action's first state and tells whether the action is over (Done), needs
// timeIs() calls (Going) or could not be done (Refused). A pulse remembers the line's level and
// flips it. The end time is t plus the action's ms, or defaultBreakMs when it has none, which the
// parser leaves so only for a bare break: a bare break at t = 1000 with 250 ends at 1250.
LineActionPlayer::Outcome LineActionPlayer::start(const LineAction& action, Ms defaultBreakMs, Ms t) {
    m_action = action;
    m_endsAt.reset();
    bool taken = true;
    switch (action.kind) {
        case LineAction::Kind::SetDtr:
            taken = m_lines.setDtr(action.high);
            break;
        case LineAction::Kind::SetRts:
            taken = m_lines.setRts(action.high);
            break;
        case LineAction::Kind::PulseDtr:
            m_before = m_lines.dtr();
            taken = m_lines.setDtr(!m_before);
            break;
        case LineAction::Kind::PulseRts:
            m_before = m_lines.rts();
            taken = m_lines.setRts(!m_before);
            break;
        case LineAction::Kind::Break:
            taken = m_lines.setBreak(true);
            break;
        case LineAction::Kind::Wait:
            break;
        case LineAction::Kind::SendFile:
        case LineAction::Kind::Xmodem:
        case LineAction::Kind::Xmodem1k:
        case LineAction::Kind::Ymodem:
            // The caller sends files itself.
            return Outcome::Refused;
    }
    // A refused change leaves no end time, so later timeIs() calls report Done.
    if (!taken) return Outcome::Refused;
    if (action.kind == LineAction::Kind::SetDtr || action.kind == LineAction::Kind::SetRts)
        return Outcome::Done;
    m_endsAt = t + action.ms.value_or(defaultBreakMs);
    return Outcome::Going;
}

// Done with nothing pending, Going before the end time; at or after it the end time is cleared
// first so undo() runs once, and a failed restore gives Refused.
LineActionPlayer::Outcome LineActionPlayer::timeIs(Ms t) {
    if (!m_endsAt) return Outcome::Done;
    if (t < *m_endsAt) return Outcome::Going;
    m_endsAt.reset();
    return undo() ? Outcome::Done : Outcome::Refused;
}

// Ends a running pulse or break at once, ignoring whether the restore worked; does nothing when
// none is pending.
void LineActionPlayer::cutShort() {
    if (!m_endsAt) return;
    m_endsAt.reset();
    undo();
}

// Pulses put back the level seen in start() and a break is lowered; the other kinds left nothing
// to undo and count as done.
bool LineActionPlayer::undo() {
    switch (m_action.kind) {
        case LineAction::Kind::PulseDtr:
            return m_lines.setDtr(m_before);
        case LineAction::Kind::PulseRts:
            return m_lines.setRts(m_before);
        case LineAction::Kind::Break:
            return m_lines.setBreak(false);
        case LineAction::Kind::SetDtr:
        case LineAction::Kind::SetRts:
        case LineAction::Kind::Wait:
        case LineAction::Kind::SendFile:
        case LineAction::Kind::Xmodem:
        case LineAction::Kind::Xmodem1k:
        case LineAction::Kind::Ymodem:
            break;
    }
    return true;
}

}  // namespace runner
