#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ui/clock.h"

namespace serial {

// Bytes received since the last packet went to the log.
struct RxBuffer {
    static constexpr std::size_t kCapacity = 2048;
    std::array<std::uint8_t, kCapacity> data{};
    std::size_t count = 0;
    // When the first of them was taken in: the time of the packet they make.
    ui::LocalTime firstArrival{};

    std::size_t freeRoom() const { return kCapacity - count; }
    std::string_view bytes() const { return {reinterpret_cast<const char*>(data.data()), count}; }
};

}  // namespace serial
