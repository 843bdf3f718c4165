#pragma once

#include <filesystem>
#include <optional>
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
    // A UART of the kernel's serial core: its type number (0 where the kernel found no UART),
    // and where it sits, its I/O port or memory address and its interrupt, as the kernel
    // writes them ("0x3F8", "0xFE215040", "4"); empty where it has none.
    std::optional<int> uartType;
    std::string ioPort;
    std::string memoryAddress;
    std::string irq;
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
