#include "log_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTextCursor>

#include "serial/busy_flag.h"
#include "log_file.h"
#include "ui/cp1251.h"
#include "ui/window/widgets.h"

namespace serial {

void appendLines(QPlainTextEdit& memo, const QString& text) {
    QScrollBar* bar = memo.verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    // An empty memo has no line yet; any other holds at least one, possibly empty.
    const bool hasLines = memo.property("hasLines").toBool();
    QTextCursor cursor(memo.document());
    cursor.movePosition(QTextCursor::End);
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

LogView::LogView(const Controls& controls, LogFile& logFile, ui::Clock& clock)
    : m_controls(controls), m_logFile(logFile), m_clock(clock) {
    ui::setTag(m_controls.startStop, 0);
}

void LogView::WriteLogLine(Direction direction, const std::string& body) {
    logLine(direction, body, nullptr, m_clock.now());
}

void LogView::logLine(Direction direction, std::string_view body, const std::string_view* hexBytes,
                      const ui::LocalTime& at) {
    // The line is never made whole: its stamp and body go to the file and the window as
    // they are, unless a filter has to read it.
    m_prefix.clear();
    appendLogLinePrefix(m_prefix, direction, m_controls.visTime.isChecked(), at);
    if (const std::string& filter = filterBytes(); !filter.empty()) {
        m_shown.assign(m_prefix);
        m_shown += body;
        if (!passesFilter(m_shown, filter)) return;
    }
    const bool wasWaiting = linesWaiting();
    if (m_logFile.LogRecording()) {
        m_pendingFile += m_prefix;
        m_pendingFile += body;
        m_pendingFile += "\r\n";
    }
    if (hexBytes != nullptr) {
        m_pending.add(m_prefix, *hexBytes, m_prefix.size());
    } else {
        bool first = true;
        forEachWindowLine(body, m_shown, [&](std::string_view shown) {
            m_pending.add(first ? std::string_view(m_prefix) : std::string_view(), shown);
            first = false;
        });
    }
    if (!wasWaiting && linesArrived) linesArrived();
}

const std::string& LogView::filterBytes() {
    const QString text = m_controls.filter.text();
    if (text != m_filterText) {
        m_filterText = text;
        m_filterBytes = ui::toCp1251(text);
    }
    return m_filterBytes;
}

void LogView::flush() {
    // A write error's message box lets ticks in that would flush again.
    if (m_flushing) return;
    BusyFlag flushing(m_flushing);
    if (!m_pendingFile.empty()) {
        m_logFile.writeLines(m_pendingFile);
        m_pendingFile.clear();
    }
    if (m_pending.empty()) return;
    m_controls.mainWindow.appendLines(m_pending);
    m_pending.clear();
}

void LogView::limitSize() {
    flush();
    if (m_controls.mainWindow.lineCount() > kMaxLines) m_controls.mainWindow.clear();
}

void LogView::ReadBufRxInLog(const ReceivedPacket& packet) {
    if (packet.body) {
        logLine(Direction::Received, *packet.body, packet.mode == OutputMode::Hex ? &packet.bytes : nullptr,
                m_stamp == RxStamp::FirstByte ? packet.firstByteAt : m_clock.now());
        if (afterAnswer) afterAnswer();
    }
    // The device has stopped for now: its answer (and a command the answer sent) is shown
    // and written at once, also when this last piece shows as nothing (the LF of a CR LF
    // cut apart). Only while more keeps coming do lines wait for a batch.
    if (!packet.moreWaiting) flush();
}

bool LogView::paused() const { return ui::tag(m_controls.startStop) != 0; }

void LogView::StartStopClick() {
    auto& frozen = m_controls.secondWindow;
    clearLines(frozen);
    if (!paused()) {
        flush();
        ui::setTag(m_controls.startStop, 1);
        m_controls.startStop.setText(QStringLiteral(">"));
        m_controls.mainWindow.hide();
        frozen.show();
        if (m_controls.mainWindow.lineCount() > 0) appendLines(frozen, m_controls.mainWindow.toPlainText());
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
    // What waits for the window is cleared with it; the log file still gets its lines.
    m_pending.clear();
    m_controls.mainWindow.clear();
}

void LogView::FiltrLogClick() { ui::setBackground(m_controls.filter, ui::colors::clWindow); }

void LogView::FiltrLogExit() {
    ui::setBackground(m_controls.filter,
                      m_controls.filter.text().isEmpty() ? ui::colors::clBtnFace : ui::colors::clWindow);
}

}  // namespace serial
