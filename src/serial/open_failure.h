#pragma once

#include <string>
#include <vector>

#include "platform/serial_port.h"

namespace serial {

// What follows the message that the port does not open, in UTF-8: why the system refused
// it, and for a refused permission what mends that. Empty when nothing is known.
std::string openFailureReason(const platform::OpenError& error);

// What the user should know about a port that opened: lock files that were in the way of
// ours. Empty when there were none.
std::string foreignLocksNotice(const std::vector<platform::ForeignLock>& locks);

// The same when the device opened but refused the line settings.
std::string settingsRefusedReason(const std::string& device);

}  // namespace serial
