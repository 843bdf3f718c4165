/*
 * Replaces checksum placeholders in a command's tail with two hex digits computed over the
 * command's bytes. The bytes are derived once, the first time any placeholder is found. A
 * template's position in kChecksumTemplates chooses both the first byte counted and the kind of
 * sum.
 */
#include "checksum.h"

#include "checksum_templates.h"
#include "serial/send_frame.h"

namespace commands {

std::vector<std::uint8_t> checksumBytes(std::string_view command, serial::OutputMode mode) {
    std::vector<std::uint8_t> bytes;
    if (mode == serial::OutputMode::Ascii) {
        bytes.assign(command.begin(), command.end());
        return bytes;
    }
    // In hex mode, two digits are read every three characters and the character after each pair is
    // skipped, so "01 A2" gives 0x01, 0xA2. A lone trailing digit is dropped.
    for (size_t i = 0; i + 1 < command.size(); i += 3)
        bytes.push_back(static_cast<std::uint8_t>(serial::HexToInt(command[i]) * 16 + serial::HexToInt(command[i + 1])));
    return bytes;
}

std::uint8_t CalcCsum(int index, const std::vector<std::uint8_t>& bytes) {
    // index % 3 gives the first byte counted and index / 3 the kind: 0 is the sum, 1 is the xor,
    // and anything higher is 0xFF minus the sum. Index 4, for example, is the xor starting at byte
    // 1.
    const size_t first = static_cast<size_t>(index % 3);
    std::uint8_t sum = 0;
    std::uint8_t xorValue = 0;
    for (size_t i = first; i < bytes.size(); ++i) {
        sum = static_cast<std::uint8_t>(sum + bytes[i]);
        xorValue ^= bytes[i];
    }
    switch (index / 3) {
        case 0:
            return sum;
        case 1:
            return xorValue;
        default:
            return static_cast<std::uint8_t>(0xFF - sum);
    }
}

std::string ConvAddStr(std::string_view tail, std::string_view command, serial::OutputMode mode) {
    std::string out(tail);
    std::vector<std::uint8_t> bytes;
    bool haveBytes = false;
    for (size_t t = 0; t < kChecksumTemplates.size(); ++t) {
        const std::string_view name = kChecksumTemplates[t];
        // Every occurrence is replaced, and each search starts again from the front of the string.
        for (size_t at = out.find(name); at != std::string::npos; at = out.find(name)) {
            if (!haveBytes) {
                bytes = checksumBytes(command, mode);
                haveBytes = true;
            }
            static constexpr char kDigits[] = "0123456789ABCDEF";
            const std::uint8_t v = CalcCsum(static_cast<int>(t), bytes);
            out.replace(at, name.size(), std::string{kDigits[v >> 4], kDigits[v & 0x0F]});
        }
    }
    return out;
}

}  // namespace commands
