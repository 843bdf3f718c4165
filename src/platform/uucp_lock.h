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

// The lock folders to honour: the system's, or the one folder that SARVIK_LOCK_DIR names
// in their place (a test, or a machine whose other serial programs lock elsewhere).
std::vector<std::string> lockFolders();

// Whether a process of this PID exists, whoever it belongs to.
bool processAlive(int pid);

// What stands under a lock file's name. /run/lock is open to every user, so what is found
// there is read as untrusted: no link followed, never waiting, a regular file only and no
// more than a lock can hold.
struct LockFileState {
    enum class Kind {
        Absent,
        Ours,     // names this process, and is this user's
        Held,     // a live program holds the device
        Stale,    // names no live program, or was written by someone who does not own it
        Foreign,  // no lock file at all (a link, a pipe, a folder, a file too large)
    };
    Kind kind = Kind::Absent;
    int pid = 0;         // for Held
    std::string what{};  // for Foreign: what stands there instead, in the user's words (UTF-8)
};

// A lock is honoured only when its file belongs to root or to the owner of the process it
// names: anyone may write a file that names a live process of someone else (PID 1), and
// such a file would otherwise lock the port against everyone. procRoot tells who owns a
// process.
LockFileState inspectLockFile(const std::string& file, const std::string& procRoot = "/proc");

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
    // A directory we may not write to locks nothing, and refuses nothing either; nor does
    // a foreign file under a lock's name, which is left where it is (see foreignLocks()).
    std::optional<Refusal> acquire(const std::vector<std::string>& names);

    // The files under the names of the last acquire that are no lock files: neither
    // trusted nor removed, and so in the way of our own lock.
    const std::vector<ForeignLock>& foreignLocks() const { return m_foreign; }

    // Removes the lock files this object wrote, if they are still ours.
    void release();

private:
    // Whether the file refuses the port; a foreign one is noted on the way.
    std::optional<Refusal> refusalBy(const std::string& file, const LockFileState& state);

    std::vector<std::string> m_dirs;
    std::string m_procRoot;
    std::vector<std::string> m_taken;
    std::vector<ForeignLock> m_foreign;
};

}  // namespace platform
