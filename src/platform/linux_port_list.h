#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/serial_port.h"

namespace platform {

// The serial devices of a Linux machine: the ones the kernel registered as tty devices with
// real hardware behind them, and the pseudo-terminals that port emulators publish under
// /dev through a symlink (as socat's link= option does).
class LinuxPortList final : public PortList {
public:
    explicit LinuxPortList(std::string devRoot = "/dev", std::string sysRoot = "/sys",
                           std::string ptsRoot = "/dev/pts", std::string procRoot = "/proc");

    // Names relative to the device root, in natural order ("ttyS2" before "ttyS10").
    std::vector<std::string> scan() override;

    // devicePath() under this list's device root.
    std::string resolve(const std::string& name) const override;

    // The device a fallback name stands for; for an emulator's link, the pseudo-terminal
    // behind it and the programs that hold its other end, where this user may see them; the
    // USB product, maker and ids, a UART's type and place, the driver, and the device's
    // /dev/serial/by-id names.
    std::string describe(const std::string& name) const override;

    // The port's /dev/serial/by-id name, or its by-path name (the socket it is plugged into)
    // when it has none or when the by-id name lacks a serial number and so may be shared.
    std::string identity(const std::string& name) const override;

    // The links of /dev/serial/by-id and by-path to nodes in the device root, read but not
    // followed.
    std::vector<IdentityLink> identityLinks() const override;

    bool present(const std::string& name) const override;

    // The device a listed name stands for.
    static std::string devicePath(const std::string& name, const std::string& devRoot = "/dev");

private:
    std::string otherEndText(const std::filesystem::path& slave) const;
    // The node in the device root that a name opens; empty when it opens something else.
    std::string nodeName(const std::string& name) const;

    std::string m_devRoot;
    std::string m_sysRoot;
    std::string m_ptsRoot;
    std::string m_procRoot;
};

}  // namespace platform
