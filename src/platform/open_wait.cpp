#include "open_wait.h"

#include "poll_set.h"

namespace platform {

bool waitForOpen(SerialPort& port, int tickMs) {
    while (port.opening()) {
        // The tick lets the port look at its deadline while nothing happens on the line.
        PollSet set;
        set.add(port.readyHandle());
        set.wait(tickMs);
        port.continueOpen();
    }
    return port.isOpen();
}

}  // namespace platform
