#pragma once

#include "platform/serial_port.h"

namespace platform {

// Waits for an open under way to end, for a caller with no event loop to return to (a
// runner without a window): the port's own deadline ends the wait. True when the port is
// open; at once for a port that opened at once.
bool waitForOpen(SerialPort& port, int tickMs = 50);

}  // namespace platform
