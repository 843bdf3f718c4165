#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/serial_port.h"

namespace serial {

// What of the line settings the device did not keep, in UTF-8, told as the refused speed is:
// the port and every setting by its value. Empty for an empty list.
std::string notKeptNotice(const std::string& port, const std::vector<platform::LineControl>& notKept,
                          const platform::LineSettings& asked);

// Which of the settings the device did not keep are worth telling, over one connection: each
// once, however often the port names it again (its liveness probe applies the settings
// every second). The modem lines that the device does not tell are shown as unknown, not
// told; and DTR or RTS left low at the open, as the terminal has always opened the line,
// ask nothing of the device that the user would miss.
class NotKeptNotices {
public:
    // A connection made by the user: nothing of it has been told yet.
    void reset() { m_told.clear(); }
    // What to tell now of notKept, as notKeptNotice() words it; empty when nothing.
    std::string take(const std::string& port, const std::vector<platform::LineControl>& notKept,
                     const platform::LineSettings& asked, bool atOpen);

private:
    std::set<platform::LineControl> m_told;
};

}  // namespace serial
