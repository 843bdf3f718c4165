#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace plot::lanes {

// Eight bytes of text asked at once, one lane a byte: a flood's numbers are read at a few
// instructions for eight bytes instead of a look-up for each. Each answer sets the high bit
// of the lanes it holds for and no other bit; none lets a lane's carry reach the next.
constexpr bool kNative = std::endian::native == std::endian::little;
constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHigh = 0x80 * kOnes;
constexpr std::uint64_t kLow = 0x7f * kOnes;

inline std::uint64_t load(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The lanes that hold c.
constexpr std::uint64_t equal(std::uint64_t w, std::uint8_t c) {
    const std::uint64_t t = w ^ (c * kOnes);
    return ~(((t & kLow) + kLow) | t) & kHigh;
}

// The lanes whose byte lies between above and below, both excluded, for bytes under 0x80.
constexpr std::uint64_t between(std::uint64_t w, std::uint8_t above, std::uint8_t below) {
    const std::uint64_t low = w & kLow;
    return ((127 + below) * kOnes - low) & ~w & (low + (127 - above) * kOnes) & kHigh;
}

// The place of the first lane set, in bytes from p.
constexpr int first(std::uint64_t lanes) {
    return std::countr_zero(lanes) / 8;
}

}  // namespace plot::lanes
