#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace runner {

// Which file a name led to, so that a file met again under another name is known.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Reads a file that another file of the run includes, piece by piece, for as long as
// `consume` wants more. Such a name is written in a file that may come from anyone, so it
// is followed only through links of the user the program runs as and root's, the file is
// opened without waiting and only a regular file is read; what consume() takes bounds how
// much. Returns the reason it could not be read (UTF-8), or nothing, with `identity` set.
std::optional<std::string> readIncludedFile(const std::string& path,
                                            const std::function<bool(std::string_view piece)>& consume,
                                            FileIdentity& identity);

// The identity of a file named on the command line, when it has one.
std::optional<FileIdentity> identityOf(const std::string& path);

// Where a name written in the file at `including` leads: beside that file, unless it
// starts at the root.
std::string includedPath(const std::string& including, const std::string& name);

}  // namespace runner
