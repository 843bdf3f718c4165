#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace serial {

// Bytes received since the last packet went to the log.
struct RxBuffer {
    static constexpr std::size_t kCapacity = 2048;
    std::array<std::uint8_t, kCapacity> data{};
    std::size_t count = 0;

    std::size_t freeRoom() const { return kCapacity - count; }
    std::string_view bytes() const { return {reinterpret_cast<const char*>(data.data()), count}; }
};

}  // namespace serial
