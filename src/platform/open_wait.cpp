#include "open_wait.h"

#include <poll.h>

namespace platform {

bool waitForOpen(SerialPort& port, int tickMs) {
    while (port.opening()) {
        // The tick lets the port look at its deadline while nothing happens on the line.
        pollfd p{port.readyHandle(), POLLIN, 0};
        ::poll(&p, p.fd >= 0 ? 1 : 0, tickMs);
        port.continueOpen();
    }
    return port.isOpen();
}

}  // namespace platform
