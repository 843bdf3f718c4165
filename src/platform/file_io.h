#pragma once

#include <optional>
#include <string>

namespace platform {

struct FileRead {
    bool exists = false;
    std::string bytes;
    std::optional<std::string> error;  // the system's text, when the file exists but cannot be read
};

// Reads a whole file.
FileRead readWholeFile(const std::string& path);

bool fileExists(const std::string& path);

// Replaces a file with new contents through a temporary file beside it and a rename, so
// that a crash or a full disk leaves either the old file or the new one, never half of
// one. Returns the system's error text on failure; the old file is then untouched.
std::optional<std::string> writeWholeFile(const std::string& path, const std::string& bytes);

}  // namespace platform
