#pragma once

#include <QLabel>
#include <QLineEdit>
#include <array>
#include <functional>
#include <optional>

#include "macros/cmd_config_record.h"
#include "ui/window/close_box_dialog.h"

namespace macros {

class MacroStore;

// The macro editor dialog: one macro's name, command line and twelve help lines. Every
// change takes effect at once: name and command line in the store, the help lines on the
// main window's help panel, from where the editor takes them when the dialog has closed.
// Enter steps to the next field and, in the last help line, closes the dialog; Backspace in
// an empty field steps back. There is nothing to cancel, so Esc does not close it.
class TFormEditHelpCmd final : public ui::CloseBoxDialog {
    Q_OBJECT
public:
    explicit TFormEditHelpCmd(QWidget* parent = nullptr);

    static constexpr int kDesignClientWidth = 376;
    static constexpr int kDesignClientHeight = 370;
    static constexpr int kDesignFieldWidth = 361;

    // What the dialog edits: the store's current list, the macro the editor chose, and the
    // main window's help panel.
    struct Link {
        MacroStore& store;
        std::array<QLabel*, cmdconfig::kHelpLines> helpLines;
        std::function<int()> EditCmdNum;
    };
    void attach(const Link& link);

    // Loads the macro; runs each time the dialog opens.
    void FormActivate();
    void CmdNameChange();
    void CmdDataChange();
    void EditChange(const QLineEdit& sender);
    void FormCanResize(int width);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where Enter and Backspace (in an empty field) take the focus from field `at` of the
    // fields in order: the name, the command line, the twelve help lines.
    void keyPressed(int at, int key);

    QLineEdit* m_cmdName;
    QLineEdit* m_cmdData;
    std::array<QLineEdit*, cmdconfig::kHelpLines> m_helpEdits{};
    std::array<QLineEdit*, cmdconfig::kHelpLines + 2> m_fields{};
    std::optional<Link> m_link;
};

}  // namespace macros
