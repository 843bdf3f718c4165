/*
 * Runs the macro editor dialog against a macro store. On each show not caused by the window
 * system, it loads the edited macro's name and command from the store and its help lines from the
 * panel labels. Every keystroke writes straight back: name and command into the store as
 * Windows-1251, help lines onto the labels. The fields form one chain: name, command line, then
 * the twelve help lines. Enter moves forward along it and Backspace on an empty field moves back.
 * Nothing is loaded or written until attach has supplied the link.
 */
#include "edit_help_cmd_dialog.h"

#include <QKeyEvent>
#include <algorithm>

#include "macro_store.h"
#include "ui/cp1251.h"
#include "ui/window/widgets.h"

namespace macros {
namespace {

constexpr int kNameLimit = 50;
constexpr int kCommandLimit = 250;
constexpr int kHelpLineLimit = 50;

std::vector<ui::ControlRow> designTable() {
    using ui::Kind;
    std::vector<ui::ControlRow> t = {
        {.name = "Label1", .kind = Kind::Label, .left = 0, .top = 4, .caption = "Имя команды"},
        {.name = "CmdName", .kind = Kind::Edit, .left = 0, .top = 20, .width = 361, .height = 19,
         .accessibleName = "Имя команды",
         .font = {.bold = true}, .maxLength = kNameLimit},
        {.name = "Label2", .kind = Kind::Label, .left = 0, .top = 48, .caption = "Командная строка"},
        {.name = "CmdData", .kind = Kind::Edit, .left = 0, .top = 64, .width = 361, .height = 19,
         .accessibleName = "Командная строка",
         .maxLength = kCommandLimit},
        {.name = "Label3", .kind = Kind::Label, .left = 0, .top = 96, .caption = "Описание команды"},
    };
    // Each help edit's accessible name carries its line number, as its tag does.
    for (int k = 1; k <= 12; ++k) {
        t.push_back({.name = "Edit" + std::to_string(k), .kind = Kind::Edit, .left = 0, .top = 112 + (k - 1) * 20,
                     .width = 361, .height = 22,
                     .accessibleName = "Описание команды, строка " + std::to_string(k),
                     .font = {.pixelSize = 13, .bold = true},
                     .maxLength = kHelpLineLimit});
    }
    return t;
}

}  // namespace

TFormEditHelpCmd::TFormEditHelpCmd(QWidget* parent)
    : ui::CloseBoxDialog(
          parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("FormEditHelpCmd"));
    setWindowTitle(QStringLiteral("Редактор макроса"));
    setModal(true);
    resize(kDesignClientWidth, kDesignClientHeight);
    ui::buildControls(*this, designTable());
    m_cmdName = &ui::child<QLineEdit>(*this, "CmdName");
    m_cmdData = &ui::child<QLineEdit>(*this, "CmdData");
    // m_fields holds the name at 0, the command line at 1 and help line k at k+1; this is the
    // order Enter and Backspace walk.
    m_fields[0] = m_cmdName;
    m_fields[1] = m_cmdData;
    for (int k = 1; k <= cmdconfig::kHelpLines; ++k) {
        QLineEdit* edit = &ui::child<QLineEdit>(*this, ("Edit" + std::to_string(k)).c_str());
        ui::setTag(*edit, k);
        m_helpEdits[static_cast<size_t>(k - 1)] = edit;
        m_fields[static_cast<size_t>(k + 1)] = edit;
        // Capturing the edit lets one handler serve all twelve lines, which it tells apart by tag.
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { EditChange(*edit); });
    }
    connect(m_cmdName, &QLineEdit::textChanged, this, [this] { CmdNameChange(); });
    connect(m_cmdData, &QLineEdit::textChanged, this, [this] { CmdDataChange(); });
    for (QLineEdit* field : m_fields) field->installEventFilter(this);
}

// Until attach runs, every handler returns at once, so the dialog can be built and shown before it
// has a store.
void TFormEditHelpCmd::attach(const Link& link) { m_link.emplace(link); }

void TFormEditHelpCmd::FormActivate() {
    if (!m_link) return;
    MacroStore& store = m_link->store;
    // List and macro numbers are read afresh on each activation, so the fields show whichever
    // macro is current at that moment.
    const int n = store.GetListNum();
    const int i = m_link->EditCmdNum();
    // A text longer than can be typed is shown whole, and so goes back to the store unchanged.
    ui::showStoredText(*m_cmdName, ui::fromCp1251(store.GetMacroName(n, i)), kNameLimit);
    ui::showStoredText(*m_cmdData, ui::fromCp1251(store.GetMacroCmd(n, i)), kCommandLimit);
    for (size_t k = 0; k < m_helpEdits.size(); ++k)
        ui::showStoredText(*m_helpEdits[k], m_link->helpLines[k]->text(), kHelpLineLimit);
    m_cmdName->setFocus(Qt::OtherFocusReason);
}

void TFormEditHelpCmd::CmdNameChange() {
    if (!m_link) return;
    MacroStore& store = m_link->store;
    store.SetMacroName(store.GetListNum(), m_link->EditCmdNum(), ui::toCp1251(m_cmdName->text()));
}

void TFormEditHelpCmd::CmdDataChange() {
    if (!m_link) return;
    MacroStore& store = m_link->store;
    store.SetMacroCmd(store.GetListNum(), m_link->EditCmdNum(), ui::toCp1251(m_cmdData->text()));
}

void TFormEditHelpCmd::EditChange(const QLineEdit& sender) {
    if (!m_link) return;
    QLabel& line = *m_link->helpLines[static_cast<size_t>(ui::tag(sender) - 1)];
    // The comparison skips a redundant setText, e.g. when FormActivate fills the edit with the
    // text it just read from this same label.
    if (line.text() != sender.text()) line.setText(sender.text());
}

void TFormEditHelpCmd::FormCanResize(int width) {
    // Fields follow the dialog's width: at width 476, d is 100 and each field becomes
    // kDesignFieldWidth + 100 wide.
    const int d = width - kDesignClientWidth;
    for (QLineEdit* field : m_fields) field->resize(kDesignFieldWidth + d, field->height());
}

void TFormEditHelpCmd::showEvent(QShowEvent* event) {
    ui::CloseBoxDialog::showEvent(event);
    // Shows that come from the window system, such as restoring a minimised dialog, do not reload
    // the fields over what is being typed.
    if (!event->spontaneous()) FormActivate();
}

void TFormEditHelpCmd::resizeEvent(QResizeEvent* event) {
    ui::CloseBoxDialog::resizeEvent(event);
    FormCanResize(event->size().width());
}

bool TFormEditHelpCmd::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const auto at = std::find(m_fields.begin(), m_fields.end(), watched);
        if (at != m_fields.end()) {
            const int index = static_cast<int>(at - m_fields.begin());
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                keyPressed(index, Qt::Key_Return);
                return true;
            }
            // Backspace is not consumed: keyPressed looks first, then the field still gets the key
            // and deletes its own character.
            if (key->key() == Qt::Key_Backspace) keyPressed(index, Qt::Key_Backspace);
        }
    }
    return ui::CloseBoxDialog::eventFilter(watched, event);
}

void TFormEditHelpCmd::keyPressed(int at, int key) {
    const int last = static_cast<int>(m_fields.size()) - 1;
    if (key == Qt::Key_Return) {
        // Enter on the last field closes the dialog; anywhere else it moves the focus to the next
        // field in the chain.
        if (at == last)
            close();
        else
            m_fields[static_cast<size_t>(at + 1)]->setFocus(Qt::TabFocusReason);
        return;
    }
    // Backspace never goes further back than the name, and is left to the field itself.
    if (at == 0 || !m_fields[static_cast<size_t>(at)]->text().isEmpty()) return;
    // The field stepped back to is not selected, as a back-tab would select it: the next
    // Backspace, or a held one repeating, deletes one character there, not the whole line.
    QLineEdit& previous = *m_fields[static_cast<size_t>(at - 1)];
    previous.setFocus(Qt::OtherFocusReason);
    previous.deselect();
    // end(false) puts the cursor after the last character without selecting anything.
    previous.end(false);
}

}  // namespace macros
