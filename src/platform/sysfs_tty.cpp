/*
 * Gathers what sysfs tells about the hardware behind a tty and turns it into lines a person can
 * read. readTtyHardware resolves the tty's device link and refuses any path that leaves
 * sysRoot/devices. It then reads the serial core's UART attributes beside the tty, walks up for
 * the first driver off the serial-base bus, and walks up again for the first folder with a USB
 * vendor id. describe() joins whichever fields are known.
 */
#include "sysfs_tty.h"

#include <linux/serial_core.h>

#include <charconv>
#include <fstream>
#include <system_error>
#include <utility>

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
    // The line is cut before control bytes are removed, so a line of 300 printable characters
    // keeps its first 256.
    if (line.size() > kLongest) line.resize(kLongest);
    std::string clean;
    for (const char c : line) {
        // Drops bytes below 0x20 and DEL; bytes of 0x80 and above stay, so UTF-8 text passes.
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) clean += c;
    }
    const std::size_t first = clean.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    // Trims spaces at both ends only: "  FT232R USB UART " gives "FT232R USB UART".
    return clean.substr(first, clean.find_last_not_of(' ') - first + 1);
}

// An address or number the kernel writes, when it is one and not zero.
std::string nonZeroNumber(const std::string& text, int base) {
    if (text.empty()) return {};
    const bool hex = base == 16;
    // Base 16 needs the 0x prefix. "0x3F8" is returned as written; "3F8", "0x" with no digits, or
    // "0x0" give empty.
    if (hex && text.rfind("0x", 0) != 0 && text.rfind("0X", 0) != 0) return {};
    const std::string digits = hex ? text.substr(2) : text;
    unsigned long long value = 0;
    const char* end = digits.data() + digits.size();
    const auto [at, error] = std::from_chars(digits.data(), end, value, base);
    if (digits.empty() || error != std::errc() || at != end || value == 0) return {};
    return text;
}

// The names the kernel's 8250 driver gives its UART types.
std::string uartTypeName(int type) {
    static constexpr std::pair<int, const char*> kNames[] = {
        {PORT_8250, "8250"},
        {PORT_16450, "16450"},
        {PORT_16550, "16550"},
        {PORT_16550A, "16550A"},
        {PORT_CIRRUS, "Cirrus"},
        {PORT_16650, "ST16650"},
        {PORT_16650V2, "ST16650V2"},
        {PORT_16750, "TI16750"},
        {PORT_STARTECH, "Startech"},
        {PORT_16C950, "16C950/954"},
        {PORT_16654, "ST16654"},
        {PORT_16850, "XR16850"},
        {PORT_RSA, "RSA"},
        {PORT_NS16550A, "NS16550A"},
        {PORT_XSCALE, "XScale"},
        {PORT_OCTEON, "OCTEON"},
        {PORT_AR7, "AR7"},
        {PORT_U6_16550A, "U6_16550A"},
        {PORT_TEGRA, "Tegra"},
        {PORT_XR17D15X, "XR17D15X"},
        {PORT_LPC3220, "LPC3220"},
        {PORT_XR17V35X, "XR17V35X"},
        {PORT_BRCM_TRUMANAGE, "TruManage"},
        {PORT_ALTR_16550_F32, "Altera 16550 FIFO32"},
        {PORT_ALTR_16550_F64, "Altera 16550 FIFO64"},
        {PORT_ALTR_16550_F128, "Altera 16550 FIFO128"},
        {PORT_RT2880, "Palmchip BK-3103"},
        {PORT_16550A_FSL64, "16550A_FSL64"},
    };
    for (const auto& [number, name] : kNames) {
        if (number == type) return name;
    }
    // A type number not in the table is shown as a fixed word followed by its value.
    return "типа " + std::to_string(type);
}

// Compares whole path elements: true only when root is a proper prefix. The root itself gives
// false, and /sys/devicesX is not inside /sys/devices.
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
    // 0 and nullopt differ. 0 means the serial core found no UART; nullopt means no type was read,
    // and then no UART line is shown at all.
    if (uartType == 0) {
        addLine("UART не обнаружен");
    } else if (uartType) {
        std::string uart = "UART " + uartTypeName(*uartType);
        // The I/O port wins over the memory address; only one place is shown.
        if (!ioPort.empty()) {
            uart += ", порт ввода-вывода " + ioPort;
        } else if (!memoryAddress.empty()) {
            uart += ", адрес в памяти " + memoryAddress;
        }
        if (!irq.empty()) uart += ", IRQ " + irq;
        addLine(uart);
    }
    std::string ids;
    // The ids are shown only as a pair. The driver follows them, or stands alone when either id is
    // missing.
    if (!vendorId.empty() && !productId.empty()) ids = "USB " + vendorId + ":" + productId;
    if (!driver.empty()) ids += (ids.empty() ? "" : ", ") + driver;
    addLine(ids);
    return text;
}

TtyHardware readTtyHardware(const fs::path& sysRoot, const std::string& kernelName) {
    TtyHardware hardware;
    // An empty name would resolve the class folder's own device entry instead of a tty's.
    if (kernelName.empty()) return hardware;
    std::error_code ec;
    // Both sides are made canonical, so the class/tty symlinks, which point into devices, compare
    // as real paths. Any failure leaves every field empty.
    const fs::path devicesRoot = fs::canonical(sysRoot / "devices", ec);
    if (ec) return hardware;
    const fs::path device = fs::canonical(sysRoot / "class" / "tty" / kernelName / "device", ec);
    if (ec || !isStrictlyInside(device, devicesRoot)) return hardware;

    // A UART of the serial core tells its type and place beside its tty.
    const fs::path tty = fs::canonical(sysRoot / "class" / "tty" / kernelName, ec);
    if (!ec && isStrictlyInside(tty, devicesRoot)) {
        const std::string type = readAttribute(tty / "type");
        int number = 0;
        const auto [at, error] = std::from_chars(type.data(), type.data() + type.size(), number);
        // The type must be a whole non-negative decimal. Otherwise uartType stays nullopt and none
        // of the place fields are read.
        if (!type.empty() && error == std::errc() && at == type.data() + type.size() && number >= 0) {
            hardware.uartType = number;
            hardware.ioPort = nonZeroNumber(readAttribute(tty / "port"), 16);
            hardware.memoryAddress = nonZeroNumber(readAttribute(tty / "iomem_base"), 16);
            hardware.irq = nonZeroNumber(readAttribute(tty / "irq"), 10);
        }
    }

    // Newer kernels hang each UART's tty below two devices of the serial core's own bus,
    // whose generic drivers ("port", "ctrl") say nothing; the hardware's driver is above them.
    for (fs::path at = device; isStrictlyInside(at, devicesRoot); at = at.parent_path()) {
        // Devices on the serial-base bus are passed over. The first other device decides: its
        // driver link names the driver, and without one the walk stops with driver empty.
        if (fs::read_symlink(at / "subsystem", ec).filename() == "serial-base" && !ec) continue;
        const fs::path driverLink = fs::read_symlink(at / "driver", ec);
        if (!ec) hardware.driver = driverLink.filename().string();
        break;
    }

    // The tty hangs below a USB interface (and, for usb-serial adapters, a port of it); the
    // strings and ids live on the USB device further up.
    for (fs::path at = device; isStrictlyInside(at, devicesRoot); at = at.parent_path()) {
        // The first folder upward with idVendor is taken as the USB device. A failing exists()
        // check counts as absent, and the walk goes on up.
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
