/*
 * Picks the single port name, other than the lost one, that links of the lost port's identity lead
 * to; a second distinct name yields none.
 */
#include "port_identity.h"

namespace platform {

std::optional<std::string> movedPortName(const std::string& lostName, const std::string& identity,
                                         const std::vector<IdentityLink>& links) {
    if (identity.empty()) return std::nullopt;
    std::optional<std::string> found;
    for (const IdentityLink& link : links) {
        if (link.identity != identity || link.name == lostName || link.name == found) continue;
        if (found) return std::nullopt;
        found = link.name;
    }
    return found;
}

}  // namespace platform
