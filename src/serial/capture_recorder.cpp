/*
 * Writes the capture file chunk by chunk. Each chunk is stamped from a wall-clock reading taken at
 * open plus the steady time since then. The first failed write closes the file and stops every
 * later write.
 */
#include "capture_recorder.h"

#include <chrono>

#include "line_capture.h"

namespace serial {

std::optional<platform::Failure> CaptureRecorder::openAt(const std::string& path, std::int64_t wallUs,
                                                         std::int64_t steadyMs) {
    // Cleared so that a recorder reopened after a failed write records again.
    m_writeError = 0;
    m_wallUs = wallUs;
    m_steadyMs = steadyMs;
    if (std::optional<platform::Failure> failure = m_file.openAt(path)) return failure;
    write(captureFileHeader());
    return std::nullopt;
}

std::optional<std::string> CaptureRecorder::createAt(const std::string& path, std::int64_t wallUs,
                                                     std::int64_t steadyMs) {
    if (const std::optional<platform::Failure> failure = openAt(path, wallUs, steadyMs))
        return platform::failureText(*failure);
    return std::nullopt;
}

void CaptureRecorder::lineBytes(Direction direction, std::string_view bytes, std::int64_t steadyMs) {
    if (!m_file.isOpen() || m_writeError != 0) return;
    m_records.clear();
    // Example: opened with wallUs 1000000 and steadyMs 500, a chunk at steady 750 is stamped
    // 1000000 + 250 * 1000 = 1250000.
    appendCaptureRecords(m_records, direction, m_wallUs + (steadyMs - m_steadyMs) * 1000, bytes);
    write(m_records);
}

void CaptureRecorder::write(std::string_view bytes) {
    if (m_writeError != 0) return;
    m_writeError = m_file.writeWhole(bytes);
    if (m_writeError != 0) m_file.close();
}

void CaptureRecorder::close() {
    m_file.close();
}

std::int64_t captureWallClockUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace serial
