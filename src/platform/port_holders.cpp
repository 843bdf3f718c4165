/*
 * Finds which processes hold a device by walking a /proc-style tree. scanProcesses reads each
 * numeric entry's descriptor links, marks holders of the device number, and records the
 * pseudo-terminal index of every ptmx master from fdinfo, then names the process from comm.
 * otherHolders drops our own process and the emulator whose master matches the slave's index,
 * while ptyMasterHolders returns that emulator instead. holderText formats a holder for display.
 */
#include "port_holders.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

namespace {

// Linux numbers the slaves of its pseudo-terminals in eight majors of 256 minors each, and
// the multiplexer that hands out their masters is 5:2 (/dev/ptmx, /dev/pts/ptmx).
constexpr unsigned kFirstPtySlaveMajor = 136;
constexpr unsigned kPtySlaveMajors = 8;
constexpr unsigned kPtmxMajor = 5;
constexpr unsigned kPtmxMinor = 2;

// Trailing text is accepted, so "12abc" gives 12; scanProcesses rejects such names by printing the
// number back and comparing it with the original.
std::optional<int> parseNumber(std::string_view text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || at == text.data()) return std::nullopt;
    return value;
}

std::string readSmallFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text;
    // Reads up to the first NUL byte or the end of the file; a file that cannot be opened leaves
    // the string empty.
    std::getline(in, text, '\0');
    return text;
}

}  // namespace

std::optional<int> ptySlaveIndex(unsigned major, unsigned minor) {
    if (major < kFirstPtySlaveMajor || major >= kFirstPtySlaveMajor + kPtySlaveMajors) return std::nullopt;
    // Major 137, minor 5 gives (137 - 136) * 256 + 5 = 261.
    return static_cast<int>((major - kFirstPtySlaveMajor) * 256 + minor);
}

std::optional<int> ptyIndexFromFdinfo(std::string_view fdinfo) {
    constexpr std::string_view kKey = "tty-index:";
    for (std::size_t at = 0; at < fdinfo.size();) {
        std::size_t end = fdinfo.find('\n', at);
        if (end == std::string_view::npos) end = fdinfo.size();
        std::string_view line = fdinfo.substr(at, end - at);
        // Moving past the newline before the key test lets continue go straight to the next line;
        // after the last line, at passes the size and the loop ends.
        at = end + 1;
        if (line.substr(0, kKey.size()) != kKey) continue;
        line.remove_prefix(kKey.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        // Only the first tty-index line counts: a value that does not parse gives nothing, and
        // later lines are not searched.
        return parseNumber(line);
    }
    return std::nullopt;
}

std::vector<PortHolder> otherHolders(const std::vector<ProcessHandles>& processes, int selfPid,
                                     std::optional<int> slaveIndex) {
    std::vector<PortHolder> holders;
    for (const ProcessHandles& p : processes) {
        if (!p.holdsDevice || p.pid == selfPid) continue;
        // Without a slave index no process is taken for the emulator, so every other holder of the
        // device is returned.
        const bool emulator = slaveIndex && std::find(p.ptyMasters.begin(), p.ptyMasters.end(),
                                                      *slaveIndex) != p.ptyMasters.end();
        if (!emulator) holders.push_back({p.pid, p.program});
    }
    return holders;
}

std::string holderText(const PortHolder& holder) {
    const std::string pid = "PID " + std::to_string(holder.pid);
    return holder.program.empty() ? pid : holder.program + " (" + pid + ")";
}

std::vector<PortHolder> ptyMasterHolders(const std::vector<ProcessHandles>& processes, int index) {
    std::vector<PortHolder> holders;
    for (const ProcessHandles& p : processes) {
        if (std::find(p.ptyMasters.begin(), p.ptyMasters.end(), index) != p.ptyMasters.end())
            holders.push_back({p.pid, p.program});
    }
    // The system lists processes in no set order.
    std::sort(holders.begin(), holders.end(),
              [](const PortHolder& a, const PortHolder& b) { return a.pid < b.pid; });
    return holders;
}

std::vector<ProcessHandles> scanProcesses(const std::string& procRoot, dev_t device) {
    std::vector<ProcessHandles> found;
    std::error_code ec;
    for (fs::directory_iterator it(procRoot, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::optional<int> pid = parseNumber(name);
        // Comparing the printed number with the name rejects entries such as "012" or "12x" that
        // are not plain process directories.
        if (!pid || std::to_string(*pid) != name) continue;
        ProcessHandles process{*pid, {}, false, {}};
        // Another user's descriptors are closed to us unless we are root; those processes
        // are simply not seen.
        std::error_code fdError;
        for (fs::directory_iterator fd(it->path() / "fd", fdError), fdEnd; !fdError && fd != fdEnd;
             fd.increment(fdError)) {
            std::error_code linkError;
            const std::string target = fs::read_symlink(fd->path(), linkError).string();
            // Only device nodes can be the port: looking at anything else could wait on a
            // network or FUSE file system.
            if (linkError || target.compare(0, 5, "/dev/") != 0) continue;
            struct stat st {};
            // stat follows the descriptor's link to the node it points at, so the mode and device
            // number are those of the open file.
            if (::stat(fd->path().c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) continue;
            // Device numbers are compared, not paths, so the device also counts when it was opened
            // under another name.
            if (st.st_rdev == device) {
                process.holdsDevice = true;
            } else if (::major(st.st_rdev) == kPtmxMajor && ::minor(st.st_rdev) == kPtmxMinor) {
                // The fdinfo entry carries the same name as the descriptor in fd.
                const std::string info = readSmallFile(it->path() / "fdinfo" / fd->path().filename());
                if (const std::optional<int> index = ptyIndexFromFdinfo(info))
                    process.ptyMasters.push_back(*index);
            }
        }
        // Processes that hold neither the device nor a master are dropped before their name is
        // read.
        if (!process.holdsDevice && process.ptyMasters.empty()) continue;
        process.program = programName(procRoot, *pid);
        found.push_back(std::move(process));
    }
    return found;
}

std::string programName(const std::string& procRoot, int pid) {
    std::string name = readSmallFile(fs::path(procRoot) / std::to_string(pid) / "comm");
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    return name;
}

}  // namespace platform
