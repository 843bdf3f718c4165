#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QRadioButton>
#include <functional>
#include <string>

namespace macros {

class MacroStore;

// The 48 macro buttons and what sits above them: the list selector, the big list-name
// display, the name/command-line view and the list-stepping buttons of the editor.
class MacroPanel final : public QObject {
    Q_OBJECT
public:
    struct Controls {
        QRadioButton& nameView;     // "Имя команды"
        QRadioButton& commandView;  // "Командная строка"
        QComboBox& lists;
        QLabel& listName;
        QPushButton& listDec;
        QPushButton& listInc;
        QPushButton& editor;  // its tag is 1 in editor mode
        QRadioButton& onSelection;
        QLineEdit& commandLine;
        QPushButton& sendButton;
    };
    MacroPanel(const Controls& controls, MacroStore& store);

    // A click on a macro button; the button's tag is its macro number.
    void ButtonCmdClick(const QWidget& sender);
    void RBNameClick();
    void RbDataClick();
    void CBListsClick();
    void CBListsDblClick();
    void STListNameDblClick();
    void ListIncClick();
    void ListDecClick();

    bool editorMode() const;

    // Sends one command (Windows-1251) through the send pipeline.
    std::function<void(const std::string&)> send;
    // Whether a command file is loaded; its view uses the list-name display for its title.
    std::function<bool()> commandFileLoaded;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void completeListName(const QString& typed);

    Controls m_controls;
    MacroStore& m_store;
    bool m_deleting = false;  // the key being typed into the selector takes text away
};

}  // namespace macros
