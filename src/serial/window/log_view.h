#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "serial/link_observer.h"
#include "serial/log_format.h"
#include "serial/output_mode.h"
#include "ui/clock.h"
#include "ui/window/line_view.h"

namespace serial {

class LogFile;

// The log window: every command sent and every packet received, one entry per line,
// optionally time-stamped and filtered; pause, continue and clear.
class LogView {
public:
    struct Controls {
        ui::LineView& mainWindow;
        QPlainTextEdit& secondWindow;
        QPushButton& startStop;
        QCheckBox& visTime;
        QLineEdit& filter;
        QRadioButton& hexMode;
    };
    LogView(const Controls& controls, LogFile& logFile, ui::Clock& clock);

    // The one way a line reaches the window and, while recording, the log file.
    void WriteLogLine(Direction direction, const std::string& body);

    // Puts a packet the engine cut into the log; then the after-answer step runs. A packet
    // that shows as nothing is no answer. A packet after which the port holds nothing more
    // flushes what waits, so that an answer shows as soon as it has been cut.
    void ReadBufRxInLog(const ReceivedPacket& packet);

    void StartStopClick();
    void BTLogClick();
    void FiltrLogClick();
    void FiltrLogExit();

    // While packets keep coming, lines reach the window in batches, at most one repaint's
    // worth apart, so that a flood of packets cannot starve the window; flush() puts what
    // waits into it now. The log file
    // gets its lines in the same batches, just before the window shows them: a crash can
    // lose no line that the window has shown.
    void flush();
    bool linesWaiting() const { return !m_pending.empty() || !m_pendingFile.empty(); }
    // The housekeeping check: a window of more than 5000 lines is emptied.
    void limitSize();

    // Which time a received packet's line is stamped with.
    void setStamp(RxStamp stamp) { m_stamp = stamp; }
    RxStamp stamp() const { return m_stamp; }

    bool paused() const;
    OutputMode mode() const { return m_controls.hexMode.isChecked() ? OutputMode::Hex : OutputMode::Ascii; }

    // The after-answer step of the send modes.
    std::function<void()> afterAnswer;
    // Told when lines start waiting for the window, so that a flush comes soon.
    std::function<void()> linesArrived;

    static constexpr int kMaxLines = 5000;

private:
    // hexBytes: the packet's bytes when the body is their hexadecimal text, so that the
    // window keeps the bytes and not the three times longer text.
    void logLine(Direction direction, std::string_view body, const std::string_view* hexBytes,
                 const ui::LocalTime& at);
    // The filter as the lines are matched against it, made again only when its text changes.
    const std::string& filterBytes();

    Controls m_controls;
    LogFile& m_logFile;
    ui::Clock& m_clock;
    ui::ViewLines m_pending;
    std::string m_pendingFile;
    // A line's stamp, and a line as the window shows it, kept to save their allocations.
    std::string m_prefix;
    std::string m_shown;
    QString m_filterText;
    std::string m_filterBytes;
    bool m_flushing = false;
    RxStamp m_stamp = RxStamp::Written;
};

// Adds text as the next line(s) of a memo, after any earlier ones, an empty one included;
// a view scrolled to its end stays there.
void appendLines(QPlainTextEdit& memo, const QString& text);

}  // namespace serial
