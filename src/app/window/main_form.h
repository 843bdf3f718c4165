#pragma once

#include <QPushButton>
#include <QSize>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>

#include "platform/serial_port.h"
#include "serial/link_observer.h"
#include "ui/clock.h"
#include "ui/window/dialogs.h"
#include "ui/window/readiness.h"
#include "ui/window/timer.h"
#include "ui/window/updown.h"

class QLabel;
class QLineEdit;

namespace commands {
class CommandFile;
class CommandLine;
class SendModes;
class TailPicker;
struct CommandList;
}  // namespace commands
namespace help {
class HelpPanel;
class HoverHelp;
}  // namespace help
namespace macros {
class MacroEditor;
class MacroPanel;
class MacroStore;
class TFormEditHelpCmd;
}  // namespace macros
namespace plot {
class PlotWindow;
}  // namespace plot
namespace serial {
class CaptureControl;
class ConnectionControl;
class FileSendWindow;
class FindBar;
class LineControls;
class LinkEngine;
class LogFile;
class LogView;
class PortDriver;
class ReceiveAssembly;
class SendPipeline;
class Statistics;
class TOpenPortError;
}  // namespace serial

namespace app {

class Appearance;
class Settings;
class TInfo;
class Wakeups;
class WindowLayout;

// What the main window needs from the world around it.
struct Services {
    ui::Clock& clock;
    ui::Dialogs& dialogs;
    platform::SerialPort& port;
    platform::PortList& ports;
    ui::TimerDrive timers = ui::TimerDrive::Live;
};

// The dialogs, created after the main window.
struct DialogWindows {
    macros::TFormEditHelpCmd& editHelpCmd;
    TInfo& info;
    serial::TOpenPortError& openPortError;
};

// The main window. It composes the features, wires the controls' events to them, owns the
// four timers and runs the start-up and shutdown sequences in their fixed order. What its
// link engine reports goes to the feature that shows it.
class TForm1 final : public QWidget, private serial::LinkObserver {
    Q_OBJECT
public:
    explicit TForm1(const Services& services);
    ~TForm1() override;

    void attachDialogs(const DialogWindows& dialogs);

    // Timer handlers, also called tick by tick from tests.
    void RxTimerTimer();
    void CustomFunctionsTimer();
    void CheckConnectTimer();
    void TimerPeriodTimer();

    void BTPalitraClick();
    void SriftClick(ui::UpDown::Button button);
    void BtInfoClick();
    // Shows or hides the line panel under the designed window.
    void BTLineClick();
    bool linePanelShown() const;
    // Opens the plot window, made at its first opening, or brings it to the front.
    void BTPlotClick();
    // Nothing until the plot was first opened.
    plot::PlotWindow* plotWindow() const { return m_plot; }
    // Opens the window that sends a file, made at its first opening and kept for the
    // session with the file and the way chosen, or brings it to the front.
    void BTFileClick();
    // Nothing until the file sending was first opened.
    serial::FileSendWindow* fileSendWindow() const { return m_fileSend.get(); }
    void FormCanResize(int clientWidth, int clientHeight);

    ui::Timer& timer(const char* name) const;
    serial::PortDriver& port() const { return *m_port; }
    serial::SendPipeline& sendPipeline() const { return *m_send; }
    serial::ReceiveAssembly& receive() const { return *m_receive; }
    serial::LogView& logView() const { return *m_log; }
    serial::FindBar& findBar() const { return *m_findBar; }
    serial::LogFile& logFile() const { return *m_logFile; }
    serial::CaptureControl& capture() const { return *m_capture; }
    serial::ConnectionControl& connection() const { return *m_connection; }
    serial::LineControls& line() const { return *m_line; }
    serial::Statistics& statistics() const { return *m_statistics; }
    commands::CommandLine& commandLine() const { return *m_commandLine; }
    commands::SendModes& sendModes() const { return *m_sendModes; }
    commands::CommandList& commandList() const { return *m_commandList; }
    commands::CommandFile& commandFile() const { return *m_commandFile; }
    macros::MacroStore& macroStore() const { return *m_macroStore; }
    macros::MacroPanel& macroPanel() const { return *m_macroPanel; }
    macros::MacroEditor& macroEditor() const { return *m_macroEditor; }
    help::HoverHelp& hoverHelp() const { return *m_hover; }
    Settings& settings() const { return *m_settings; }
    Appearance& appearance() const { return *m_appearance; }
    const WindowLayout& windowLayout() const { return *m_layout; }
    QPushButton& macroButton(int n) const { return *m_macroButtons.at(static_cast<size_t>(n - 1)); }
    QLineEdit& macroEdit(int n) const { return *m_macroEdits.at(static_cast<size_t>(n - 1)); }
    QLabel& helpLine(int k) const { return *m_helpLines.at(static_cast<size_t>(k - 1)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createTimers();
    void createHoverHelp();
    void createLink();
    void createCommandEntry();
    void createMacroPanel();
    void wireControls();
    void FormCreate();
    // Returns false when the close is refused.
    bool FormClose();
    // The next close is refused.
    void SetCloseCancel() { m_closeCancel = true; }
    // Every command of the user, the macros' and a command file's goes out here.
    void sendCommand(const std::string& command);
    bool fileSending() const;
    // A command asked for while a file goes out is refused, and told; true then.
    bool refuseWhileFileSending();
    // The opener stands where the editor's buttons and a command file's name take the row.
    void showFileOpener();

    void packetReceived(const serial::ReceivedPacket& packet) override;
    void commandSent(const serial::SentCommand& command) override;
    void commandNotSent(const serial::CommandNotSent& failure) override;
    // The watchdog that probed the port shows the loss and decides what follows.
    void portLost(const serial::PortLoss&) override {}
    void countersChanged(const serial::CountersChange& change) override;
    void portStateChanged() override;
    void bytesCollected() override;

    Services m_services;
    std::optional<DialogWindows> m_dialogs;

    std::array<QPushButton*, 48> m_macroButtons{};
    std::array<QLineEdit*, 48> m_macroEdits{};
    std::array<QLabel*, 12> m_helpLines{};

    // Before the features, which refer to it, and gone after them.
    std::unique_ptr<serial::LinkEngine> m_engine;
    std::unique_ptr<serial::Statistics> m_statistics;
    std::unique_ptr<serial::PortDriver> m_port;
    std::unique_ptr<serial::LogFile> m_logFile;
    std::unique_ptr<serial::CaptureControl> m_capture;
    std::unique_ptr<serial::LogView> m_log;
    std::unique_ptr<serial::ReceiveAssembly> m_receive;
    std::unique_ptr<serial::SendPipeline> m_send;
    std::unique_ptr<serial::ConnectionControl> m_connection;
    std::unique_ptr<serial::LineControls> m_line;
    std::unique_ptr<commands::CommandList> m_commandList;
    std::unique_ptr<commands::CommandLine> m_commandLine;
    std::unique_ptr<commands::TailPicker> m_tailPicker;
    std::unique_ptr<commands::SendModes> m_sendModes;
    std::unique_ptr<macros::MacroStore> m_macroStore;
    std::unique_ptr<macros::MacroPanel> m_macroPanel;
    std::unique_ptr<macros::MacroEditor> m_macroEditor;
    std::unique_ptr<commands::CommandFile> m_commandFile;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<help::HelpPanel> m_help;
    std::unique_ptr<help::HoverHelp> m_hover;
    std::unique_ptr<Appearance> m_appearance;
    std::unique_ptr<WindowLayout> m_layout;
    // Gone first: a sending it cancels still reaches the port and the log.
    std::unique_ptr<serial::FileSendWindow> m_fileSend;

    ui::Timer* m_clockTick = nullptr;
    ui::Readiness* m_portReady = nullptr;
    std::unique_ptr<Wakeups> m_wakeups;
    QSize m_lastClientSize;
    QLabel* m_textTime = nullptr;
    QWidget* m_quickList = nullptr;
    QWidget* m_commandLineEdit = nullptr;
    QWidget* m_filter = nullptr;
    QWidget* m_linePanel = nullptr;
    plot::PlotWindow* m_plot = nullptr;
    serial::FindBar* m_findBar = nullptr;
    QString m_shownTime;
    bool m_closeCancel = false;
    // A close is being decided: a second request (a signal while the save question is open)
    // leaves the decision to the first.
    bool m_closing = false;
};

}  // namespace app
