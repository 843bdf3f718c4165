#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <functional>
#include <string>

#include "log_format.h"
#include "output_mode.h"
#include "ui/clock.h"

namespace serial {

class LogFile;
class PortDriver;
struct RxBuffer;

// The log window: every command sent and every packet received, one entry per line,
// optionally time-stamped and filtered; pause, continue and clear.
class LogView {
public:
    struct Controls {
        QPlainTextEdit& mainWindow;
        QPlainTextEdit& secondWindow;
        QPushButton& startStop;
        QCheckBox& visTime;
        QLineEdit& filter;
        QRadioButton& hexMode;
    };
    LogView(const Controls& controls, LogFile& logFile, RxBuffer& rxBuffer, PortDriver& port, ui::Clock& clock);

    // The one way a line reaches the window and, while recording, the log file.
    void WriteLogLine(Direction direction, const std::string& body);

    // Turns the received packet into a log line and empties the buffer; then the
    // after-answer step runs.
    void ReadBufRxInLog(bool timeoutExpired);

    void StartStopClick();
    void BTLogClick();
    void FiltrLogClick();
    void FiltrLogExit();

    // Lines reach the window in batches, at most one repaint's worth apart, so that a flood
    // of packets cannot starve the window; flush() puts what waits into it now.
    void flush();
    // The housekeeping check: a window of more than 5000 lines is emptied.
    void limitSize();

    bool paused() const;
    OutputMode mode() const { return m_controls.hexMode.isChecked() ? OutputMode::Hex : OutputMode::Ascii; }

    // The after-answer step of the send modes.
    std::function<void()> afterAnswer;

    static constexpr int kMaxLines = 5000;

private:
    Controls m_controls;
    LogFile& m_logFile;
    RxBuffer& m_rx;
    PortDriver& m_port;
    ui::Clock& m_clock;
    QStringList m_pending;
};

// Adds text as the next line(s) of a memo, after any earlier ones, an empty one included;
// a view scrolled to its end stays there.
void appendLines(QPlainTextEdit& memo, const QString& text);

// What a log line looks like in the window: its CR LF pairs break it into display lines;
// a lone CR or LF shows as nothing.
QString displayText(const std::string& line);

}  // namespace serial
