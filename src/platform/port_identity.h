#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// One of udev's stable names of a serial device and the port it leads to now:
// /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 -> ../../ttyUSB1 is
// {"by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB1"}.
struct IdentityLink {
    std::string identity;
    std::string name;
    friend bool operator==(const IdentityLink&, const IdentityLink&) = default;
};

// The name under which a lost port has come back: the one port other than lostName that a
// link of the same identity leads to. None when the port has no identity, when nothing
// else has it, and when more than one port has it, which would be a guess.
std::optional<std::string> movedPortName(const std::string& lostName, const std::string& identity,
                                         const std::vector<IdentityLink>& links);

}  // namespace platform
