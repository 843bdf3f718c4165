/*
 * Main window of the terminal. It builds every designed control from mainFormTable, then creates
 * helper objects that each take over a group of those controls, looked up by name: link engine,
 * port driver, log, send pipeline, command entry, macros, settings and others. The window itself
 * connects clicks, shortcuts and timers to those helpers and receives the engine's notifications
 * as its LinkObserver. FormCreate has a fixed order because later helpers take references to
 * earlier ones and settings are loaded only once all handlers are wired. Polling runs through
 * RxTimerTimer and CustomFunctionsTimer, with Wakeups deciding which timers tick. Closing runs a
 * fixed shutdown sequence.
 */
#include "main_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QComboBox>
#include <QRadioButton>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QShortcut>
#include <string>

#include "appearance.h"
#include "commands/checksum.h"
#include "commands/window/command_file.h"
#include "commands/window/command_line.h"
#include "commands/command_list.h"
#include "commands/window/send_modes.h"
#include "commands/window/tail_picker.h"
#include "help/window/help_panel.h"
#include "help/window/hover_help.h"
#include "info_dialog.h"
#include "macros/window/edit_help_cmd_dialog.h"
#include "macros/window/macro_editor.h"
#include "macros/window/macro_panel.h"
#include "macros/window/macro_store.h"
#include "plot/window/plot_window.h"
#include "app/main_form_table.h"
#include "serial/window/capture_control.h"
#include "serial/window/connection_control.h"
#include "serial/window/file_send_window.h"
#include "serial/window/find_bar.h"
#include "serial/window/line_controls.h"
#include "serial/link_engine.h"
#include "serial/link_port.h"
#include "serial/window/log_file.h"
#include "serial/window/log_view.h"
#include "serial/window/open_port_error_dialog.h"
#include "serial/window/port_driver.h"
#include "serial/window/receive_assembly.h"
#include "serial/window/send_pipeline.h"
#include "serial/window/statistics.h"
#include "settings.h"
#include "ui/cp1251.h"
#include "ui/window/line_view.h"
#include "ui/window/widgets.h"
#include "wakeups.h"
#include "window_layout.h"

namespace app {
namespace {

// Builds design-table names: numbered("Button", 7) gives "Button7". It is used to find the 48
// macro buttons and edits and the 12 help labels.
std::string numbered(const char* stem, int n) { return stem + std::to_string(n); }

constexpr auto kCaption = "Sarvik v1.08";

// A network port held is named before the designed caption, where a taskbar that shortens
// titles still shows it; with none the caption stays as designed.
QString titleFor(const std::string& heldPort) {
    const QString designed = QString::fromLatin1(kCaption);
    // An empty name gives the caption alone; a held port "P" gives "P — " followed by the caption.
    return heldPort.empty() ? designed : QString::fromStdString(heldPort) + QStringLiteral(" — ") + designed;
}

}  // namespace

TForm1::TForm1(const Services& services)
    : QWidget(nullptr), m_services(services), m_lastClientSize(kDesignClientWidth, kDesignClientHeight) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(titleFor({}));
    resize(kDesignClientWidth, kDesignClientHeight);
    ui::setBackground(*this, ui::colors::clBtnFace);
    setAutoFillBackground(true);

    // Every later ui::child lookup depends on the controls created here, so this comes first.
    ui::buildControls(*this, mainFormTable());
    // Cached because CustomFunctionsTimer reads them on each housekeeping tick.
    m_textTime = &ui::child<QLabel>(*this, "TextTime");
    m_quickList = &ui::child(*this, "FastOldCmd");
    m_commandLineEdit = &ui::child(*this, "MainStrCmd");
    // The timers must exist before FormCreate, which hands them to Wakeups and SendModes by name
    // through timer().
    createTimers();
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::attachDialogs(const DialogWindows& dialogs) {
    // Until this runs, m_dialogs is empty and BtInfoClick does nothing. The edit-help dialog is
    // given the macro store, the help labels and a way to ask the editor for the command number
    // being edited.
    m_dialogs.emplace(dialogs);
    m_send->setOpenPortError(dialogs.openPortError);
    dialogs.editHelpCmd.attach({*m_macroStore, m_helpLines, [this] { return m_macroEditor->EditCmdNum(); }});
    m_macroEditor->openDialog = [this] { m_services.dialogs.runModal(m_dialogs->editHelpCmd); };
}

void TForm1::createTimers() {
    // Each timer is a child of the window, named so that timer() can find it again, and follows
    // the drive given by the services.
    const ui::TimerDrive drive = m_services.timers;
    new ui::Timer(this, QStringLiteral("RxTimer"), 1, true, drive, [this] { RxTimerTimer(); });
    new ui::Timer(this, QStringLiteral("CustomFunctions"), 10, true, drive, [this] { CustomFunctionsTimer(); });
    new ui::Timer(this, QStringLiteral("CheckConnect"), static_cast<int>(serial::LinkPort::kProbeIntervalMs), true,
                  drive, [this] { CheckConnectTimer(); });
    new ui::Timer(this, QStringLiteral("TimerPeriod"), 1, false, drive, [this] { TimerPeriodTimer(); });
    // While the housekeeping sleeps, the clock label still changes at every second.
    m_clockTick = new ui::Timer(this, QStringLiteral("ClockTick"), 1, false, drive, [this] {
        m_clockTick->setEnabled(false);
        CustomFunctionsTimer();
    });
    // When the port signals readiness, it runs the same poll as RxTimer and then tells Wakeups
    // that readiness was served.
    m_portReady = new ui::Readiness(this, QStringLiteral("PortReady"), drive, [this] {
        RxTimerTimer();
        m_wakeups->readyPolled();
    });
}

ui::Timer& TForm1::timer(const char* name) const { return ui::child<ui::Timer>(*this, name); }

void TForm1::FormCreate() {
    serial::LinkObserver& observer = *this;
    // The engine reports packets, sends, failures, counters and port changes back to this window
    // through the LinkObserver methods below.
    m_engine = std::make_unique<serial::LinkEngine>(m_services.port, m_services.ports, m_services.clock, observer);
    // Receive statistics and the send counter start from nothing.
    m_statistics = std::make_unique<serial::Statistics>(
        serial::Statistics::Labels{ui::child<QLabel>(*this, "LSend"), ui::child<QLabel>(*this, "LRead"),
                                   ui::child<QLabel>(*this, "MinTimeWait"), ui::child<QLabel>(*this, "MaxTimeWait"),
                                   ui::child<QLabel>(*this, "StaticText3")},
        *m_engine);
    // Clears the five labels given above, so they start from zero.
    m_statistics->reset();

    // The two pick-list arrows: the design's symbol-font glyph is a plain down arrow here.
    for (const char* name : {"Str1", "Str2"}) {
        // Str1 and Str2 are the down arrows of the command and tail pick lists. Each gets a font
        // one pixel above the default and the character U+2193 (downwards arrow).
        auto& arrow = ui::child<QLabel>(*this, name);
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(ui::kDefaultFontPixels + 1);
        arrow.setFont(f);
        arrow.setText(QString(QChar(0x2193)));
    }

    auto& log = ui::child<ui::LineView>(*this, "MainWindow");
    auto& frozenLog = ui::child<QPlainTextEdit>(*this, "SecondWindow");
    // The log is both one of the six tinted controls and the first of the two memos whose font
    // size follows the Srift arrows.
    m_appearance = std::make_unique<Appearance>(
        std::array<QWidget*, 6>{&ui::child(*this, "MainStrCmd"), &ui::child(*this, "FastOldCmd"),
                                &ui::child(*this, "AddStrCmd"), &ui::child(*this, "OldCmdList"),
                                &ui::child(*this, "LBTail"), &log},
        std::array<QLabel*, 2>{&ui::child<QLabel>(*this, "Str1"), &ui::child<QLabel>(*this, "Str2")}, log,
        frozenLog, ui::child<QLabel>(*this, "SriftText"));
    // Starts from the design size; LoadSettings at the end of FormCreate may replace it.
    m_appearance->setLogFontSize(kDesignLogFontSize);

    // createLink needs m_engine and m_statistics from above. createCommandEntry uses m_send,
    // m_log, m_port and m_connection from createLink, so the two calls cannot swap. Wakeups, built
    // next, needs m_port and m_receive from them. It reads m_hover only through a null check,
    // because hover help is created later.
    createLink();
    createCommandEntry();
    // Before anything can wake the housekeeping: a start-up message's box lets it tick.
    m_wakeups = std::make_unique<Wakeups>(
        Wakeups::Timers{timer("RxTimer"), timer("CustomFunctions"), timer("TimerPeriod"), *m_clockTick,
                        timer("CheckConnect"), *m_portReady},
        Wakeups::Link{*m_port, *m_receive, [this] { return ui::child<QRadioButton>(*this, "RBPeriod").isChecked(); },
                      [this] { return m_log->linesWaiting() || (m_hover && m_hover->counting()); }},
        m_services.clock);

    log.clear();

    // The entry fields start in the window's face colour; the sent-command list keeps its
    // own until the settings or the first click on Colors give it the shared one.
    for (const char* name : {"FiltrLog", "MainWindow", "MainStrCmd", "AddStrCmd", "FastOldCmd", "LBTail", "CBLists"})
        ui::setBackground(ui::child(*this, name), ui::colors::clBtnFace);

    // The layout keeps its own copy of the design table and the design client size; FormCanResize
    // applies it to each new client size.
    m_layout = std::make_unique<WindowLayout>(*this, mainFormTable(), kDesignClientWidth, kDesignClientHeight);

    for (int n = 1; n <= 48; ++n) {
        // Index n-1 holds the controls named with n, so m_macroButtons[0] is "Button1".
        m_macroButtons[n - 1] = &ui::child<QPushButton>(*this, numbered("Button", n).c_str());
        m_macroEdits[n - 1] = &ui::child<QLineEdit>(*this, numbered("Edit", n).c_str());
    }
    for (int k = 1; k <= 12; ++k) m_helpLines[k - 1] = &ui::child<QLabel>(*this, numbered("STH", k).c_str());
    m_help = std::make_unique<help::HelpPanel>(m_helpLines);

    ui::child(*this, "BTConnect").setFocus(Qt::OtherFocusReason);

    m_receive->showTimeRX();

    // Tags 1 to 12 give each help label its number.
    for (int k = 1; k <= 12; ++k) ui::setTag(*m_helpLines[k - 1], k);

    // createMacroPanel hands the command file m_commandList, m_sendModes and m_commandLine, so it
    // comes after createCommandEntry.
    createMacroPanel();
    // The housekeeping ticks while a start-up message is open, countdowns included.
    createHoverHelp();
    // The store exists from createMacroPanel and hover help is already in place when the macro
    // configuration is loaded.
    m_macroStore->LoadCmdConfig();

    for (int n = 1; n <= 48; ++n) {
        // Tags 1 to 48 give each macro button and edit its number.
        ui::setTag(*m_macroButtons[n - 1], n);
        ui::setTag(*m_macroEdits[n - 1], n);
    }
    m_macroEditor = std::make_unique<macros::MacroEditor>(
        macros::MacroEditor::Controls{
            ui::child<QPushButton>(*this, "EditAllCmd"), ui::child<QComboBox>(*this, "CBLists"),
            ui::child<QLabel>(*this, "STListName"), ui::child<QLineEdit>(*this, "ListNameEDT"),
            ui::child<QPushButton>(*this, "DelList"), ui::child<QPushButton>(*this, "SaveF"),
            ui::child<QPushButton>(*this, "ListDec"), ui::child<QPushButton>(*this, "ListInc"),
            ui::child<QLabel>(*this, "STLog"), ui::child<QLabel>(*this, "StaticText1"),
            ui::child<QPushButton>(*this, "OldCommandsBT"), ui::child<QPushButton>(*this, "ButtonReadFile"),
            m_macroButtons, m_macroEdits, m_helpLines},
        *m_macroStore, m_services.dialogs, *this);
    // Safe to bind now: m_hover was created in createHoverHelp above.
    m_macroEditor->showMacroHelp = [this](int n) { m_hover->ShowHelpAsFocus(n); };
    // The settings below select modes and views as the user would, so every handler is
    // in place before them.
    wireControls();

    m_commandLine->loadHistory();

    // Start-up never opens the port: the user connects.
    m_port->ScanComPorts(true);

    m_help->OutHelpHelp();

    m_settings = std::make_unique<Settings>(
        Settings::Controls{ui::child<QComboBox>(*this, "ComPort"), ui::child<QComboBox>(*this, "BaudRate"),
                           ui::child<QComboBox>(*this, "ComBits"), ui::child<QComboBox>(*this, "ComStopBits"),
                           ui::child<QCheckBox>(*this, "AutoConnect"), ui::child<QLineEdit>(*this, "FiltrLog"),
                           ui::child<QLineEdit>(*this, "MainStrCmd"), ui::child<QCheckBox>(*this, "VisTime"),
                           ui::child<QRadioButton>(*this, "RBManual"), ui::child<QRadioButton>(*this, "RBSel"),
                           ui::child<QRadioButton>(*this, "RBAfterAns"), ui::child<QRadioButton>(*this, "RBPeriod"),
                           ui::child<QRadioButton>(*this, "RBASCII"), ui::child<QRadioButton>(*this, "RBHEX"),
                           ui::child<QRadioButton>(*this, "RBName"), ui::child<QRadioButton>(*this, "RbData"),
                           ui::child<QLineEdit>(*this, "PeriodTX"), ui::child<QCheckBox>(*this, "SendAsReconn"),
                           ui::child<QLineEdit>(*this, "AddStrCmd")},
        *m_port, *m_line, *m_receive, *m_appearance, m_services.dialogs, *this);
    // Loading sets radio buttons and check boxes, which fires the toggled connections made in
    // wireControls. Those handlers, including the one that keeps the engine's mode in step with
    // RBHEX, therefore see the loaded state.
    m_settings->LoadSettings();
}

// The macro lists, the panel that shows them, and the command-file view that takes the
// panel's place.
void TForm1::createMacroPanel() {
    auto& lists = ui::child<QComboBox>(*this, "CBLists");
    auto& listName = ui::child<QLabel>(*this, "STListName");
    auto& nameView = ui::child<QRadioButton>(*this, "RBName");
    auto& commandView = ui::child<QRadioButton>(*this, "RbData");
    auto& editor = ui::child<QPushButton>(*this, "EditAllCmd");
    auto& onSelection = ui::child<QRadioButton>(*this, "RBSel");
    auto& commandLine = ui::child<QLineEdit>(*this, "MainStrCmd");
    m_macroStore = std::make_unique<macros::MacroStore>(
        macros::MacroStore::Controls{m_macroButtons, m_macroEdits, listName,
                                     ui::child<QLineEdit>(*this, "ListNameEDT"), lists, nameView},
        m_services.dialogs, *this);
    m_macroPanel = std::make_unique<macros::MacroPanel>(
        macros::MacroPanel::Controls{nameView, commandView, lists, listName, ui::child<QPushButton>(*this, "ListDec"),
                                     ui::child<QPushButton>(*this, "ListInc"), editor, onSelection, commandLine,
                                     ui::child<QPushButton>(*this, "ButtonSend")},
        *m_macroStore);
    m_commandFile = std::make_unique<commands::CommandFile>(
        commands::CommandFile::Controls{ui::child<QPushButton>(*this, "ButtonReadFile"),
                                        ui::child<QListWidget>(*this, "OldCmdList"), listName,
                                        ui::child<QPushButton>(*this, "SendStart"),
                                        ui::child<QCheckBox>(*this, "CiklSend"), lists, editor, nameView, commandView,
                                        onSelection, ui::child<QRadioButton>(*this, "RBAfterAns"),
                                        ui::child<QRadioButton>(*this, "RBPeriod"), commandLine},
        *m_commandList, *m_sendModes, *m_commandLine, m_services.dialogs, *this);

    // One sender is shared by macro buttons and command-file playback, so both go through
    // sendCommand and are refused while a file is going out.
    auto send = [this](const std::string& command) { sendCommand(command); };
    m_macroPanel->send = send;
    // Lets the panel ask whether a command file is loaded.
    m_macroPanel->commandFileLoaded = [this] { return m_commandFile->loaded(); };
    m_commandFile->send = send;
    // The command file shows the name of the macro list currently selected in the store.
    m_commandFile->listName = [this] { return m_macroStore->ListName(m_macroStore->GetListNum()); };
}

// The serial link, with an empty receive buffer, a packet time-out of 0, no guard held and
// no log file.
void TForm1::createLink() {
    auto& log = ui::child<ui::LineView>(*this, "MainWindow");
    auto& frozenLog = ui::child<QPlainTextEdit>(*this, "SecondWindow");
    auto& comPort = ui::child<QComboBox>(*this, "ComPort");
    auto& baudRate = ui::child<QComboBox>(*this, "BaudRate");
    auto& comBits = ui::child<QComboBox>(*this, "ComBits");
    auto& comStopBits = ui::child<QComboBox>(*this, "ComStopBits");
    // The driver works on the engine's port and fills the four combo boxes of port settings.
    m_port = std::make_unique<serial::PortDriver>(m_engine->port(), m_services.dialogs, *this,
                                                  serial::PortDriver::Controls{comPort, baudRate, comBits, comStopBits});
    m_logFile = std::make_unique<serial::LogFile>(ui::child<QPushButton>(*this, "StartLog"),
                                                  ui::child<QLabel>(*this, "STLog"), m_services.clock,
                                                  m_services.dialogs, *this);
    m_capture = std::make_unique<serial::CaptureControl>(ui::child<QPushButton>(*this, "BTCapture"), *m_engine,
                                                         m_services.clock, m_services.dialogs, *this);
    m_log = std::make_unique<serial::LogView>(
        serial::LogView::Controls{log, frozenLog, ui::child<QPushButton>(*this, "StartStop"),
                                  ui::child<QCheckBox>(*this, "VisTime"), ui::child<QLineEdit>(*this, "FiltrLog"),
                                  ui::child<QRadioButton>(*this, "RBHEX")},
        *m_logFile, m_services.clock);
    // The engine starts in the log's display mode; after this, the RBHEX connection in
    // wireControls keeps them in step.
    m_engine->setMode(m_log->mode());
    // Needs m_statistics, so FormCreate builds the statistics before calling createLink.
    m_receive = std::make_unique<serial::ReceiveAssembly>(*m_engine, *m_statistics,
                                                          ui::child<QLabel>(*this, "TimeOutAns"));
    m_send = std::make_unique<serial::SendPipeline>(
        *m_port, *m_engine, *m_log, ui::child<QLineEdit>(*this, "AddStrCmd"), m_services.dialogs, *this);
    m_connection = std::make_unique<serial::ConnectionControl>(
        serial::ConnectionControl::Controls{ui::child<QPushButton>(*this, "BTConnect"),
                                            ui::child<QPushButton>(*this, "BTRescan"),
                                            ui::child<QCheckBox>(*this, "AutoConnect"),
                                            ui::child<QCheckBox>(*this, "SendAsReconn"), comPort, baudRate, comBits,
                                            comStopBits},
        *m_port, m_services.dialogs, *this, m_services.timers);
    // Each change of the held remote port renames the window; see titleFor.
    m_connection->heldPortChanged = [this] { setWindowTitle(titleFor(m_connection->heldRemotePort())); };
    m_line = std::make_unique<serial::LineControls>(
        serial::LineControls::Controls{
            ui::child<QComboBox>(*this, "ComParity"), ui::child<QComboBox>(*this, "ComFlow"),
            ui::child<QCheckBox>(*this, "CBDtr"), ui::child<QCheckBox>(*this, "CBRts"),
            ui::child<QPushButton>(*this, "BTBreak"), ui::child<QLineEdit>(*this, "BreakMs"),
            {&ui::child<QLabel>(*this, "STCts"), &ui::child<QLabel>(*this, "STDsr"),
             &ui::child<QLabel>(*this, "STDcd"), &ui::child<QLabel>(*this, "STRi")},
            ui::child<QComboBox>(*this, "ComLineEnd"), ui::child<QCheckBox>(*this, "CBFirstByte")},
        *m_port, m_services.dialogs, *this, m_services.clock, m_services.timers);
    // A change on the line panel sends the new line end to the engine and the new stamp setting to
    // the log.
    m_line->receiveChanged = [this] {
        m_engine->setLineEnd(m_line->lineEnd());
        m_log->setStamp(m_line->stamp());
    };
    // The line panel's settings are enabled or disabled along with the connection's own.
    m_connection->settingsEnabled = [this](bool enabled) { m_line->setSettingsEnabled(enabled); };
    m_connection->connectedByUser = [this] { m_line->connected(); };
    // A screen reader here names a list by the label it is the buddy of.
    ui::child<QLabel>(*this, "STParity").setBuddy(&ui::child(*this, "ComParity"));
    ui::child<QLabel>(*this, "STFlow").setBuddy(&ui::child(*this, "ComFlow"));
    ui::child<QLabel>(*this, "STLineEnd").setBuddy(&ui::child(*this, "ComLineEnd"));
    m_linePanel = &ui::child(*this, "LinePanel");
    auto& opener = ui::child<QPushButton>(*this, "BTLine");
    // Checkable so that BTLineClick can show whether the line panel is open by its checked state.
    opener.setCheckable(true);
    opener.setAccessibleName(QStringLiteral("Линия"));
}

// Command entry: the command line with its history, the tail's checksums, the send modes.
void TForm1::createCommandEntry() {
    auto& commandLine = ui::child<QLineEdit>(*this, "MainStrCmd");
    auto& tailLine = ui::child<QLineEdit>(*this, "AddStrCmd");
    // The list of commands starts empty and is shared by send modes and the command file.
    m_commandList = std::make_unique<commands::CommandList>();
    m_commandLine = std::make_unique<commands::CommandLine>(
        commands::CommandLine::Controls{commandLine, ui::child<QListWidget>(*this, "FastOldCmd"),
                                        ui::child<QLabel>(*this, "Str1"), ui::child<QListWidget>(*this, "OldCmdList")},
        m_services.dialogs, *this);
    // The tail line, its pick list and the Str2 arrow together form the tail picker.
    m_tailPicker = std::make_unique<commands::TailPicker>(tailLine, ui::child<QListWidget>(*this, "LBTail"),
                                                          ui::child<QLabel>(*this, "Str2"));
    m_sendModes = std::make_unique<commands::SendModes>(
        commands::SendModes::Controls{
            ui::child<QRadioButton>(*this, "RBManual"), ui::child<QRadioButton>(*this, "RBSel"),
            ui::child<QRadioButton>(*this, "RBAfterAns"), ui::child<QRadioButton>(*this, "RBPeriod"),
            ui::child<QLineEdit>(*this, "PeriodTX"), ui::child<QCheckBox>(*this, "SendAsReconn"),
            ui::child<QCheckBox>(*this, "CiklSend"), ui::child<QPushButton>(*this, "SendStart"),
            ui::child<QListWidget>(*this, "OldCmdList"), commandLine},
        // The periodic sender and the playback after an answer hold their turn while a file
        // goes out, as they do while the sender is full.
        commands::SendModes::Link{[this](const std::string& command) { sendCommand(command); },
                                  [this] { return m_port->PortOpen(); },
                                  [this] { return m_port->RxQueueCount(); },
                                  [this] { return m_send->SendBusy() || fileSending(); }},
        *m_commandList, timer("TimerPeriod"), m_services.clock, m_services.dialogs, *this);

    m_commandLine->send = [this](const std::string& command) { sendCommand(command); };
    m_send->addOldCmd = [this](const std::string& command) { m_commandLine->AddOldCmd(command); };
    // The tail line is captured as a pointer. Its text is converted to CP1251 bytes and applied to
    // the outgoing command by ConvAddStr, in the log's current display mode.
    m_send->convAddStr = [this, tail = &tailLine](const std::string& command) {
        return commands::ConvAddStr(ui::toCp1251(tail->text()), command, m_log->mode());
    };
    // Each answer shown in the log gives after-answer playback its next turn.
    m_log->afterAnswer = [this] { m_sendModes->SendAfterAnswer(); };
    m_connection->CheckSendDataAftConnect = [this] { m_sendModes->CheckSendDataAftConnect(); };

}

// The help panel follows the pointer; the countdowns keep the housekeeping awake.
void TForm1::createHoverHelp() {
    // HoverHelp takes arrays of plain QWidget pointers, so the typed button and edit arrays are
    // copied into them.
    std::array<QWidget*, 48> buttons{};
    std::array<QWidget*, 48> edits{};
    std::copy(m_macroButtons.begin(), m_macroButtons.end(), buttons.begin());
    std::copy(m_macroEdits.begin(), m_macroEdits.end(), edits.begin());
    m_hover = std::make_unique<help::HoverHelp>(*this, buttons, edits, *m_help, m_services.clock);
    m_hover->macroHelpLine = [this](int n, int j) {
        return m_macroStore->MacroHelp(m_macroStore->GetListNum(), n, j);
    };
    // A countdown that starts wakes the housekeeping, which runs countDown on each tick.
    m_hover->countStarted = [this] { m_wakeups->wakeHousekeeping(); };
}

void TForm1::wireControls() {
    auto button = [this](const char* name, auto handler) {
        connect(&ui::child<QPushButton>(*this, name), &QPushButton::clicked, this, handler);
    };
    button("BTConnect", [this] {
        // A disconnect by the user cancels the file going out, rather than fail it.
        if (m_fileSend && m_port->PortOpen()) m_fileSend->cancel();
        m_connection->BTConnectClick();
    });
    button("BTRescan", [this] { m_connection->BTRescanClick(); });
    button("BTClrStat", [this] { m_receive->BTClrStatClick(); });
    button("BTLog", [this] { m_log->BTLogClick(); });
    button("StartStop", [this] {
        m_log->StartStopClick();
        // Pausing or resuming the log changes which view is shown, so the find bar is told.
        m_findBar->viewChanged();
    });
    button("StartLog", [this] { m_logFile->StartLogClick(); });
    button("ButtonSend", [this] { m_sendModes->ButtonSendClick(); });
    button("SendStart", [this] {
        if (!refuseWhileFileSending()) m_commandFile->SendStartClick();
    });
    button("ButtonReadFile", [this] {
        m_commandFile->ButtonReadFileClick();
        // Reading a file or opening the editor can change ButtonReadFile's visibility or tag, on
        // which the BTFile button depends.
        showFileOpener();
    });
    button("ListInc", [this] { m_macroPanel->ListIncClick(); });
    button("ListDec", [this] { m_macroPanel->ListDecClick(); });
    button("EditAllCmd", [this] {
        m_macroEditor->EditAllCmdClick();
        showFileOpener();
    });
    button("BTFile", [this] { BTFileClick(); });
    button("DelList", [this] { m_macroEditor->DelListClick(); });
    button("SaveF", [this] { m_macroEditor->SaveFClick(); });
    for (QPushButton* macro : m_macroButtons)
        connect(macro, &QPushButton::clicked, this, [this, macro] { m_macroPanel->ButtonCmdClick(*macro); });
    auto mode = [this](const char* name, auto handler) {
        // toggled fires for both the button turned on and the one turned off; only the one turned
        // on runs its handler.
        connect(&ui::child<QRadioButton>(*this, name), &QRadioButton::toggled, this, [handler](bool on) {
            if (on) handler();
        });
    };
    mode("RBManual", [this] { m_sendModes->RBManualClick(); });
    mode("RBSel", [this] { m_sendModes->RBSelClick(); });
    mode("RBAfterAns", [this] { m_sendModes->RBAfterAnsClick(); });
    mode("RBPeriod", [this] { m_sendModes->RBPeriodClick(); });
    connect(&ui::child<ui::UpDown>(*this, "TimeOutRx"), &ui::UpDown::clicked, this,
            [this](ui::UpDown::Button b) { m_receive->TimeOutRxClick(b); });
    mode("RBASCII", [this] { m_send->RBASCIIClick(); });
    mode("RBHEX", [this] { m_send->RBHEXClick(); });
    // How packets are shown decides how the engine cuts them.
    connect(&ui::child<QRadioButton>(*this, "RBHEX"), &QRadioButton::toggled, this,
            [this] {
                // This runs on both toggles of RBHEX, so choosing RBASCII also updates the
                // engine's mode and the plot's hex mode. It is connected after RBHEXClick, so that
                // handler runs first.
                m_engine->setMode(m_log->mode());
                if (m_plot) m_plot->setHexMode(m_log->mode() == serial::OutputMode::Hex);
            });
    mode("RBName", [this] { m_macroPanel->RBNameClick(); });
    mode("RbData", [this] { m_macroPanel->RbDataClick(); });
    m_filter = &ui::child(*this, "FiltrLog");
    // The filter field's clicks and loss of focus reach the log through eventFilter.
    m_filter->installEventFilter(this);

    connect(&ui::child<QPushButton>(*this, "BTPalitra"), &QPushButton::clicked, this, [this] { BTPalitraClick(); });
    connect(&ui::child<ui::UpDown>(*this, "Srift"), &ui::UpDown::clicked, this,
            [this](ui::UpDown::Button b) { SriftClick(b); });
    connect(&ui::child<QPushButton>(*this, "BtInfo"), &QPushButton::clicked, this, [this] { BtInfoClick(); });
    connect(&ui::child<QPushButton>(*this, "BTLine"), &QPushButton::clicked, this, [this] { BTLineClick(); });
    connect(&ui::child<QPushButton>(*this, "BTPlot"), &QPushButton::clicked, this, [this] { BTPlotClick(); });
    connect(&ui::child<QPushButton>(*this, "BTCapture"), &QPushButton::clicked, this,
            [this] { m_capture->BTCaptureClick(); });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), this), &QShortcut::activated, this,
            [this] { BTPlotClick(); });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this), &QShortcut::activated, this,
            [this] { BTFileClick(); });
    auto& log = ui::child<ui::LineView>(*this, "MainWindow");
    // The find bar is a child of the log's parent and reads the log's paused state each time it
    // needs it.
    m_findBar = new serial::FindBar(log, ui::child<QPlainTextEdit>(*this, "SecondWindow"),
                                    [this] { return m_log->paused(); }, log.parentWidget());
    connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, m_findBar, &serial::FindBar::open);
    // F3 steps on through what the bar finds, and opens it when it is closed.
    connect(new QShortcut(QKeySequence(Qt::Key_F3), this), &QShortcut::activated, this, [this] {
        // F3 opens a closed bar, or else steps to the next match; Shift+F3 does the same
        // backwards.
        if (m_findBar->isHidden())
            m_findBar->open();
        else
            m_findBar->findNext();
    });
    connect(new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this), &QShortcut::activated, this, [this] {
        if (m_findBar->isHidden())
            m_findBar->open();
        else
            m_findBar->findPrevious();
    });

    // New lines waiting for the log wake the housekeeping, which shows them.
    m_log->linesArrived = [this] { m_wakeups->wakeHousekeeping(); };
    // Switching periodic sending on or off changes the period timer and needs a housekeeping pass.
    connect(&ui::child<QRadioButton>(*this, "RBPeriod"), &QRadioButton::toggled, this, [this] {
        m_wakeups->updatePeriod();
        m_wakeups->wakeHousekeeping();
    });
    connect(&ui::child<QCheckBox>(*this, "CiklSend"), &QCheckBox::toggled, this,
            [this] { m_wakeups->wakeHousekeeping(); });
    // Sets the poll and period timers once for the starting state, before settings are loaded.
    m_wakeups->updateRx();
    m_wakeups->updatePeriod();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_filter) {
        if (event->type() == QEvent::MouseButtonPress) m_log->FiltrLogClick();
        // A loss of focus caused by another window becoming active, or by a popup such as the
        // field's context menu, does not count as leaving the filter.
        if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) m_log->FiltrLogExit();
        }
    }
    // The event is always passed on; the filter only observes and never consumes it.
    return QWidget::eventFilter(watched, event);
}

// Each step reports its own failure and the next one still runs: a settings file that
// cannot be written must not cost the history or the log file.
bool TForm1::FormClose() {
    // A cancel asked for before closing is used once and cleared, and none of the shutdown steps
    // run.
    if (m_closeCancel) {
        m_closeCancel = false;
        return false;
    }
    // A file going out stops first, told in the log before the log file closes.
    if (m_fileSend) m_fileSend->cancel();
    // A command still going out ends with the program; what it could not send is told.
    m_port->abandonWrite();
    m_commandLine->saveHistory();
    // Lines still on their way to the window go to the file before it closes.
    m_log->flush();
    m_logFile->close();
    m_capture->stop();
    // Settings are saved last, after the log file and capture are closed.
    m_settings->SaveSettings();
    m_closeCancel = false;
    return true;
}

void TForm1::closeEvent(QCloseEvent* event) {
    // A close asked for while the sequence is still running, for instance from a message box it
    // opened, is ignored rather than run twice.
    if (m_closing) {
        event->ignore();
        return;
    }
    m_closing = true;
    // If the macro editor could not save, or the user chose not to close, the close is cancelled;
    // FormClose then uses that flag and clears it.
    if (!m_macroEditor->saveBeforeClose()) SetCloseCancel();
    const bool close = FormClose();
    m_closing = false;
    if (close)
        event->accept();
    else
        event->ignore();
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The controls stand at their designed places until the size first changes.
    if (event->size() == m_lastClientSize) return;
    // Example: a first resize to 951 x 763 returns above; a drag to 1000 x 763 is stored and laid
    // out, and the same size again is skipped.
    m_lastClientSize = event->size();
    FormCanResize(event->size().width(), event->size().height());
    m_wakeups->wakeHousekeeping();
}

void TForm1::FormCanResize(int clientWidth, int clientHeight) {
    // The designed window is laid out above the line panel, as if the panel's room were not there.
    m_layout->apply(clientWidth, clientHeight - (linePanelShown() ? kLinePanelRoom : 0));
    // The loaded file's title is fitted again to its new width.
    if (m_commandFile->loaded()) m_commandFile->fitTitle();
}

void TForm1::RxTimerTimer() {
    // A message box further down the poll is open: the descriptor must not wake us for
    // ever meanwhile; the poll that holds the guard resumes it.
    if (m_receive->busy()) {
        // Returns at once so that a poll with a message box open inside it is not entered again
        // from within.
        m_wakeups->pollBusy();
        return;
    }
    if (m_port->opening()) {
        // While the port is opening, the poll only moves the opening on; sending and receiving
        // wait until it has finished.
        if (m_port->continueOpen()) m_connection->openEnded();
        m_wakeups->polled();
        return;
    }
    // Pending sends move on first, then the file transfer, then receiving.
    m_send->continueSending();
    if (m_fileSend) m_fileSend->poll();
    m_receive->RxTimerTimer();
    m_wakeups->polled();
}

void TForm1::packetReceived(const serial::ReceivedPacket& packet) {
    // The plot, if one was opened, sees each packet before the log.
    if (m_plot) m_plot->take(packet);
    m_log->ReadBufRxInLog(packet);
}

void TForm1::commandSent(const serial::SentCommand& command) {
    m_log->WriteLogLine(serial::Direction::Sent, command.echo);
}

void TForm1::commandNotSent(const serial::CommandNotSent& failure) { m_send->reportNotSent(failure); }

void TForm1::countersChanged(const serial::CountersChange& change) {
    // The check covers a counter change arriving before the statistics exist; the engine is
    // created just before them.
    if (m_statistics) m_statistics->show(change);
}

void TForm1::portStateChanged() {
    // A port closed under a file going out: the transfer tells why if it can, and is
    // cancelled if it cannot.
    if (m_fileSend && m_fileSend->sending() && !m_port->PortOpen()) m_fileSend->portClosed();
    // Port changes can come before Wakeups is built; the timers are updated only once it exists.
    if (!m_wakeups) return;
    m_wakeups->updateRx();
    m_wakeups->updatePeriod();
}

// Bytes a send took in wait for their time-out, which only a ticking poll sees pass.
void TForm1::bytesCollected() {
    // Collected bytes may need the poll timer to keep ticking until their time-out passes.
    if (m_wakeups) m_wakeups->updateRx();
}

void TForm1::CustomFunctionsTimer() {
    // The quick-history list keeps the command line's current width.
    m_quickList->resize(m_commandLineEdit->width(), m_quickList->height());
    m_log->limitSize();

    const ui::LocalTime t = m_services.clock.now();
    const QString shown = QTime(t.hour, t.minute, t.second).toString(QStringLiteral("hh:mm:ss"));
    // Most ticks give the same text; the label is set only when the second changes.
    if (shown != m_shownTime) {
        m_shownTime = shown;
        m_textTime->setText(shown);
    }
    m_sendModes->keepCyclicPlaybackRunning();
    m_hover->countDown();
    m_wakeups->sleepHousekeepingIfIdle();
    // The connection check also runs from here when Wakeups says it is due.
    if (m_wakeups->watchdogDue()) CheckConnectTimer();
}

void TForm1::CheckConnectTimer() {
    // Before anything that may open a message box, whose ticks would run it again.
    if (m_wakeups) m_wakeups->watchdogRan();
    m_connection->CheckConnectTimer();
    m_line->showModemLines();
    m_logFile->sync();
    m_capture->checkCapture();
}

void TForm1::TimerPeriodTimer() { m_sendModes->TimerPeriodTimer(); }

void TForm1::BTPalitraClick() { m_appearance->BTPalitraClick(); }

void TForm1::SriftClick(ui::UpDown::Button button) { m_appearance->SriftClick(button); }

// Visibility relative to the window, so the answer does not depend on whether the window itself is
// shown.
bool TForm1::linePanelShown() const { return m_linePanel->isVisibleTo(this); }

// The window grows by the panel's room, so that no designed control moves; where the screen
// has no room for that, the log gives it.
void TForm1::BTLineClick() {
    const bool show = !linePanelShown();
    m_linePanel->setVisible(show);
    ui::child<QPushButton>(*this, "BTLine").setChecked(show);
    FormCanResize(width(), height());
    // Example: at 951 x 763, showing the panel first lays out a design height of 763 - 27 = 736.
    // The resize to 790 then lays out 763 again. If the screen stops the growth, or the window is
    // maximised or full-screen, the smaller layout remains and the log gives up the room.
    if (!isMaximized() && !isFullScreen()) resize(width(), height() + (show ? kLinePanelRoom : -kLinePanelRoom));
}

void TForm1::BTPlotClick() {
    // The plot window is created on the first click, as a child of this window, and kept. Later
    // clicks only show and raise it.
    if (!m_plot) {
        m_plot = new plot::PlotWindow(m_services.clock, m_services.dialogs, m_services.timers, this);
        // Starts in the current display mode; afterwards the RBHEX connection keeps it in step.
        m_plot->setHexMode(m_log->mode() == serial::OutputMode::Hex);
    }
    m_plot->show();
    m_plot->raise();
    m_plot->activateWindow();
}

void TForm1::BTFileClick() {
    // The transfer window is created once and kept, so a transfer goes on while the window is
    // hidden.
    if (!m_fileSend) {
        m_fileSend = std::make_unique<serial::FileSendWindow>(*m_engine, m_services.clock, m_services.dialogs,
                                                              m_services.timers, this);
        m_fileSend->logNotice = [this](const QString& line) {
            // Notices are written to the log as sent lines in CP1251 and flushed at once.
            m_log->WriteLogLine(serial::Direction::Sent, ui::toCp1251(line));
            m_log->flush();
        };
        // The start or end of a transfer changes the poll and period timers; SendModes also waits
        // while a file is going out.
        m_fileSend->sendingChanged = [this] {
            m_wakeups->updateRx();
            m_wakeups->updatePeriod();
        };
    }
    m_fileSend->show();
    m_fileSend->raise();
    m_fileSend->activateWindow();
}

bool TForm1::fileSending() const { return m_fileSend && m_fileSend->sending(); }

bool TForm1::refuseWhileFileSending() {
    // Returns true after telling the user, and the caller then skips its send.
    if (!fileSending()) return false;
    m_services.dialogs.message(this, QStringLiteral("Идёт отправка файла: команда не отправлена."));
    return true;
}

void TForm1::sendCommand(const std::string& command) {
    if (!refuseWhileFileSending()) m_send->SendPortData(command);
}

void TForm1::showFileOpener() {
    const QWidget& readFile = ui::child(*this, "ButtonReadFile");
    // BTFile is shown only while ButtonReadFile is visible and its tag is 0.
    ui::child(*this, "BTFile").setVisible(readFile.isVisibleTo(this) && ui::tag(readFile) == 0);
}

void TForm1::BtInfoClick() {
    // Does nothing until attachDialogs has been called.
    if (m_dialogs) m_services.dialogs.runModal(m_dialogs->info);
}

}  // namespace app
