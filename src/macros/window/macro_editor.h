#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <array>
#include <functional>

#include "macros/cmd_config_record.h"
#include "ui/window/dialogs.h"

namespace macros {

class MacroStore;

// Editing the macros in place: "Редактор" puts edit lines over the macro buttons and an edit
// line for the list's name over the selector; every keystroke goes into the store at once;
// a double-click on an edit line opens the macro editor dialog; "Назад" and "Сохранить"
// write all lists to the file.
class MacroEditor final : public QObject {
    Q_OBJECT
public:
    struct Controls {
        QPushButton& editor;  // "Редактор"/"Назад", its tag 1 in editor mode
        QComboBox& lists;
        QLabel& listName;  // the big list-name display
        QLineEdit& listNameEdit;
        QPushButton& clear;  // "Очистить"
        QPushButton& save;   // "Сохранить"
        QPushButton& listDec;
        QPushButton& listInc;
        QLabel& logStatus;  // the log file's status line, which the editor's hint covers
        QLabel& hint;       // "Двойной клик по команде ..."
        QPushButton& sentCommands;
        QPushButton& readFile;  // "Из файла"
        std::array<QPushButton*, cmdconfig::kMacros> buttons;
        std::array<QLineEdit*, cmdconfig::kMacros> edits;
        std::array<QLabel*, cmdconfig::kHelpLines> helpLines;  // the help panel's lines
    };
    MacroEditor(const Controls& controls, MacroStore& store, ui::Dialogs& dialogs, QWidget& owner);

    static constexpr const char* kSaveQuestion = "Сохранить изменения  макросов?";

    void EditAllCmdClick();
    // The change handler of every macro edit line.
    void SaveEditTextCmd(const QLineEdit& sender);
    // A double-click on a macro edit line.
    void ShowWindowEdtHelp(QLineEdit& sender);
    void DelListClick();
    void SaveFClick();

    bool editorMode() const;
    // The macro that the macro editor dialog works on.
    int EditCmdNum() const { return m_editCmdNum; }

    // Before the main window closes: asks whether to write the lists when anything is not
    // written yet, and writes them on "Да". Returns false when the user chose to stay.
    bool saveBeforeClose();

    // Opens the macro editor dialog modally.
    std::function<void()> openDialog;
    // Shows the help lines of macro n (1..48) on the help panel.
    std::function<void(int n)> showMacroHelp;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void enter();
    void leave();
    void showEditLines(bool shown);

    Controls m_controls;
    MacroStore& m_store;
    ui::Dialogs& m_dialogs;
    QWidget& m_owner;
    int m_editCmdNum = 1;
};

}  // namespace macros
