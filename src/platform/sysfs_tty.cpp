#include "sysfs_tty.h"

#include <fstream>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

namespace {

// USB strings come from the device itself; a line with control characters or stray blanks
// would garble a tooltip.
std::string readAttribute(const fs::path& file) {
    constexpr std::size_t kLongest = 256;
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    if (line.size() > kLongest) line.resize(kLongest);
    std::string clean;
    for (const char c : line) {
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) clean += c;
    }
    const std::size_t first = clean.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return clean.substr(first, clean.find_last_not_of(' ') - first + 1);
}

bool isStrictlyInside(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (p == path.end() || *p != *r) return false;
    }
    return p != path.end();
}

}  // namespace

std::string TtyHardware::describe() const {
    std::string text;
    auto addLine = [&text](const std::string& line) {
        if (line.empty()) return;
        if (!text.empty()) text += '\n';
        text += line;
    };
    addLine(product);
    addLine(manufacturer);
    std::string ids;
    if (!vendorId.empty() && !productId.empty()) ids = "USB " + vendorId + ":" + productId;
    if (!driver.empty()) ids += (ids.empty() ? "" : ", ") + driver;
    addLine(ids);
    return text;
}

TtyHardware readTtyHardware(const fs::path& sysRoot, const std::string& kernelName) {
    TtyHardware hardware;
    if (kernelName.empty()) return hardware;
    std::error_code ec;
    const fs::path devicesRoot = fs::canonical(sysRoot / "devices", ec);
    if (ec) return hardware;
    const fs::path device = fs::canonical(sysRoot / "class" / "tty" / kernelName / "device", ec);
    if (ec || !isStrictlyInside(device, devicesRoot)) return hardware;

    // Newer kernels hang each UART's tty below two devices of the serial core's own bus,
    // whose generic drivers ("port", "ctrl") say nothing; the hardware's driver is above them.
    for (fs::path at = device; isStrictlyInside(at, devicesRoot); at = at.parent_path()) {
        if (fs::read_symlink(at / "subsystem", ec).filename() == "serial-base" && !ec) continue;
        const fs::path driverLink = fs::read_symlink(at / "driver", ec);
        if (!ec) hardware.driver = driverLink.filename().string();
        break;
    }

    // The tty hangs below a USB interface (and, for usb-serial adapters, a port of it); the
    // strings and ids live on the USB device further up.
    for (fs::path at = device; isStrictlyInside(at, devicesRoot); at = at.parent_path()) {
        if (!fs::exists(at / "idVendor", ec)) continue;
        hardware.vendorId = readAttribute(at / "idVendor");
        hardware.productId = readAttribute(at / "idProduct");
        hardware.manufacturer = readAttribute(at / "manufacturer");
        hardware.product = readAttribute(at / "product");
        hardware.serialNumber = readAttribute(at / "serial");
        break;
    }
    return hardware;
}

}  // namespace platform
