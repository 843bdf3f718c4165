#pragma once

#include <filesystem>
#include <string>

namespace platform {

// What the kernel tells about the hardware behind one tty device: the driver that serves
// it and, for a USB adapter, the identity of the USB device it is part of. Empty fields are
// unknown.
struct TtyHardware {
    std::string driver;
    std::string vendorId;
    std::string productId;
    std::string manufacturer;
    std::string product;
    // The USB device's own serial number, which udev's /dev/serial/by-id name carries.
    std::string serialNumber;

    // The facts a person picks a port by, most telling first, one per line; empty when
    // nothing is known.
    std::string describe() const;
};

// Reads sysRoot/class/tty/kernelName and the device folders above it, never leaving
// sysRoot/devices.
TtyHardware readTtyHardware(const std::filesystem::path& sysRoot, const std::string& kernelName);

}  // namespace platform
