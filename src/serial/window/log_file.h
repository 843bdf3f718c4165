#pragma once

#include <QLabel>
#include <QPushButton>
#include <string>

#include "serial/log_recorder.h"
#include "ui/clock.h"
#include "ui/window/dialogs.h"

namespace serial {

// Copies the log to a dated text file: the first press creates the file and records, the
// next pauses, the next resumes into the same file, and so on. One file per run.
class LogFile {
public:
    LogFile(QPushButton& button, QLabel& status, ui::Clock& clock, ui::Dialogs& dialogs, QWidget& owner);
    ~LogFile();

    void StartLogClick();

    // Appends one log line and its CR LF. The line reaches the operating system at once, so
    // a crash of the terminal loses nothing that the window showed.
    void writeLine(const std::string& line);
    // Appends lines that were logged while recording, each with its CR LF already.
    void writeLines(const std::string& lines);

    // Has the operating system start putting what was written onto the disk.
    void sync();
    void close();

    bool LogFileOpen() const { return m_recorder.isOpen(); }
    bool LogRecording() const { return m_recording; }
    const std::string& LogFileName() const { return m_name; }

private:
    bool create();
    void pause();
    void showError(const QString& what, int error);

    QPushButton& m_button;
    QLabel& m_status;
    ui::Clock& m_clock;
    ui::Dialogs& m_dialogs;
    QWidget& m_owner;
    LogRecorder m_recorder;
    bool m_recording = false;
    std::string m_name;
};

}  // namespace serial
