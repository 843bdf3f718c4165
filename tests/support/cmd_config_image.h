/*
 * Builds a macro-list file in memory as consecutive fixed-size records and writes it out whole.
 * Every setter addresses record n, counted from 1, by an offset inside that record. The
 * constructor names and marks each record first, so tests then overwrite only the fields they care
 * about; append adds bytes past the last record.
 */
#pragma once

#include <QFile>
#include <QString>
#include <string>
#include <string_view>

namespace testing_support {

// A macro-list file made by hand from the file's offset table: records of 102580 bytes,
// each named "List n" and marked 12345 unless the test says otherwise.
class CmdConfigImage {
public:
    static constexpr std::size_t kRecord = 102580;

    // With the default 100 records the image holds 10258000 bytes.
    explicit CmdConfigImage(int records = 100) : m_bytes(kRecord * static_cast<std::size_t>(records), '\0') {
        for (int n = 1; n <= records; ++n) {
            setListName(n, "List " + std::to_string(n));
            setMark(n, 12345);
        }
    }

    void setListName(int n, std::string_view text) { putString(n, 0, text); }
    void setMacroCmd(int n, int i, std::string_view text) {
        // Macro i's command sits 252 bytes after macro i-1's: for i=3 it starts at 152+2*252=656
        // within the record.
        putString(n, 152 + std::size_t(i - 1) * 252, text);
    }
    void setMacroName(int n, int i, std::string_view text) {
        putString(n, 12248 + std::size_t(i - 1) * 52, text);
    }
    void setMacroHelp(int n, int i, int j, std::string_view text) {
        putString(n, 14744 + std::size_t(i - 1) * 1824 + std::size_t(j - 1) * 152, text);
    }
    void setMark(int n, std::uint32_t mark) {
        for (std::size_t k = 0; k < 4; ++k)
            byteAt(n, 102500 + k) = static_cast<char>((mark >> (8 * k)) & 0xFF);
    }
    // Offsets are within a record, and record n begins at (n-1)*102580.
    char& byteAt(int n, std::size_t offset) { return m_bytes[std::size_t(n - 1) * kRecord + offset]; }
    // A length byte and the text, with nothing changed after it.
    void putString(int n, std::size_t offset, std::string_view text) {
        byteAt(n, offset) = static_cast<char>(text.size());
        m_bytes.replace(std::size_t(n - 1) * kRecord + offset + 1, text.size(), text);
    }
    void append(std::string_view bytes) { m_bytes += bytes; }

    const std::string& bytes() const { return m_bytes; }
    std::string record(int n) const { return m_bytes.substr(std::size_t(n - 1) * kRecord, kRecord); }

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
