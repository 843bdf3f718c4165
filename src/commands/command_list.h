#pragma once

#include <string>
#include <vector>

namespace commands {

// The commands of a loaded command file, which the automatic send paths play back in
// place of the command line while it is loaded.
struct CommandList {
    bool loaded = false;
    std::vector<std::string> entries;
};

}  // namespace commands
