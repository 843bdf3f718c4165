#pragma once

#include <QFile>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

namespace testing_support {

// A settings file made by hand from the record's offset table (788 bytes, little-endian).
class CfgTerminalImage {
public:
    static constexpr std::size_t kRecord = 788;

    explicit CfgTerminalImage(std::size_t size = kRecord, char fill = '\0') : m_bytes(size, fill) {}

    // The record a first start leaves: what the controls hold before any setting is applied.
    static CfgTerminalImage startValues() {
        CfgTerminalImage r;
        r.set8(5, 3);  // "8" data bits
        r.set32(264, 8);
        r.set32(268, 0xFF00000F);  // clBtnFace
        r.set32(272, 0xFF000008);  // clWindowText
        r.set8(277, 1);            // ASCII
        r.set8(278, 1);            // manual
        r.set32(280, 1000);
        r.putString(536, "$0D");
        r.set8(787, 1);  // names on the buttons
        return r;
    }

    void set8(std::size_t at, std::uint8_t v) { m_bytes[at] = static_cast<char>(v); }
    void set32(std::size_t at, std::uint32_t v) {
        for (std::size_t k = 0; k < 4; ++k) m_bytes[at + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
    }
    void setBytes(std::size_t at, std::string_view bytes) { m_bytes.replace(at, bytes.size(), bytes); }
    // A length byte and the text; the bytes after it stay.
    void putString(std::size_t at, std::string_view text) {
        m_bytes[at] = static_cast<char>(text.size());
        m_bytes.replace(at + 1, text.size(), text);
    }

    const std::string& bytes() const { return m_bytes; }
    std::string& bytes() { return m_bytes; }

    bool writeTo(const QString& path) const {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               f.write(m_bytes.data(), static_cast<qint64>(m_bytes.size())) ==
                   static_cast<qint64>(m_bytes.size());
    }

private:
    std::string m_bytes;
};

}  // namespace testing_support
