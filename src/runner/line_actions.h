#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/serial_port.h"
#include "step_result.h"

namespace runner {

// A line of a command file that acts on the line between commands, a step of its own:
//   => dtr on|off      DTR high or low
//   => rts on|off      RTS high or low
//   => pulse dtr MS    DTR the other way for MS milliseconds, then back (also rts)
//   => break [MS]      a break of MS milliseconds, or of the settings' length
//   => wait MS         nothing for MS milliseconds
//   => send-file FILE  the file's bytes as they stand, at the line's pace
//   => xmodem FILE     the file by XMODEM, XMODEM-1K or YMODEM (also xmodem-1k, ymodem)
// The words follow the keyword after one or more blanks, as "within" takes its time; a
// file's name is the rest of the line, blanks inside it included.
struct LineAction {
    enum class Kind { SetDtr, SetRts, PulseDtr, PulseRts, Break, Wait, SendFile, Xmodem, Xmodem1k, Ymodem };
    Kind kind = Kind::Wait;
    bool high = false;               // SetDtr, SetRts
    std::optional<std::int64_t> ms;  // Break: none for the settings' length; the others that take one
    // The sending ones: the file as written (Windows-1251 as parsed, UTF-8 once the plan is
    // built), and where it is, beside the file of steps it stands in.
    std::string file{};
    std::string path{};
    friend bool operator==(const LineAction&, const LineAction&) = default;
};

struct ParsedLineAction {
    // The keyword is one of those above: the line is an action or wrong, and no expectation.
    bool named = false;
    std::optional<LineAction> action;
    std::string error;  // named, and no action: what is wrong with the line
};

// `text` is what follows "=>" on the line, Windows-1251.
ParsedLineAction parseLineAction(std::string_view text);

// The action as a person finds it in the file, its words one blank apart: "pulse dtr 100".
std::string lineActionText(const LineAction& action);

// Whether the device may answer it anew: after DTR, RTS or a break a board may restart,
// and after a file it has taken it, so that what it said before is no part of what an
// await after it waits for.
bool changesLine(const LineAction& action);

// Whether it sends a file, which the caller plays itself; "=> within" may bound its time.
bool sendsFile(const LineAction& action);

constexpr std::int64_t kMaxLineActionMs = 86400000;

// What the device did not keep, for a notice on its own line: "устройство не поддерживает:
// DTR, RTS; работа идёт без этого".
std::string notKeptText(const std::vector<platform::LineControl>& controls);

// Plays one action on a clock the caller reads: what has an end (a pulse, a break, a wait)
// ends by timeIs() once its time has passed, never by waiting here. A pulse puts the line
// back as it found it.
class LineActionPlayer {
public:
    struct Lines {
        std::function<bool(bool high)> setDtr;
        std::function<bool(bool high)> setRts;
        std::function<bool(bool on)> setBreak;
        std::function<bool()> dtr;  // the state now
        std::function<bool()> rts;
    };
    // Refused: the port did not take a call; the action is over.
    enum class Outcome { Going, Done, Refused };

    explicit LineActionPlayer(Lines lines) : m_lines(std::move(lines)) {}

    Outcome start(const LineAction& action, Ms defaultBreakMs, Ms t);
    // Done also when nothing is under way.
    Outcome timeIs(Ms t);
    bool busy() const { return m_endsAt.has_value(); }
    // The action last started.
    const LineAction& action() const { return m_action; }
    // When timeIs() ends the action under way.
    std::optional<Ms> wakeAt() const { return m_endsAt; }
    // The run ends under it: a break or a pulse ends now, the line as it was found.
    void cutShort();

private:
    bool undo();

    Lines m_lines;
    LineAction m_action;
    std::optional<Ms> m_endsAt;
    bool m_before = false;  // a pulsed line's state before the pulse
};

}  // namespace runner
