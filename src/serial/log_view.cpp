/*
 * LogView turns each sent command or received packet into a formatted, filtered log line and
 * writes it to the log file at once, while its display text waits in m_pending until flush()
 * appends the whole batch to the main window. The memo property "hasLines" records whether a memo
 * holds a first line yet; appendLines sets it and clearLines resets it, so separators go only
 * between lines. Pausing hides the main window and shows a frozen copy of it in the second window,
 * and the tag of startStop holds the paused state (0 running, 1 paused).
 */
#include "log_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTextCursor>

#include "log_file.h"
#include "port_driver.h"
#include "rx_buffer.h"
#include "ui/cp1251.h"
#include "ui/widgets.h"

namespace serial {

QString displayText(const std::string& line) { return ui::fromCp1251(windowText(line)); }

void appendLines(QPlainTextEdit& memo, const QString& text) {
    QScrollBar* bar = memo.verticalScrollBar();
    // Read before inserting, because the insert raises the maximum; only a view already at its end
    // is moved to the new end.
    const bool atEnd = bar->value() == bar->maximum();
    // An empty memo has no line yet; any other holds at least one, possibly empty.
    const bool hasLines = memo.property("hasLines").toBool();
    QTextCursor cursor(memo.document());
    cursor.movePosition(QTextCursor::End);
    // The first line goes into the empty document's existing block, so a new block is opened only
    // after an earlier line, an empty one included.
    if (hasLines) cursor.insertBlock();
    cursor.insertText(text);
    memo.setProperty("hasLines", true);
    if (atEnd) bar->setValue(bar->maximum());
}

namespace {

void clearLines(QPlainTextEdit& memo) {
    memo.clear();
    memo.setProperty("hasLines", false);
}

}  // namespace

LogView::LogView(const Controls& controls, LogFile& logFile, RxBuffer& rxBuffer, PortDriver& port, ui::Clock& clock)
    : m_controls(controls), m_logFile(logFile), m_rx(rxBuffer), m_port(port), m_clock(clock) {
    ui::setTag(m_controls.startStop, 0);
}

void LogView::WriteLogLine(Direction direction, const std::string& body) {
    const std::string line = formatLogLine(direction, body, m_controls.visTime.isChecked(), m_clock.now());
    // The filter sees the formatted line, time stamp included, both sides in CP1251.
    if (!passesFilter(line, ui::toCp1251(m_controls.filter.text()))) return;
    m_pending << displayText(line);
    // The file takes the line now; the window shows it only at the next flush().
    m_logFile.writeLine(line);
}

void LogView::flush() {
    if (m_pending.isEmpty()) return;
    appendLines(m_controls.mainWindow, m_pending.join(QChar('\n')));
    m_pending.clear();
}

void LogView::limitSize() {
    flush();
    // Flushing first lets the count include the waiting batch; past 5000 blocks the whole window
    // is emptied, not trimmed.
    if (m_controls.mainWindow.document()->blockCount() > kMaxLines) clearLines(m_controls.mainWindow);
}

void LogView::ReadBufRxInLog(bool timeoutExpired) {
    if (m_rx.count == 0) return;
    const bool hex = mode() == OutputMode::Hex;
    std::string text;
    if (hex) {
        text = hexPacketText(m_rx.bytes());
    } else {
        // ASCII waits for the timeout or more than 1500 bytes; hex logs whatever is held at each
        // call.
        if (!timeoutExpired && m_rx.count <= 1500) return;
        text = asciiPacketText(m_rx.bytes());
    }
    // The bytes are consumed even when they give no text, and then no line, status request or
    // after-answer step follows.
    m_rx.count = 0;
    if (text.empty()) return;
    WriteLogLine(Direction::Received, closePacketText(std::move(text), hex));
    m_port.status();
    if (afterAnswer) afterAnswer();
}

bool LogView::paused() const { return ui::tag(m_controls.startStop) != 0; }

void LogView::StartStopClick() {
    auto& frozen = m_controls.secondWindow;
    clearLines(frozen);
    if (!paused()) {
        // Flushed first so that lines still waiting appear in the frozen copy.
        flush();
        ui::setTag(m_controls.startStop, 1);
        m_controls.startStop.setText(QStringLiteral(">"));
        m_controls.mainWindow.hide();
        frozen.show();
        // Without this check, an empty main window would put an extra empty line above the STOP
        // marker.
        if (m_controls.mainWindow.property("hasLines").toBool())
            appendLines(frozen, m_controls.mainWindow.toPlainText());
        appendLines(frozen, QString());
        appendLines(frozen, QStringLiteral(">>>>>>>>>> STOP <<<<<<<<<<"));
        // The frozen copy went through the clipboard by design, which leaves it empty.
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->clear();
    } else {
        ui::setTag(m_controls.startStop, 0);
        m_controls.startStop.setText(QStringLiteral("||"));
        frozen.hide();
        m_controls.mainWindow.show();
    }
}

void LogView::BTLogClick() {
    // Waiting lines are dropped too, or the next flush would refill the cleared window; the log
    // file already holds them.
    m_pending.clear();
    clearLines(m_controls.mainWindow);
}

void LogView::FiltrLogClick() { ui::setBackground(m_controls.filter, ui::colors::clWindow); }

void LogView::FiltrLogExit() {
    // A filter left empty shows in button-face colour; while it is being edited, or holds text, it
    // has the window colour.
    ui::setBackground(m_controls.filter,
                      m_controls.filter.text().isEmpty() ? ui::colors::clBtnFace : ui::colors::clWindow);
}

}  // namespace serial
