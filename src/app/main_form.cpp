#include "main_form.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <string>

#include "appearance.h"
#include "help/help_panel.h"
#include "info_dialog.h"
#include "macros/edit_help_cmd_dialog.h"
#include "main_form_table.h"
#include "serial/open_port_error_dialog.h"
#include "serial/statistics.h"
#include "ui/widgets.h"
#include "window_layout.h"

namespace app {
namespace {

std::string numbered(const char* stem, int n) { return stem + std::to_string(n); }

}  // namespace

TForm1::TForm1(const Services& services)
    : QWidget(nullptr), m_services(services), m_lastClientSize(kDesignClientWidth, kDesignClientHeight) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Sarvik v1.08"));
    resize(kDesignClientWidth, kDesignClientHeight);
    ui::setBackground(*this, ui::colors::clBtnFace);
    setAutoFillBackground(true);

    ui::buildControls(*this, mainFormTable());
    m_textTime = &ui::child<QLabel>(*this, "TextTime");
    createTimers();
    FormCreate();
    wireControls();
}

TForm1::~TForm1() = default;

void TForm1::attachDialogs(const DialogWindows& dialogs) { m_dialogs.emplace(dialogs); }

void TForm1::createTimers() {
    const ui::TimerDrive drive = m_services.timers;
    new ui::Timer(this, QStringLiteral("RxTimer"), 1, true, drive, [this] { RxTimerTimer(); });
    new ui::Timer(this, QStringLiteral("CustomFunctions"), 10, true, drive, [this] { CustomFunctionsTimer(); });
    new ui::Timer(this, QStringLiteral("CheckConnect"), 1000, true, drive, [this] { CheckConnectTimer(); });
    new ui::Timer(this, QStringLiteral("TimerPeriod"), 1, false, drive, [this] { TimerPeriodTimer(); });
}

ui::Timer& TForm1::timer(const char* name) const { return ui::child<ui::Timer>(*this, name); }

void TForm1::FormCreate() {
    // Receive statistics and the send counter start from nothing.
    m_statistics = std::make_unique<serial::Statistics>(
        ui::child<QLabel>(*this, "LSend"), ui::child<QLabel>(*this, "LRead"),
        ui::child<QLabel>(*this, "MinTimeWait"), ui::child<QLabel>(*this, "MaxTimeWait"));
    m_statistics->reset();

    // The two pick-list arrows: the design's symbol-font glyph is a plain down arrow here.
    for (const char* name : {"Str1", "Str2"}) {
        auto& arrow = ui::child<QLabel>(*this, name);
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(ui::kDefaultFontPixels + 1);
        arrow.setFont(f);
        arrow.setText(QString(QChar(0x2193)));
    }

    auto& log = ui::child<QPlainTextEdit>(*this, "MainWindow");
    auto& frozenLog = ui::child<QPlainTextEdit>(*this, "SecondWindow");
    m_appearance = std::make_unique<Appearance>(
        std::array<QWidget*, 6>{&ui::child(*this, "MainStrCmd"), &ui::child(*this, "FastOldCmd"),
                                &ui::child(*this, "AddStrCmd"), &ui::child(*this, "OldCmdList"),
                                &ui::child(*this, "LBTail"), &log},
        log, frozenLog, ui::child<QLabel>(*this, "SriftText"));
    m_appearance->setLogFontSize(kDesignLogFontSize);

    log.clear();  // it holds the design's placeholder text

    // The entry fields start in the window's face colour; the sent-command list keeps its
    // own until the settings or the first click on Colors give it the shared one.
    for (const char* name : {"FiltrLog", "MainWindow", "MainStrCmd", "AddStrCmd", "FastOldCmd", "LBTail", "CBLists"})
        ui::setBackground(ui::child(*this, name), ui::colors::clBtnFace);

    m_layout = std::make_unique<WindowLayout>(*this, mainFormTable(), kDesignClientWidth, kDesignClientHeight);

    for (int n = 1; n <= 48; ++n) {
        m_macroButtons[n - 1] = &ui::child<QPushButton>(*this, numbered("Button", n).c_str());
        m_macroEdits[n - 1] = &ui::child<QLineEdit>(*this, numbered("Edit", n).c_str());
    }
    for (int k = 1; k <= 12; ++k) m_helpLines[k - 1] = &ui::child<QLabel>(*this, numbered("STH", k).c_str());
    m_help = std::make_unique<help::HelpPanel>(m_helpLines);

    ui::child(*this, "BTConnect").setFocus(Qt::OtherFocusReason);

    ui::child<QLabel>(*this, "TimeOutAns").setText(QStringLiteral("TimeRX: 0"));

    for (int k = 1; k <= 12; ++k) ui::setTag(*m_helpLines[k - 1], k);

    // The macro store loads its lists here and shows list 1 on the panel.

    for (int n = 1; n <= 48; ++n) {
        ui::setTag(*m_macroButtons[n - 1], n);
        ui::setTag(*m_macroEdits[n - 1], n);
    }

    // The sent-command history loads here, then the silent port scan runs.

    m_help->OutHelpHelp();

    // The settings file is applied here; whatever it leaves, the size display shows the
    // log's font size.
    m_appearance->showLogFontSize();
}

void TForm1::wireControls() {
    connect(&ui::child<QPushButton>(*this, "BTPalitra"), &QPushButton::clicked, this, [this] { BTPalitraClick(); });
    connect(&ui::child<ui::UpDown>(*this, "Srift"), &ui::UpDown::clicked, this,
            [this](ui::UpDown::Button b) { SriftClick(b); });
    connect(&ui::child<QPushButton>(*this, "BtInfo"), &QPushButton::clicked, this, [this] { BtInfoClick(); });
}

bool TForm1::FormClose() {
    // The history, the log file and the settings are written here, in that order.
    return true;
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (FormClose())
        event->accept();
    else
        event->ignore();
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The controls stand at their designed places until the size first changes.
    if (event->size() == m_lastClientSize) return;
    m_lastClientSize = event->size();
    FormCanResize(event->size().width(), event->size().height());
}

void TForm1::FormCanResize(int clientWidth, int clientHeight) { m_layout->apply(clientWidth, clientHeight); }

void TForm1::RxTimerTimer() {}

void TForm1::CustomFunctionsTimer() {
    const ui::LocalTime t = m_services.clock.now();
    const QString shown = QTime(t.hour, t.minute, t.second).toString(QStringLiteral("hh:mm:ss"));
    if (shown != m_shownTime) {
        m_shownTime = shown;
        m_textTime->setText(shown);
    }
}

void TForm1::CheckConnectTimer() {}

void TForm1::TimerPeriodTimer() {}

void TForm1::BTPalitraClick() { m_appearance->BTPalitraClick(); }

void TForm1::SriftClick(ui::UpDown::Button button) { m_appearance->SriftClick(button); }

void TForm1::BtInfoClick() {
    if (m_dialogs) m_services.dialogs.runModal(m_dialogs->info);
}

}  // namespace app
