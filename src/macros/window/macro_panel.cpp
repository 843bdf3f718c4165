/*
 * Ties the macro panel's controls to the store: a macro button click sends its command line or
 * puts it into the command line, as the onSelection radio decides; the view radios set the edit
 * limit and redraw; the selector, its typed completion and the step buttons move the store's
 * current list and redraw it with ReadListCmd. Double-clicks swap the selector and the big
 * list-name label. One event filter watches the selector, its line edit and that label.
 */
#include "macro_panel.h"

#include <QKeyEvent>

#include "macros/cmd_config_record.h"
#include "macro_store.h"
#include "ui/cp1251.h"
#include "ui/window/widgets.h"

namespace macros {

MacroPanel::MacroPanel(const Controls& controls, MacroStore& store) : m_controls(controls), m_store(store) {
    // The selector must be editable, since lineEdit() is null on a non-editable combo box.
    QLineEdit& typed = *m_controls.lists.lineEdit();
    // Completion selects the list it completes to, as a choice from the drop-down does.
    m_controls.lists.setCompleter(nullptr);
    // textEdited comes only from typing, not from setText, so the setText inside completeListName
    // does not call it again.
    connect(&typed, &QLineEdit::textEdited, this, [this](const QString& text) { completeListName(text); });
    // activated comes only from a user's choice, not from the setCurrentIndex that ReadListCmd
    // does.
    connect(&m_controls.lists, &QComboBox::activated, this, [this] { CBListsClick(); });
    typed.installEventFilter(this);
    m_controls.lists.installEventFilter(this);
    m_controls.listName.installEventFilter(this);
}

bool MacroPanel::editorMode() const {
    return ui::tag(m_controls.editor) == 1;
}

void MacroPanel::ButtonCmdClick(const QWidget& sender) {
    // The text stays in the store's Windows-1251 bytes until it is shown.
    const std::string command = m_store.GetMacroCmd(m_store.GetListNum(), ui::tag(sender));
    if (m_controls.onSelection.isChecked()) {
        if (send) send(command);
        m_controls.sendButton.setFocus(Qt::OtherFocusReason);
    } else {
        m_controls.commandLine.setText(ui::fromCp1251(command));
        m_controls.commandLine.setFocus(Qt::OtherFocusReason);
    }
}

void MacroPanel::RBNameClick() {
    // ReadListCmd picks names or command lines from the radio button's checked state, so the radio
    // must already be switched when this runs.
    m_store.setEditLimit(50);
    m_store.ReadListCmd(m_store.GetListNum());
}

void MacroPanel::RbDataClick() {
    m_store.setEditLimit(250);
    m_store.ReadListCmd(m_store.GetListNum());
}

void MacroPanel::CBListsClick() {
    // An empty selector has index -1, so n is 0 and nothing happens.
    const int n = m_controls.lists.currentIndex() + 1;
    if (n < 1 || n > cmdconfig::kLists) return;
    m_store.setListNum(n);
    m_store.ReadListCmd(n);
    // At list 1 the down button is disabled; at list kLists the up button is.
    m_controls.listDec.setEnabled(n > 1);
    m_controls.listInc.setEnabled(n < cmdconfig::kLists);
}

void MacroPanel::CBListsDblClick() {
    m_controls.lists.hide();
    m_controls.listName.setText(ui::fromCp1251(m_store.ListName(m_store.GetListNum())));
    m_controls.listName.show();
}

void MacroPanel::STListNameDblClick() {
    // While a command file is loaded the label holds its title, so the selector stays hidden.
    if (commandFileLoaded && commandFileLoaded()) return;
    m_controls.lists.show();
    m_controls.listName.hide();
}

void MacroPanel::ListIncClick() {
    m_controls.listDec.setEnabled(true);
    // The edit lines go into the list being left, before the bound check, so they are kept even at
    // the last list.
    if (editorMode()) m_store.WriteListCmd(m_store.GetListNum());
    if (m_store.GetListNum() >= cmdconfig::kLists) return;
    m_store.setListNum(m_store.GetListNum() + 1);
    m_store.ReadListCmd(m_store.GetListNum());
    if (m_store.GetListNum() == cmdconfig::kLists) m_controls.listInc.setEnabled(false);
}

void MacroPanel::ListDecClick() {
    m_controls.listInc.setEnabled(true);
    if (editorMode()) m_store.WriteListCmd(m_store.GetListNum());
    if (m_store.GetListNum() <= 1) return;
    m_store.setListNum(m_store.GetListNum() - 1);
    m_store.ReadListCmd(m_store.GetListNum());
    if (m_store.GetListNum() == 1) m_controls.listDec.setEnabled(false);
}

// Typing into the selector completes to the first list whose name begins with what was
// typed and selects that list; the completed part stays selected, so that the next key
// replaces it. Taking characters away completes nothing.
void MacroPanel::completeListName(const QString& typed) {
    // The key press reaches the event filter before textEdited, so Backspace does not complete
    // back what it removed.
    if (m_deleting || typed.isEmpty()) return;
    QComboBox& lists = m_controls.lists;
    int index = -1;
    // The first matching item wins; the loop ends as soon as index is set.
    for (int k = 0; k < lists.count() && index < 0; ++k)
        if (lists.itemText(k).startsWith(typed, Qt::CaseInsensitive)) index = k;
    if (index < 0) return;
    lists.setCurrentIndex(index);
    CBListsClick();
    const QString full = lists.itemText(index);
    lists.lineEdit()->setText(full);
    // E.g. typed "ab" and full "abcde": start 5, length -3 selects "cde" and leaves the cursor at
    // 2.
    lists.lineEdit()->setSelection(static_cast<int>(full.size()),
                                   -static_cast<int>(full.size() - typed.size()));
}

bool MacroPanel::eventFilter(QObject* watched, QEvent* event) {
    // Key presses and double-clicks can land on the combo box or on its line edit.
    const bool selector = watched == &m_controls.lists || watched == m_controls.lists.lineEdit();
    if (selector && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Every key press resets the flag, so only the latest key counts.
        m_deleting = key == Qt::Key_Backspace || key == Qt::Key_Delete;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (selector) CBListsDblClick();
        if (watched == &m_controls.listName) STListNameDblClick();
    }
    // Nothing is consumed; each event goes on to its widget.
    return QObject::eventFilter(watched, event);
}

}  // namespace macros
