#pragma once

#include <array>
#include <optional>
#include <vector>

#include "platform/serial_port.h"

namespace platform {

// The settings a device did not keep, as SerialPort::takeNotKept() tells them: each once
// for what was asked of it, so that the once-a-second probe, which asks the same again,
// tells nothing new. It is told again when another value is asked of it, when a value it
// kept in between is asked again, and after reset() (a new open).
class NotKept {
public:
    void reset() { *this = NotKept{}; }

    // The device kept, or did not keep, `control` at the value `asked`. A control line
    // that a device lacks is told once until reset(): give it one value throughout; for DTR
    // and RTS, 1 when asked high (one left low is never told).
    void note(LineControl control, bool kept, int asked = 0);

    // What was not kept and not yet taken, in the order found.
    std::vector<LineControl> take();

private:
    static constexpr std::size_t kControls = static_cast<std::size_t>(LineControl::ModemLines) + 1;

    std::array<std::optional<int>, kControls> m_toldFor{};
    std::vector<LineControl> m_untaken;
};

}  // namespace platform
