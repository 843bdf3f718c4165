#include "line_time.h"

namespace serial {

std::int64_t writeAllowanceMs(std::size_t count, const platform::LineSettings& line) {
    constexpr std::int64_t kSlackMs = 2000;
    if (line.baudRate == 0) return kSlackMs;
    const std::int64_t lineMs = std::int64_t(count) * lineBitsPerByte(line) * 1000 / line.baudRate;
    return lineMs + lineMs / 10 + kSlackMs;
}

std::int64_t lineBitsPerByte(const platform::LineSettings& line) {
    // "One and a half" stop bits take two at every size but five, so count two.
    return 1 + line.byteSize + (line.stopBits == 0 ? 1 : 2);
}

}  // namespace serial
