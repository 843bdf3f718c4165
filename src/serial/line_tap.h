#pragma once

#include <cstdint>
#include <string_view>

#include "log_format.h"

namespace serial {

// Hears every chunk of bytes where it goes over the line: what one read from the port got,
// what the driver took of a write, untouched, before any packet rule or log text sees it.
class LineTap {
public:
    virtual ~LineTap() = default;
    virtual void lineBytes(Direction direction, std::string_view bytes, std::int64_t steadyMs) = 0;
};

}  // namespace serial
