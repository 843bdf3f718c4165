/*
 * Writes and reads pcap captures of the serial line. captureFileHeader gives the 24-byte file
 * header, and appendCaptureRecords appends one or more records per chunk, with the direction byte
 * ahead of the data. CaptureDecoder gathers the pieces it is fed in m_pending. readPending walks
 * that buffer from m_base: it checks the magic, then the header, then each complete record, and
 * hands each record to the callback. feed then erases what was used. finish must follow the last
 * piece so that a cut-off file is reported, and once m_error is set both feed and finish return
 * false.
 */
#include "line_capture.h"

#include <algorithm>

namespace serial {

namespace {

// Least significant byte first: 0x11223344 goes out as 44 33 22 11, whatever the host's byte
// order.
void putWord(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

void putHalf(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>(value >> 8));
}

// Reverses the four bytes, so 0x11223344 becomes 0x44332211; used for files written in the other
// byte order.
std::uint32_t swapped(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xff00) | ((v << 8) & 0xff0000) | (v << 24);
}

}  // namespace

std::string captureFileHeader() {
    std::string out;
    putWord(out, kCaptureMagic);
    putHalf(out, 2);  // version 2.4, the one every reader knows
    putHalf(out, 4);
    putWord(out, 0);  // stamps in UTC
    putWord(out, 0);  // their accuracy, which no writer fills in
    putWord(out, kCaptureSnapLength);
    putWord(out, kCaptureLinkType);
    return out;
}

void appendCaptureRecords(std::string& out, Direction direction, std::int64_t timeUs,
                          std::string_view bytes) {
    const std::int64_t seconds = timeUs / 1000000;
    const std::int64_t micros = timeUs % 1000000;
    // An empty chunk runs no round and writes nothing. A 70000-byte chunk makes two records, of
    // 65535 and 4465 data bytes, with the same stamp.
    for (std::size_t at = 0; at < bytes.size(); at += kCaptureRecordMax) {
        const std::size_t size = std::min(kCaptureRecordMax, bytes.size() - at);
        putWord(out, static_cast<std::uint32_t>(seconds));
        putWord(out, static_cast<std::uint32_t>(micros));
        // The lengths count the direction byte too, so a full record stores 65536, which is
        // exactly kCaptureSnapLength.
        putWord(out, static_cast<std::uint32_t>(size + 1));
        putWord(out, static_cast<std::uint32_t>(size + 1));
        out.push_back(static_cast<char>(direction == Direction::Sent ? kCaptureSent : kCaptureReceived));
        out.append(bytes.substr(at, size));
    }
}

// Reads the four bytes at offset at past m_base as little-endian, and reverses them when the magic
// said the file has the other order. The caller must make sure all four bytes are there.
std::uint32_t CaptureDecoder::word(std::size_t at) const {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(m_pending[m_base + at + i]);
    return m_swapped ? swapped(v) : v;
}

bool CaptureDecoder::feed(std::string_view piece, const std::function<void(const CaptureChunk&)>& chunk) {
    // After an error, further pieces are not even kept.
    if (!m_error.empty()) return false;
    m_pending.append(piece);
    // What is used is dropped once a piece is through, so that a large piece of small
    // records is not moved once for each of them.
    m_base = 0;
    const bool read = readPending(chunk);
    // Used bytes are dropped on failure as well. A partial header or record stays at the front for
    // the next piece.
    m_pending.erase(0, m_base);
    m_base = 0;
    return read;
}

bool CaptureDecoder::readPending(const std::function<void(const CaptureChunk&)>& chunk) {
    auto left = [this] { return m_pending.size() - m_base; };
    if (!m_headerRead) {
        // A file too short for a header is still told by its first word.
        if (left() >= 4 && !knownMagic()) return false;
        if (left() < kCaptureFileHeaderSize) return true;
        if (!header()) return false;
        m_base += kCaptureFileHeaderSize;
    }
    while (left() >= kCaptureRecordHeaderSize) {
        const std::uint32_t stored = word(8);
        // A zero length leaves no room for the direction byte, and a length beyond the snap length
        // would be waited for forever, so both stop the reading.
        if (stored == 0 || stored > m_snapLength) {
            m_error = "запись длиной " + std::to_string(stored) + " байт не из захвата линии";
            return false;
        }
        // The record is not all here yet, so m_base stays on its header until more arrives.
        if (left() < kCaptureRecordHeaderSize + stored) break;
        if (!record(chunk)) return false;
        m_base += kCaptureRecordHeaderSize + stored;
    }
    return true;
}

bool CaptureDecoder::knownMagic() {
    // Cleared first so that word reads the magic in plain little-endian. Both forms of both magics
    // are then compared.
    m_swapped = false;
    const std::uint32_t magic = word(0);
    m_swapped = magic == swapped(kCaptureMagic) || magic == swapped(kCaptureMagicNanos);
    m_nanos = magic == kCaptureMagicNanos || magic == swapped(kCaptureMagicNanos);
    if (magic == kCaptureMagic || magic == kCaptureMagicNanos || m_swapped) return true;
    m_error = "это не файл pcap";
    return false;
}

bool CaptureDecoder::header() {
    // The link type is the low 16 bits of the word at offset 20.
    if ((word(20) & 0xffff) != kCaptureLinkType) {
        m_error = "файл pcap не с захватом линии (тип " + std::to_string(word(20) & 0xffff) + ")";
        return false;
    }
    // Clamped, so a file that declares 262144 still has its records above 65536 rejected.
    m_snapLength = std::min<std::uint32_t>(word(16), kCaptureSnapLength);
    m_headerRead = true;
    return true;
}

bool CaptureDecoder::record(const std::function<void(const CaptureChunk&)>& chunk) {
    const std::uint32_t stored = word(8);
    // readPending has already checked that stored is at least 1, so this direction byte exists.
    const auto direction = static_cast<std::uint8_t>(m_pending[m_base + kCaptureRecordHeaderSize]);
    if (direction != kCaptureReceived && direction != kCaptureSent) {
        m_error = "запись без направления";
        return false;
    }
    const std::int64_t fraction = word(4);
    m_chunk.direction = direction == kCaptureSent ? Direction::Sent : Direction::Received;
    // A nanosecond fraction is cut down to microseconds, so 1500 ns gives 1 µs.
    m_chunk.timeUs = std::int64_t{word(0)} * 1000000 + (m_nanos ? fraction / 1000 : fraction);
    // m_chunk is reused from record to record, so the callback's reference holds only during the
    // call.
    m_chunk.bytes.assign(m_pending, m_base + kCaptureRecordHeaderSize + 1, stored - 1);
    chunk(m_chunk);
    return true;
}

bool CaptureDecoder::finish() {
    if (!m_error.empty()) return false;
    // Nothing was fed at all.
    if (!m_headerRead && m_pending.empty()) {
        m_error = "файл пуст";
        return false;
    }
    // Either the header never completed, or bytes of an unfinished record are left over.
    if (!m_headerRead || !m_pending.empty()) {
        m_error = "файл обрывается посреди записи";
        return false;
    }
    return true;
}

}  // namespace serial
