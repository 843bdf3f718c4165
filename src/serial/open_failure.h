#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "baud_rate.h"
#include "platform/serial_port.h"

namespace serial {

// What follows the message that the port does not open, in UTF-8: why the system refused
// it, and for a refused permission what mends that. Empty when nothing is known.
std::string openFailureReason(const platform::OpenError& error);

// Why a port on the network did not open, or went, in UTF-8; empty for any other failure.
// It stands alone: the designed message about COM1..COM9 has nothing to do with it.
std::string remoteFailureReason(const platform::OpenError& error);

// What the user should know about a port that opened: lock files that were in the way of
// ours. Empty when there were none.
std::string foreignLocksNotice(const std::vector<platform::ForeignLock>& locks);

// The same when the device opened but refused the line settings.
std::string settingsRefusedReason(const std::string& device);

// Why the port was not opened at all: what BaudRate holds (text, as it stands) is no
// rate. Empty when the choice has no fault.
std::string unusableRateReason(const BaudRateChoice& choice, std::string_view text);

// Why the port did not open at the rate chosen: its driver refused the rate.
std::string rateRefusedReason(const std::string& device, const platform::RateRefusal& refusal);

}  // namespace serial
