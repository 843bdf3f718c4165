#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <array>
#include <optional>
#include <string>

#include "macros/cmd_lists.h"
#include "ui/window/dialogs.h"

namespace macros {

// The 100 macro lists, held in memory for the whole run and kept in the file "CmdConfig";
// the number of the list on the panel; and the moves of one list between the store and
// the panel's buttons, edit lines, list name and list selector.
class MacroStore {
public:
    struct Controls {
        std::array<QPushButton*, cmdconfig::kMacros> buttons;
        std::array<QLineEdit*, cmdconfig::kMacros> edits;
        QLabel& listName;         // the big list-name display
        QLineEdit& listNameEdit;  // the list's name in the editor
        QComboBox& lists;         // the list selector
        QRadioButton& nameView;   // checked: the panel shows names, else command lines
    };
    MacroStore(const Controls& controls, ui::Dialogs& dialogs, QWidget& owner);

    static constexpr const char* kFileName = "CmdConfig";
    static constexpr const char* kProblemMessage = "Проблема с файлом конфигурации, он будет перезаписан";

    // Start-up: reads the lists, or rebuilds the file when it is missing or damaged; then
    // shows list 1. A file that exists but cannot be read is reported and left as it is.
    void LoadCmdConfig();

    // Shows list n on the panel. Callers pass the current list.
    void ReadListCmd(int n);
    // Stores the panel's edit lines and list-name edit into list n.
    void WriteListCmd(int n);
    // Empties list n: its name and every name, command line and help line.
    void ClrListCmd(int n);
    // Stores the panel into the current list and writes all 100 lists to the file. On
    // failure the error is shown, the old file stays as it was and false comes back.
    bool SaveAllListCmd();

    int GetListNum() const { return m_listNum; }
    // Only the list navigation moves to another list.
    void setListNum(int n) { m_listNum = n; }

    // The setters cut a text to its field.
    std::string GetMacroCmd(int n, int i) const { return m_lists.list(n).MacroCmd(i); }
    void SetMacroCmd(int n, int i, const std::string& text);
    std::string GetMacroName(int n, int i) const { return m_lists.list(n).MacroName(i); }
    void SetMacroName(int n, int i, const std::string& text);
    std::string MacroHelp(int n, int i, int j) const { return m_lists.list(n).MacroHelp(i, j); }
    void SetMacroHelp(int n, int i, int j, const std::string& text);
    std::string ListName(int n) const { return m_lists.list(n).ListName(); }
    void SetListName(int n, const std::string& text);

    // Whether the lists in memory hold something that the file does not: a text changed
    // or a list emptied since the last save, or the editor opened (leaving it saves).
    bool unsaved() const { return m_unsaved; }
    void markUnsaved() { m_unsaved = true; }

    // Names on the buttons (bold) or command lines.
    bool nameMode() const { return m_controls.nameView.isChecked(); }
    // How many characters can be typed into an edit line; a longer stored text is still
    // shown whole.
    void setEditLimit(int chars) { m_editLimit = chars; }
    int editLimit() const { return m_editLimit; }

    const CmdLists& lists() const { return m_lists; }

private:
    // Runs a change of one text and notes whether it changed anything.
    template <class Get, class Set>
    void change(Get get, Set set);
    void showError(const std::string& error);

    Controls m_controls;
    ui::Dialogs& m_dialogs;
    QWidget& m_owner;
    CmdLists m_lists;
    int m_listNum = 1;
    int m_editLimit = 50;
    bool m_unsaved = false;
    // Why the file could not be read at start-up, when it could not.
    std::optional<std::string> m_unreadable;
};

}  // namespace macros
