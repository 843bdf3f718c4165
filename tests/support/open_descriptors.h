#pragma once

#include <dirent.h>

namespace testing_support {

// How many descriptors the process holds: a leak shows as a count that grows.
inline int openDescriptors() {
    int count = 0;
    DIR* folder = ::opendir("/proc/self/fd");
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(folder);
    return count - 1;  // the folder's own
}

}  // namespace testing_support
