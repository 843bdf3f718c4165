#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <string>

#include "app/cfg_terminal_record.h"
#include "ui/window/dialogs.h"

namespace serial {
class LineControls;
class PortDriver;
class ReceiveAssembly;
}  // namespace serial

namespace app {

class Appearance;

// The settings carried from one run to the next in the file "CfgTerminal": applied to the
// controls at start-up, taken from them at shutdown. Between the two the controls are the
// settings; the record only carries them across the restart.
class Settings {
public:
    struct Controls {
        QComboBox& comPort;
        QComboBox& baudRate;
        QComboBox& comBits;
        QComboBox& comStopBits;
        QCheckBox& autoConnect;
        QLineEdit& filter;
        QLineEdit& commandLine;
        QCheckBox& visTime;
        QRadioButton& manual;
        QRadioButton& onSelection;
        QRadioButton& afterAnswer;
        QRadioButton& periodic;
        QRadioButton& ascii;
        QRadioButton& hex;
        QRadioButton& nameView;
        QRadioButton& commandView;
        QLineEdit& period;
        QCheckBox& sendOnConnect;
        QLineEdit& tail;
    };
    Settings(const Controls& controls, serial::PortDriver& port, serial::LineControls& line,
             serial::ReceiveAssembly& receive, Appearance& appearance, ui::Dialogs& dialogs, QWidget& owner);

    static constexpr const char* kFileName = "CfgTerminal";

    // Start-up, after the port scan and the macro panel: reads the file and applies it, or
    // creates it with what the controls hold at start when it is missing. A file that
    // cannot be used is reported and nothing of it is applied. The log's font size is
    // shown in every case.
    void LoadSettings();
    // Shutdown: takes every setting from the controls and writes the file whole. On
    // failure the error is shown and the old file stays as it was.
    void SaveSettings();

    const CfgTerminalRecord& record() const { return m_record; }

private:
    void apply();
    void takeFromControls();
    void showError(const QString& error);

    Controls m_controls;
    serial::PortDriver& m_port;
    serial::LineControls& m_line;
    serial::ReceiveAssembly& m_receive;
    Appearance& m_appearance;
    ui::Dialogs& m_dialogs;
    QWidget& m_owner;
    CfgTerminalRecord m_record;
};

}  // namespace app
