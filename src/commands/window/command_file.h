#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QObject>
#include <QPushButton>
#include <QRadioButton>
#include <functional>
#include <string>

#include "commands/command_list.h"
#include "ui/window/dialogs.h"

namespace commands {

class CommandLine;
class SendModes;

// A text file of commands, listed in place of the macro buttons and played back through
// the send modes; "Из файла" loads one, "Назад" leaves the view.
class CommandFile final : public QObject {
    Q_OBJECT
public:
    struct Controls {
        QPushButton& readFile;  // tag 1 while a file is loaded
        QListWidget& list;
        QLabel& title;
        QPushButton& sendStart;
        QCheckBox& cyclic;
        // What the view hides while it is shown.
        QComboBox& lists;
        QPushButton& editor;
        QRadioButton& nameView;
        QRadioButton& commandView;
        // The send modes that decide what taking an entry does.
        QRadioButton& onSelection;
        QRadioButton& afterAnswer;
        QRadioButton& periodic;
        QLineEdit& commandLine;
    };
    CommandFile(const Controls& controls, CommandList& commands, SendModes& sendModes,
                CommandLine& commandLine, ui::Dialogs& dialogs, QWidget& owner);

    static constexpr const char* kBigFileMessage = "Большой файл";

    void ButtonReadFileClick();
    void SendStartClick();
    // The user took entry `row` of the list.
    void OldCmdListClick(int row);

    bool loaded() const { return m_commands.loaded; }
    // The title reaches from its left edge to the "Назад" button; the window's width rules
    // call this after they have moved the button.
    void fitTitle();

    // Sends one command (Windows-1251) through the send pipeline.
    std::function<void(const std::string&)> send;
    // The name of the macro list on the panel, shown again when the view is left.
    std::function<std::string()> listName;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load(const QString& path);
    void leave();
    void takeSelected();

    Controls m_controls;
    CommandList& m_commands;
    SendModes& m_sendModes;
    CommandLine& m_commandLine;
    ui::Dialogs& m_dialogs;
    QWidget& m_owner;
    QString m_titleHint;
    bool m_pressedSelected = false;  // the entry under the last mouse press was already taken
};

}  // namespace commands
