#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/serial_port.h"

namespace serial {

// How long handing count bytes to the port may take before the terminal gives up on a
// device that does not take them: the time the line needs for them at its settings (a
// start bit, the data bits and the stop bits a byte), a tenth more, and two seconds for a
// receiver that is slow but alive.
std::int64_t writeAllowanceMs(std::size_t count, const platform::LineSettings& line);

// The bits the line spends on one byte at its settings: a start bit, the data bits and the
// stop bits.
std::int64_t lineBitsPerByte(const platform::LineSettings& line);

}  // namespace serial
