#pragma once

#include <array>
#include <string>
#include <vector>

namespace commands {

// The last 50 distinct commands sent, most recent first. Slot 1 is the newest; an empty
// slot holds an empty string.
class History {
public:
    static constexpr int kSlots = 50;
    // Commands this long or longer are sent but not remembered.
    static constexpr size_t kMaxRemembered = 254;

    // Puts a sent command at the top; a command already there moves up instead of
    // appearing twice, and when the table is full the oldest drops out.
    void AddOldCmd(const std::string& command);

    const std::string& slot(int k) const { return m_slots.at(static_cast<size_t>(k - 1)); }
    void setSlot(int k, std::string text) { m_slots.at(static_cast<size_t>(k - 1)) = std::move(text); }

    // The non-empty slots, newest first: what the quick list offers.
    std::vector<std::string> entries() const;

private:
    std::array<std::string, kSlots> m_slots{};
};

}  // namespace commands
