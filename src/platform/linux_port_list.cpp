#include "linux_port_list.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "port_holders.h"
#include "platform/remote_port_name.h"
#include "sysfs_tty.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool allDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
}

// Runs of digits compare by value, so that ttyS2 comes before ttyS10. Names equal by value
// ("ttyS01", "ttyS1") fall back on the plain text, which keeps the order total.
bool naturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t endA = i;
            std::size_t endB = j;
            while (endA < a.size() && isDigit(a[endA])) ++endA;
            while (endB < b.size() && isDigit(b[endB])) ++endB;
            while (i + 1 < endA && a[i] == '0') ++i;
            while (j + 1 < endB && b[j] == '0') ++j;
            if (endA - i != endB - j) return endA - i < endB - j;
            const int byValue = a.compare(i, endA - i, b, j, endB - j);
            if (byValue != 0) return byValue < 0;
            i = endA;
            j = endB;
        } else {
            if (a[i] != b[j]) {
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
            }
            ++i;
            ++j;
        }
    }
    if (i == a.size() && j == b.size()) return a < b;
    return i == a.size();
}

void sortNaturally(std::vector<std::string>& names) {
    std::sort(names.begin(), names.end(), naturalLess);
}

bool pathExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// Linux creates the on-board 8250 ports ttyS0.. in a fixed number whether or not a UART
// sits behind them; the probed type is 0 where none does.
bool isOnboardUartName(const std::string& name) {
    return name.size() > 4 && name.compare(0, 4, "ttyS") == 0 && allDigits(name.substr(4));
}

bool uartPresent(const fs::path& sysEntry) {
    std::ifstream typeFile(sysEntry / "type");
    int type = 0;
    return static_cast<bool>(typeFile >> type) && type != 0;
}

// Only ttys with hardware (or a driver standing in for it) have a device link; virtual
// consoles, /dev/tty, ptmx and the like have none.
bool hasDevice(const fs::path& sysEntry) {
    std::error_code ec;
    const fs::file_status link = fs::symlink_status(sysEntry / "device", ec);
    return !ec && link.type() != fs::file_type::not_found;
}

bool isUnderProc(const fs::path& path) {
    const std::string text = path.string();
    return text == "/proc" || text.compare(0, 6, "/proc/") == 0;
}

// The pseudo-terminal slave a link leads to. The chain is walked link by link because
// /dev/stdin and its kin lead through /proc to the terminal this program itself runs in,
// which is no port.
std::optional<fs::path> ptsSlaveBehind(const fs::path& link, const fs::path& ptsDir) {
    constexpr int kMaxHops = 40;
    fs::path at = link;
    for (int hop = 0; hop < kMaxHops; ++hop) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(at, ec))) break;
        fs::path target = fs::read_symlink(at, ec);
        if (ec) return std::nullopt;
        if (target.is_relative()) target = at.parent_path() / target;
        target = target.lexically_normal();
        if (isUnderProc(target)) return std::nullopt;
        at = std::move(target);
    }
    std::error_code ec;
    fs::path real = fs::canonical(at, ec);
    if (ec || real.parent_path() != ptsDir || !allDigits(real.filename().string())) return std::nullopt;
    return real;
}

std::vector<std::string> entryNames(const fs::path& dir, bool symlinksOnly) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (symlinksOnly && !it->is_symlink(typeError)) continue;
        names.push_back(it->path().filename().string());
    }
    sortNaturally(names);
    return names;
}

// Without a trailing separator or dots, as the parent of a normalised path is.
fs::path comparableFolder(const std::string& folder) {
    return (fs::path(folder) / "node").lexically_normal().parent_path();
}

}  // namespace

LinuxPortList::LinuxPortList(std::string devRoot, std::string sysRoot, std::string ptsRoot,
                             std::string procRoot)
    : m_devRoot(std::move(devRoot)),
      m_sysRoot(std::move(sysRoot)),
      m_ptsRoot(std::move(ptsRoot)),
      m_procRoot(std::move(procRoot)) {}

std::vector<std::string> LinuxPortList::scan() {
    const fs::path devRoot(m_devRoot);
    std::vector<std::string> ports;
    std::set<std::string> names;
    std::set<fs::path> devices;

    const fs::path ttyClass = fs::path(m_sysRoot) / "class" / "tty";
    for (const std::string& name : entryNames(ttyClass, false)) {
        const fs::path sysEntry = ttyClass / name;
        const fs::path node = devRoot / name;
        if (!hasDevice(sysEntry) || !pathExists(node)) continue;
        if (isOnboardUartName(name) && !uartPresent(sysEntry)) continue;
        if (!names.insert(name).second) continue;
        ports.push_back(name);
        std::error_code ec;
        fs::path device = fs::canonical(node, ec);
        if (!ec) devices.insert(std::move(device));
    }

    std::error_code ec;
    const fs::path ptsDir = fs::canonical(m_ptsRoot, ec);
    if (!ec) {
        // In name order, so that of several links to one pseudo-terminal the same one wins
        // every time.
        for (const std::string& name : entryNames(devRoot, true)) {
            const std::optional<fs::path> slave = ptsSlaveBehind(devRoot / name, ptsDir);
            if (!slave || devices.count(*slave) != 0 || !names.insert(name).second) continue;
            devices.insert(*slave);
            ports.push_back(name);
        }
    }

    sortNaturally(ports);
    return ports;
}

std::string LinuxPortList::describe(const std::string& name) const {
    // Nothing on this machine tells what a server's port is.
    if (parseRemotePortName(name)) return {};
    std::string text;
    auto addLine = [&text](const std::string& line) {
        if (line.empty()) return;
        if (!text.empty()) text += '\n';
        text += line;
    };
    const std::string path = resolve(name);
    if (path != name && path != m_devRoot + "/" + name) addLine(path);

    std::error_code ec;
    const fs::path ptsDir = fs::canonical(m_ptsRoot, ec);
    if (!ec) {
        if (const std::optional<fs::path> slave = ptsSlaveBehind(path, ptsDir)) {
            addLine("псевдотерминал " + slave->string());
            addLine(otherEndText(*slave));
            return text;
        }
    }

    const fs::path device = fs::canonical(path, ec);
    if (ec) return text;
    addLine(readTtyHardware(m_sysRoot, device.filename().string()).describe());
    // udev's stable names carry the serial number and the interface, which tell two
    // identical adapters (or two ports of one) apart.
    const fs::path byId = fs::path(m_devRoot) / "serial" / "by-id";
    for (const std::string& link : entryNames(byId, true)) {
        if (fs::canonical(byId / link, ec) == device && !ec) addLine(link);
    }
    return text;
}

// The port emulator is whoever holds the master side of the pseudo-terminal, whose index
// is the slave's name.
std::string LinuxPortList::otherEndText(const fs::path& slave) const {
    const std::string name = slave.filename().string();
    int index = 0;
    const auto [at, error] = std::from_chars(name.data(), name.data() + name.size(), index);
    if (error != std::errc() || at != name.data() + name.size()) return {};
    struct stat st {};
    const dev_t device = ::stat(slave.c_str(), &st) == 0 && S_ISCHR(st.st_mode) ? st.st_rdev : 0;
    const std::vector<PortHolder> holders = ptyMasterHolders(scanProcesses(m_procRoot, device), index);
    if (holders.empty()) return {};
    std::string text = holders.size() == 1 ? "другой конец держит " : "другой конец держат ";
    for (std::size_t i = 0; i < holders.size(); ++i) {
        if (i > 0) text += ", ";
        text += holderText(holders[i]);
    }
    return text;
}

std::string LinuxPortList::identity(const std::string& name) const {
    const std::string node = nodeName(name);
    if (node.empty()) return {};
    std::string byId;
    std::string byPath;
    for (const IdentityLink& link : identityLinks()) {
        if (link.name != node) continue;
        std::string& first = link.identity.starts_with("by-id/") ? byId : byPath;
        if (first.empty()) first = link.identity;
    }
    // udev names an adapter without a serial number after its maker and model alone, which
    // two such adapters share while the link leads to one of them; the socket tells them
    // apart.
    if (!byId.empty()) {
        const TtyHardware hardware = readTtyHardware(m_sysRoot, node);
        if (hardware.vendorId.empty() || !hardware.serialNumber.empty()) return byId;
    }
    return byPath;
}

std::vector<IdentityLink> LinuxPortList::identityLinks() const {
    std::vector<IdentityLink> links;
    const fs::path serialDir = fs::path(m_devRoot) / "serial";
    const fs::path devRoot = comparableFolder(m_devRoot);
    for (const char* folder : {"by-id", "by-path"}) {
        const fs::path dir = serialDir / folder;
        for (const std::string& link : entryNames(dir, true)) {
            std::error_code ec;
            const fs::path target = fs::read_symlink(dir / link, ec);
            if (ec || target.empty()) continue;
            // udev's links lead to the node beside the others: "../../ttyUSB0".
            const fs::path node = (target.is_absolute() ? target : dir / target).lexically_normal();
            if (node.parent_path() != devRoot || !node.has_filename()) continue;
            links.push_back({std::string(folder) + "/" + link, node.filename().string()});
        }
    }
    return links;
}

bool LinuxPortList::present(const std::string& name) const {
    std::error_code ec;
    return fs::exists(resolve(name), ec);
}

std::string LinuxPortList::nodeName(const std::string& name) const {
    const fs::path node = fs::path(resolve(name)).lexically_normal();
    return node.parent_path() == comparableFolder(m_devRoot) ? node.filename().string() : std::string();
}

std::string LinuxPortList::resolve(const std::string& name) const {
    return devicePath(name, m_devRoot);
}

std::string LinuxPortList::devicePath(const std::string& name, const std::string& devRoot) {
    if (!name.empty() && name.front() == '/') return name;
    if (parseRemotePortName(name)) return name;
    // COM1..COM9 are what the list falls back on; they stand for a PC's on-board UARTs,
    // which Linux counts from ttyS0.
    if (name.size() == 4 && name.compare(0, 3, "COM") == 0 && name[3] >= '1' && name[3] <= '9') {
        return devRoot + "/ttyS" + static_cast<char>(name[3] - 1);
    }
    return devRoot + "/" + name;
}

}  // namespace platform
