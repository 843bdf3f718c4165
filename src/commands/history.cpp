/*
 * Keeps the sent-command table in 50 slots, inserting at slot 1 by shifting older ones down.
 */
#include "history.h"

namespace commands {

void History::AddOldCmd(const std::string& command) {
    if (command.size() > kMaxRemembered) return;
    // Left at 50 when not found, so slot 50 is overwritten.
    int found = kSlots;
    for (int k = kSlots; k >= 1; --k) {
        if (slot(k) == command) {
            found = k;
            break;
        }
    }
    for (int k = found - 1; k >= 1; --k) setSlot(k + 1, slot(k));
    setSlot(1, command);
}

std::vector<std::string> History::entries() const {
    std::vector<std::string> out;
    for (const std::string& s : m_slots)
        if (!s.empty()) out.push_back(s);
    return out;
}

}  // namespace commands
