#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "log_format.h"

namespace serial {

// A capture of the line is a libpcap file ("savefile"), so that tcpdump, Wireshark and
// every library that reads pcap can open it; no link type of its registry is a plain
// serial line, so it is LINKTYPE_USER0, the one left for private use. Each record is one
// chunk of bytes as it went over the line at once (what one read got, what the driver took
// of one write), time-stamped in microseconds since 1970, its first byte the direction as
// the link types "with direction" have it (kCaptureReceived, kCaptureSent) and the rest
// the bytes untouched. A chunk larger than kCaptureRecordMax goes as several records of
// the same time, which give the same bytes back in their order.
constexpr std::uint32_t kCaptureMagic = 0xa1b2c3d4;       // microsecond stamps
constexpr std::uint32_t kCaptureMagicNanos = 0xa1b23c4d;  // nanosecond stamps, read only
constexpr std::uint32_t kCaptureLinkType = 147;           // LINKTYPE_USER0
constexpr std::size_t kCaptureFileHeaderSize = 24;
constexpr std::size_t kCaptureRecordHeaderSize = 16;
constexpr std::size_t kCaptureRecordMax = 65535;  // data bytes of one record
constexpr std::uint32_t kCaptureSnapLength = kCaptureRecordMax + 1;
constexpr std::uint8_t kCaptureReceived = 0x00;
constexpr std::uint8_t kCaptureSent = 0x01;

struct CaptureChunk {
    Direction direction = Direction::Received;
    std::int64_t timeUs = 0;  // since 1970
    std::string bytes;
    friend bool operator==(const CaptureChunk&, const CaptureChunk&) = default;
};

std::string captureFileHeader();
// Appends the records of one chunk; an empty chunk went nowhere and makes none.
void appendCaptureRecords(std::string& out, Direction direction, std::int64_t timeUs, std::string_view bytes);

// Reads a capture piece by piece, however the pieces cut it; a file of ours or one a pcap
// tool rewrote (either byte order, nanosecond stamps). A record that claims more than the
// snap length of its file, or than any capture of ours holds, stops the reading instead of
// being waited for.
class CaptureDecoder {
public:
    // False when the bytes are no capture of the line; error() says why, in the user's words.
    bool feed(std::string_view piece, const std::function<void(const CaptureChunk&)>& chunk);
    // After the last piece: false when the file ended within a header or a record.
    bool finish();
    const std::string& error() const { return m_error; }

private:
    bool readPending(const std::function<void(const CaptureChunk&)>& chunk);
    bool knownMagic();
    bool header();
    bool record(const std::function<void(const CaptureChunk&)>& chunk);
    std::uint32_t word(std::size_t at) const;

    std::string m_pending;
    std::size_t m_base = 0;  // where the unread part of m_pending starts
    std::string m_error;
    bool m_headerRead = false;
    bool m_swapped = false;
    bool m_nanos = false;
    std::uint32_t m_snapLength = 0;
    CaptureChunk m_chunk;
};

}  // namespace serial
