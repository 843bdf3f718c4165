#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A serial port that a server publishes on the network with the Telnet Com Port Control
// Option, named rfc2217://HOST:PORT. HOST is an IPv4 address, an IPv6 address in brackets
// or a host name; PORT is 1 to 65535.
struct RemotePortName {
    std::string host{};  // as typed, without the brackets of an IPv6 address
    std::uint16_t port = 0;
    friend bool operator==(const RemotePortName&, const RemotePortName&) = default;
};

inline constexpr std::string_view kRemotePortScheme = "rfc2217://";

// The parts of a remote port's name; nothing for any other text, a local device's name
// included, so that this also tells which kind of port a name means.
std::optional<RemotePortName> parseRemotePortName(std::string_view name);

}  // namespace platform
