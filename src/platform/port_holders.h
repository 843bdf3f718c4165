#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial_port.h"

namespace platform {

// What one process has open, as far as it matters for one device.
struct ProcessHandles {
    int pid = 0;
    std::string program{};
    bool holdsDevice = false;
    std::vector<int> ptyMasters{};  // the index of every pseudo-terminal whose master side it holds
};

// The index of the pseudo-terminal whose slave the device number names; nothing for any
// other device.
std::optional<int> ptySlaveIndex(unsigned major, unsigned minor);

// The "tty-index" that /proc/PID/fdinfo/FD shows for a pseudo-terminal master.
std::optional<int> ptyIndexFromFdinfo(std::string_view fdinfo);

// The processes other than ours that hold the device. The one that holds the master side
// of the pseudo-terminal the device is the slave of is the device's emulator, not another
// user of it, though it may keep the slave open too (socat does).
std::vector<PortHolder> otherHolders(const std::vector<ProcessHandles>& processes, int selfPid,
                                     std::optional<int> slaveIndex);

// A holder as a person reads it: "socat (PID 4242)", or the PID alone where the system
// gives no name.
std::string holderText(const PortHolder& holder);

// The processes that hold the master side of the pseudo-terminal of this index: its port
// emulator, as seen from the slave.
std::vector<PortHolder> ptyMasterHolders(const std::vector<ProcessHandles>& processes, int index);

// Linux: every process listed under procRoot (as far as this user may look) that holds the
// device of this number, or the master side of a pseudo-terminal.
std::vector<ProcessHandles> scanProcesses(const std::string& procRoot, dev_t device);

// The command name procRoot gives for a process; empty when it does not.
std::string programName(const std::string& procRoot, int pid);

}  // namespace platform
