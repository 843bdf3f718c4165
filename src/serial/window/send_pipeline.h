#pragma once

#include <QDialog>
#include <QLineEdit>
#include <functional>
#include <string>

#include "serial/command_sender.h"
#include "serial/output_mode.h"
#include "ui/clock.h"
#include "ui/window/dialogs.h"

namespace serial {

class LogView;
class PortDriver;
class ReceiveAssembly;
class Statistics;

// The single way out: every command, whoever sends it, becomes bytes here, is logged,
// counted and written to the port.
class SendPipeline {
public:
    SendPipeline(PortDriver& port, ReceiveAssembly& receive, LogView& log, Statistics& statistics,
                 QLineEdit& tailLine, ui::Dialogs& dialogs, ui::Clock& clock, QWidget& owner);

    // The window that reminds the user to open a port; it exists only once the main
    // window does.
    void setOpenPortError(QDialog& dialog) { m_openPortError = &dialog; }

    // Sends one command (Windows-1251 text) with the tail. With no port open it shows the
    // port-error window instead. A command asked for while another is still going out
    // waits behind it, and is logged and counted when it goes out in its turn; one asked
    // for while one already waits, or while the port-error window is open, is dropped.
    void SendPortData(const std::string& data);

    // Hands the port more of a command that did not go out at once, and then the command
    // waiting behind it; run on every poll.
    void continueSending() { m_sender.continueSending(); }

    // The output-mode buttons reset the tail to what suits the mode.
    void RBASCIIClick();
    void RBHEXClick();

    // A send asked for now would be dropped.
    bool SendBusy() const { return m_sendBusy || m_sender.full(); }
    // A command is going out to the port.
    bool sending() const { return m_sender.sending(); }

    // Records a command about to be sent in the history.
    std::function<void(const std::string& command)> addOldCmd;
    // The tail with its checksum templates expanded for this command; the raw tail when unset.
    std::function<std::string(const std::string& command)> convAddStr;

private:
    void reportNotSent(std::size_t notSent, std::size_t total);

    PortDriver& m_port;
    LogView& m_log;
    CommandSender m_sender;
    QLineEdit& m_tailLine;
    ui::Dialogs& m_dialogs;
    QWidget& m_owner;
    QDialog* m_openPortError = nullptr;
    bool m_sendBusy = false;
};

}  // namespace serial
