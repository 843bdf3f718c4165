#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// The field encodings shared by the terminal's record files: little-endian integers and
// short strings (a length byte, then a fixed number of Windows-1251 character bytes).

inline std::int32_t readLe32(std::string_view record, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k)
        v |= std::uint32_t(static_cast<unsigned char>(record[at + k])) << (8 * k);
    return static_cast<std::int32_t>(v);
}

inline void writeLe32(std::span<char> record, std::size_t at, std::uint32_t value) {
    for (std::size_t k = 0; k < 4; ++k) record[at + k] = static_cast<char>((value >> (8 * k)) & 0xFF);
}

// A damaged length byte larger than the field reads as the whole field.
inline std::size_t shortStringLength(std::string_view record, std::size_t at, std::size_t chars) {
    return std::min<std::size_t>(static_cast<unsigned char>(record[at]), chars);
}

inline std::string readShortString(std::string_view record, std::size_t at, std::size_t chars) {
    return std::string(record.substr(at + 1, shortStringLength(record, at, chars)));
}

// A longer text keeps its first `chars` characters. The bytes after the text are left as
// they were: they carry no meaning, and a record is written back as it was read.
inline void writeShortString(std::span<char> record, std::size_t at, std::size_t chars,
                             std::string_view text) {
    const std::size_t length = std::min(text.size(), chars);
    record[at] = static_cast<char>(length);
    std::copy_n(text.data(), length, record.data() + at + 1);
}

}  // namespace platform
