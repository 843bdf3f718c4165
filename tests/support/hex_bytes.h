#pragma once

#include <QByteArray>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// Bytes written as hexadecimal pairs, blanks between them ignored: "ff fa 2c".
inline std::string hexBytes(std::string_view text) {
    return QByteArray::fromHex(QByteArray(text.data(), static_cast<qsizetype>(text.size()))).toStdString();
}

// The other way, for messages that show what went wrong.
inline QByteArray asHex(const std::string& bytes) {
    return QByteArray::fromStdString(bytes).toHex(' ');
}

inline QByteArray asHex(const std::vector<std::uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))
        .toHex(' ');
}

inline std::string allByteValues() {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    return all;
}

}  // namespace testing_support
