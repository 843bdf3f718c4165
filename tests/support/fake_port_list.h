#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/serial_port.h"

namespace testing_support {

// A port list that offers exactly the names a test gives it, described as the test says;
// names open as they are.
class FakePortList final : public platform::PortList {
public:
    std::vector<std::string> scan() override { return names; }
    std::string describe(const std::string& name) const override {
        const auto found = descriptions.find(name);
        return found == descriptions.end() ? std::string() : found->second;
    }
    std::vector<std::string> names;
    std::map<std::string, std::string> descriptions;
};

}  // namespace testing_support
