#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/serial_port.h"

namespace testing_support {

// A port list that offers exactly the names a test gives it, described and identified as
// the test says; names open as they are, and a name is there while it is offered.
class FakePortList final : public platform::PortList {
public:
    std::vector<std::string> scan() override { return names; }
    std::string describe(const std::string& name) const override {
        const auto found = descriptions.find(name);
        return found == descriptions.end() ? std::string() : found->second;
    }
    std::string identity(const std::string& name) const override {
        const auto found = identities.find(name);
        return found == identities.end() ? std::string() : found->second;
    }
    std::vector<platform::IdentityLink> identityLinks() const override {
        ++linkListings;
        std::vector<platform::IdentityLink> links;
        for (const auto& [name, identity] : identities) links.push_back({identity, name});
        return links;
    }
    bool present(const std::string& name) const override {
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    std::vector<std::string> names;
    std::map<std::string, std::string> descriptions;
    std::map<std::string, std::string> identities;  // name: the identity its link gives it
    mutable int linkListings = 0;
};

}  // namespace testing_support
