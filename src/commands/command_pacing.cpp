#include "command_pacing.h"

namespace commands {

void CommandPacing::timeIs(Ms now) {
    // Waiting for the clock to catch up with a slot it has gone back behind could take a
    // day.
    if (m_lastSlot && now < *m_lastSlot) m_lastSlot = now;
}

bool CommandPacing::slotOpen(Ms now, std::optional<Ms> period) const {
    return !period || !m_lastSlot || now - *m_lastSlot > *period;
}

std::optional<CommandPacing::Ms> CommandPacing::nextSlotAt(std::optional<Ms> period) const {
    if (!period || !m_lastSlot) return std::nullopt;
    return *m_lastSlot + *period + 1;
}

CommandPacing::Turn CommandPacing::next(Cause cause, std::size_t count, bool cyclic) const {
    if (m_next < count) return {Turn::Kind::Send, m_next};
    // A request never wraps, cyclic or not: it asks for one more command and there is none.
    if (cause == Cause::Request || !cyclic) return {Turn::Kind::AllSent, 0};
    if (cause == Cause::Answer && count > 0) return {Turn::Kind::Send, 0};
    return {Turn::Kind::Wrapped, 0};
}

CommandPacing::Turn CommandPacing::take(Cause cause, std::size_t count, bool cyclic) {
    const Turn turn = next(cause, count, cyclic);
    // The index moves on whatever the send does, so that a closed port cannot stall the list.
    m_next = turn.kind == Turn::Kind::Send ? turn.index + 1 : 0;
    return turn;
}

}  // namespace commands
