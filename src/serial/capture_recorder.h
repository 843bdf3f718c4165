#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "line_tap.h"
#include "log_recorder.h"
#include "platform/failure.h"

namespace serial {

// The capture file of the line (see line_capture.h), written as the bytes go: each chunk
// is handed to the operating system when it has been over the line, so that a crash keeps
// all but what the system had not yet written.
class CaptureRecorder final : public LineTap {
public:
    // Creates the file at a path the user named, or empties the one there, by the rules the
    // log file is opened by: never through a link or a file that someone else may have put
    // there. A chunk's stamp is wallUs, the system's time now in microseconds since 1970,
    // plus the steady time since steadyMs: setting the clock mid-capture does not reorder
    // what was captured. Returns what went wrong, with path as the file, or nothing.
    std::optional<platform::Failure> openAt(const std::string& path, std::int64_t wallUs,
                                            std::int64_t steadyMs);
    // The same, with what went wrong in the user's words.
    std::optional<std::string> createAt(const std::string& path, std::int64_t wallUs, std::int64_t steadyMs);

    void lineBytes(Direction direction, std::string_view bytes, std::int64_t steadyMs) override;
    void close();
    bool isOpen() const { return m_file.isOpen(); }
    const std::string& name() const { return m_file.name(); }
    // The system's error number of the first write that failed, after which nothing more
    // is written; 0 while none did.
    int writeError() const { return m_writeError; }

private:
    void write(std::string_view bytes);

    LogRecorder m_file;
    std::string m_records;
    std::int64_t m_wallUs = 0;
    std::int64_t m_steadyMs = 0;
    int m_writeError = 0;
};

// The system's time as a capture's stamps count it.
std::int64_t captureWallClockUs();

}  // namespace serial
