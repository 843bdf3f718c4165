#include "macro_editor.h"

#include <QEvent>

#include "macro_store.h"
#include "ui/cp1251.h"
#include "ui/window/widgets.h"

namespace macros {

MacroEditor::MacroEditor(const Controls& controls, MacroStore& store, ui::Dialogs& dialogs, QWidget& owner)
    : m_controls(controls), m_store(store), m_dialogs(dialogs), m_owner(owner) {
    for (QLineEdit* edit : m_controls.edits) {
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { SaveEditTextCmd(*edit); });
        edit->installEventFilter(this);
    }
    // The list's name reaches the store only on a save or a step to another list; typing it
    // is a change all the same.
    connect(&m_controls.listNameEdit, &QLineEdit::textEdited, this, [this] { m_store.markUnsaved(); });
}

bool MacroEditor::editorMode() const {
    return ui::tag(m_controls.editor) == 1;
}

void MacroEditor::EditAllCmdClick() {
    if (editorMode())
        leave();
    else
        enter();
}

void MacroEditor::enter() {
    ui::setTag(m_controls.editor, 1);
    m_controls.editor.setText(QStringLiteral("Назад"));
    m_controls.lists.hide();
    m_controls.listNameEdit.show();
    m_controls.clear.show();
    m_controls.listInc.show();
    m_controls.listDec.show();
    m_controls.logStatus.hide();
    m_controls.save.show();
    m_controls.hint.show();
    m_controls.sentCommands.hide();
    m_controls.readFile.hide();
    const int n = m_store.GetListNum();
    m_store.ReadListCmd(n);
    showEditLines(true);
    m_controls.listNameEdit.setText(ui::fromCp1251(m_store.ListName(n)));
    m_controls.listNameEdit.setCursorPosition(0);  // the start of a name wider than the line
    // Until the editor is left or "Сохранить" pressed, the file lags behind what is shown.
    m_store.markUnsaved();
}

void MacroEditor::leave() {
    const int n = m_store.GetListNum();
    ui::setTag(m_controls.editor, 0);
    m_controls.editor.setText(QStringLiteral("Редактор"));
    m_store.SetListName(n, ui::toCp1251(m_controls.listNameEdit.text()));
    m_controls.listNameEdit.hide();
    m_controls.listName.setText(ui::fromCp1251(m_store.ListName(n)));
    m_controls.listName.hide();
    m_controls.lists.show();
    m_controls.clear.hide();
    m_controls.listInc.hide();
    m_controls.listDec.hide();
    m_controls.logStatus.show();
    m_controls.save.hide();
    m_controls.hint.hide();
    m_controls.readFile.show();
    m_store.WriteListCmd(n);
    m_store.ReadListCmd(n);
    showEditLines(false);
    m_store.SaveAllListCmd();
}

void MacroEditor::showEditLines(bool shown) {
    for (QPushButton* button : m_controls.buttons) button->setVisible(!shown);
    for (QLineEdit* edit : m_controls.edits) edit->setVisible(shown);
}

void MacroEditor::SaveEditTextCmd(const QLineEdit& sender) {
    const int i = ui::tag(sender);
    m_editCmdNum = i;
    const std::string text = ui::toCp1251(sender.text());
    if (m_store.nameMode())
        m_store.SetMacroName(m_store.GetListNum(), i, text);
    else
        m_store.SetMacroCmd(m_store.GetListNum(), i, text);
}

void MacroEditor::ShowWindowEdtHelp(QLineEdit& sender) {
    const int i = ui::tag(sender);
    m_editCmdNum = i;
    const int n = m_store.GetListNum();
    ui::setBackground(sender, ui::colors::clLime);
    m_store.WriteListCmd(n);
    // The dialog starts from the help panel's lines; whatever the panel showed a moment ago,
    // they must be this macro's.
    if (showMacroHelp) showMacroHelp(i);
    if (openDialog) openDialog();
    m_store.ReadListCmd(n);
    for (int j = 1; j <= cmdconfig::kHelpLines; ++j)
        m_store.SetMacroHelp(n, i, j, ui::toCp1251(m_controls.helpLines[static_cast<size_t>(j - 1)]->text()));
    ui::setBackground(sender, ui::colors::clWindow);
}

void MacroEditor::DelListClick() {
    const int n = m_store.GetListNum();
    m_store.ClrListCmd(n);
    m_store.ReadListCmd(n);
}

void MacroEditor::SaveFClick() {
    const bool hadFocus = m_controls.save.hasFocus();
    m_controls.save.setEnabled(false);
    m_store.SaveAllListCmd();
    m_controls.save.setEnabled(true);
    if (hadFocus) m_controls.save.setFocus(Qt::OtherFocusReason);
}

bool MacroEditor::saveBeforeClose() {
    if (!m_store.unsaved()) return true;
    switch (m_dialogs.askYesNoCancel(&m_owner, QString::fromUtf8(kSaveQuestion))) {
        case ui::Answer::Yes:
            // A save that failed (its error is shown) keeps the window and the edits, so
            // that nothing is lost; with nobody there after a signal, the close goes on.
            return m_store.SaveAllListCmd() || !m_dialogs.attended();
        case ui::Answer::No:
            return true;
        case ui::Answer::Cancel:
            break;
    }
    return false;
}

bool MacroEditor::eventFilter(QObject* watched, QEvent* event) {
    // Only the macro edit lines are watched.
    if (event->type() == QEvent::MouseButtonDblClick) ShowWindowEdtHelp(*static_cast<QLineEdit*>(watched));
    return QObject::eventFilter(watched, event);
}

}  // namespace macros
