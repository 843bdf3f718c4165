#pragma once

#include <string>

#include "platform/serial_port.h"

namespace serial {

// What follows the message that the port does not open, in UTF-8: why the system refused
// it, and for a refused permission what mends that. Empty when nothing is known.
std::string openFailureReason(const platform::OpenError& error);

// The same when the device opened but refused the line settings.
std::string settingsRefusedReason(const std::string& device);

}  // namespace serial
