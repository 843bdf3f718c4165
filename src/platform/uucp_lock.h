#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial_port.h"

namespace platform {

// The PID that a UUCP lock file names: ten columns of ASCII digits as most programs write
// it, or the four-byte binary number of older ones. Nothing for a file that names none.
std::optional<int> lockFilePid(std::string_view contents);

// What a lock file of ours holds.
std::string lockFileContents(int pid);

// The names a device is locked under, "LCK.." and a file name: the one it was opened by
// and the one of the device that leads to, when they differ.
std::vector<std::string> lockFileNames(const std::string& path, const std::string& devicePath);

// Whether a process of this PID exists, whoever it belongs to.
bool processAlive(int pid);

// The lock files that serial terminals leave in a lock directory while they hold a port
// (minicom, picocom, cu and the like). A lock whose process is gone is stale and ignored.
class UucpLock {
public:
    struct Refusal {
        std::string file;
        PortHolder holder;
    };

    // The directories to honour, in order; ours go into the first that exists. procRoot
    // names the programs that hold a lock.
    explicit UucpLock(std::vector<std::string> dirs, std::string procRoot = "/proc");
    ~UucpLock();
    UucpLock(const UucpLock&) = delete;
    UucpLock& operator=(const UucpLock&) = delete;

    // Takes the names for this process, unless another live process holds one of them.
    // A directory we may not write to locks nothing, and refuses nothing either.
    std::optional<Refusal> acquire(const std::vector<std::string>& names);

    // Removes the lock files this object wrote, if they are still ours.
    void release();

private:
    std::optional<Refusal> heldElsewhere(const std::string& file) const;

    std::vector<std::string> m_dirs;
    std::string m_procRoot;
    std::vector<std::string> m_taken;
};

}  // namespace platform
