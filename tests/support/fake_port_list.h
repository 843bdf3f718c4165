#pragma once

#include <string>
#include <vector>

#include "platform/serial_port.h"

namespace testing_support {

// A port list that offers exactly the names a test gives it; names open as they are.
class FakePortList final : public platform::PortList {
public:
    std::vector<std::string> scan() override { return names; }
    std::vector<std::string> names;
};

}  // namespace testing_support
