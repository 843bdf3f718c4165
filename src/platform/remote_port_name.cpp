#include "remote_port_name.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isAsciiAlnum(char c) {
    return isAsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::optional<std::uint16_t> tcpPort(std::string_view text) {
    // Five digits at most and no leading zero: "080" or "+80" would be accepted by a
    // number parser, but they are not how a port is written, and a name must stay one name.
    if (text.empty() || text.size() > 5 || text.front() == '0') return std::nullopt;
    if (!std::all_of(text.begin(), text.end(), isAsciiDigit)) return std::nullopt;
    unsigned value = 0;
    for (char c : text) value = value * 10 + static_cast<unsigned>(c - '0');
    if (value < 1 || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

bool isIpv4(std::string_view text) {
    in_addr address{};
    return ::inet_pton(AF_INET, std::string(text).c_str(), &address) == 1;
}

// A link-local address needs its interface: fe80::1%eth0.
bool isIpv6(std::string_view text) {
    std::string_view address = text;
    if (const auto percent = text.find('%'); percent != std::string_view::npos) {
        const std::string_view zone = text.substr(percent + 1);
        const auto zoneChar = [](char c) { return isAsciiAlnum(c) || c == '.' || c == '_' || c == '-'; };
        if (zone.empty() || zone.size() > 15 || !std::all_of(zone.begin(), zone.end(), zoneChar))
            return false;
        address = text.substr(0, percent);
    }
    in6_addr parsed{};
    return ::inet_pton(AF_INET6, std::string(address).c_str(), &parsed) == 1;
}

// A DNS name of letters, digits and hyphens. A name whose last label is all digits would
// be read by the resolver as a shortened IPv4 address ("10.1" is 10.0.0.1), so such text
// counts as a host name only when it is a full dotted quad.
bool isHostName(std::string_view text) {
    if (text.empty() || text.size() > 253) return false;
    std::size_t start = 0;
    std::string_view lastLabel;
    while (start <= text.size()) {
        const std::size_t dot = std::min(text.find('.', start), text.size());
        const std::string_view label = text.substr(start, dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        if (!std::all_of(label.begin(), label.end(), [](char c) { return isAsciiAlnum(c) || c == '-'; }))
            return false;
        lastLabel = label;
        start = dot + 1;
    }
    return !std::all_of(lastLabel.begin(), lastLabel.end(), isAsciiDigit);
}

bool startsWithScheme(std::string_view name) {
    if (name.size() < kRemotePortScheme.size()) return false;
    for (std::size_t i = 0; i < kRemotePortScheme.size(); ++i) {
        const auto lower = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
        if (lower != kRemotePortScheme[i]) return false;
    }
    return true;
}

}  // namespace

std::optional<RemotePortName> parseRemotePortName(std::string_view name) {
    // A URI's scheme is case-insensitive; nothing else about the name is.
    if (!startsWithScheme(name)) return std::nullopt;
    const std::string_view rest = name.substr(kRemotePortScheme.size());
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::optional<std::uint16_t> port = tcpPort(rest.substr(colon + 1));
    if (!port) return std::nullopt;
    std::string_view host = rest.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
        if (!isIpv6(host)) return std::nullopt;
    } else if (!isIpv4(host) && !isHostName(host)) {
        return std::nullopt;
    }
    return RemotePortName{std::string(host), *port};
}

}  // namespace platform
