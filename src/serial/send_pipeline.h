#pragma once

#include <QDialog>
#include <QLineEdit>
#include <functional>
#include <string>

#include "output_mode.h"
#include "ui/clock.h"
#include "ui/dialogs.h"

namespace serial {

class LogView;
class PortDriver;
class Statistics;

// The single way out: every command, whoever sends it, becomes bytes here, is logged,
// counted and written to the port.
class SendPipeline {
public:
    SendPipeline(PortDriver& port, LogView& log, Statistics& statistics, QLineEdit& tailLine,
                 ui::Dialogs& dialogs, ui::Clock& clock, QWidget& owner);

    // The window that reminds the user to open a port; it exists only once the main
    // window does.
    void setOpenPortError(QDialog& dialog) { m_openPortError = &dialog; }

    // Sends one command (Windows-1251 text) with the tail. With no port open it shows the
    // port-error window instead; a send asked for while another is running (its bytes still
    // going out to the port included) is dropped.
    void SendPortData(const std::string& data);

    // Hands the port more of a command that did not go out at once; run on every poll.
    void continueSending();

    // The output-mode buttons reset the tail to what suits the mode.
    void RBASCIIClick();
    void RBHEXClick();

    bool SendBusy() const;

    // Records a command about to be sent in the history.
    std::function<void(const std::string& command)> addOldCmd;
    // The tail with its checksum templates expanded for this command; the raw tail when unset.
    std::function<std::string(const std::string& command)> convAddStr;

private:
    void reportNotSent(std::size_t notSent, std::size_t total);

    PortDriver& m_port;
    LogView& m_log;
    Statistics& m_statistics;
    QLineEdit& m_tailLine;
    ui::Dialogs& m_dialogs;
    ui::Clock& m_clock;
    QWidget& m_owner;
    QDialog* m_openPortError = nullptr;
    bool m_sendBusy = false;
};

}  // namespace serial
