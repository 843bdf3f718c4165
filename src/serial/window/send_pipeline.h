#pragma once

#include <QDialog>
#include <QLineEdit>
#include <functional>
#include <string>

#include "serial/link_observer.h"
#include "serial/output_mode.h"
#include "ui/window/dialogs.h"

namespace serial {

class LinkEngine;
class LogView;
class PortDriver;

// The single way out: every command, whoever sends it, becomes bytes here and goes to the
// link engine, which logs it through its observer as it starts going out and counts it.
class SendPipeline {
public:
    SendPipeline(PortDriver& port, LinkEngine& engine, LogView& log, QLineEdit& tailLine, ui::Dialogs& dialogs,
                 QWidget& owner);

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
    void continueSending();

    // The output-mode buttons reset the tail to what suits the mode.
    void RBASCIIClick();
    void RBHEXClick();

    // A send asked for now would be dropped.
    bool SendBusy() const;
    // A command is going out to the port.
    bool sending() const;

    // The engine gave a command's write up: the user is told how much of it never went out.
    void reportNotSent(const CommandNotSent& failure);

    // Records a command about to be sent in the history.
    std::function<void(const std::string& command)> addOldCmd;
    // The tail with its checksum templates expanded for this command; the raw tail when unset.
    std::function<std::string(const std::string& command)> convAddStr;

private:
    PortDriver& m_port;
    LinkEngine& m_engine;
    LogView& m_log;
    QLineEdit& m_tailLine;
    ui::Dialogs& m_dialogs;
    QWidget& m_owner;
    QDialog* m_openPortError = nullptr;
    bool m_sendBusy = false;
};

}  // namespace serial
