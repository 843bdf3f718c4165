#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace commands {

// When the next command of a list may go out and which one it is, for the window's send
// modes and sarvik-run's steps alike. It decides and never sends: the caller reads its own
// clock, asks, sends what it is told and says when a slot was used.
//
// Slots: with a period, a slot opens once more than the period has passed since the last
// one was taken; without one (a command after the answer to the one before, or on request)
// a slot is open whenever asked. A clock that reads less than the last slot (the window's
// time of day after midnight) counts the period from that reading on.
//
// The list: every turn that sends takes the next entry. After the last one a request or a
// list not played cyclically ends with all sent, and the next turn starts from the first
// entry again. Played cyclically, the answer to the last command brings the first at
// once, while a period spends one slot on the wrap, so that the first command follows one
// period after the last.
class CommandPacing {
public:
    using Ms = std::int64_t;

    // What asks for the next command.
    enum class Cause { Request, Answer, Period };

    struct Turn {
        enum class Kind { Send, Wrapped, AllSent };
        Kind kind = Kind::Send;
        std::size_t index = 0;  // Send: the entry that goes out
        friend bool operator==(const Turn&, const Turn&) = default;
    };

    // lastSlot: the time the first period counts from; none, and the first slot is open.
    explicit CommandPacing(std::optional<Ms> lastSlot = std::nullopt) : m_lastSlot(lastSlot) {}

    // The caller's clock reads `now`.
    void timeIs(Ms now);
    bool slotOpen(Ms now, std::optional<Ms> period) const;
    // The first time at which slotOpen() holds; none while it holds at any time.
    std::optional<Ms> nextSlotAt(std::optional<Ms> period) const;
    // A slot was used at `now`, by a command or by a pause in its place.
    void slotTaken(Ms now) { m_lastSlot = now; }

    // What the next turn brings for a list of `count` entries, without taking it.
    Turn next(Cause cause, std::size_t count, bool cyclic) const;
    // Takes the turn that next() names.
    Turn take(Cause cause, std::size_t count, bool cyclic);
    std::size_t nextIndex() const { return m_next; }
    // A new list starts from its first entry.
    void restart() { m_next = 0; }

private:
    std::optional<Ms> m_lastSlot;
    std::size_t m_next = 0;
};

}  // namespace commands
