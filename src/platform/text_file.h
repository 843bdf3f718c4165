#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Reads a file the user chose, piece by piece, for as long as `consume` wants more. Only
// a regular file is read, so that a device or a pipe picked by mistake cannot hold the
// program. Returns the system's error text when the file cannot be opened or read.
std::optional<std::string> readFileInPieces(const std::string& path,
                                            const std::function<bool(std::string_view piece)>& consume);

}  // namespace platform
