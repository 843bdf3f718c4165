#pragma once

#include <QString>
#include <optional>

class QDialog;
class QWidget;

namespace ui {

// The answers to a question of "Да", "Нет" and "Отмена".
enum class Answer { Yes, No, Cancel };

// Every message box, modal dialog and file-open dialog of the terminal goes through here.
// A modal runs a nested event loop, so timer ticks keep arriving while it is open; the
// callers guard themselves against that re-entry.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A plain message with an OK button; returns when the user has closed it.
    virtual void message(QWidget* parent, const QString& text) = 0;

    // Shows a dialog that already exists modally and returns when it is closed.
    virtual void runModal(QDialog& dialog) = 0;

    // The standard open-file dialog with no file-type filter; nothing when cancelled.
    virtual std::optional<QString> openFileName(QWidget* parent) = 0;

    // A question with the answers "Да" (focused), "Нет" and "Отмена"; closing it by the
    // keyboard answers "Отмена".
    virtual Answer askYesNoCancel(QWidget* parent, const QString& question) = 0;

    // Whether somebody is there to read and answer; not after a termination signal.
    virtual bool attended() const { return true; }
};

class QtDialogs final : public Dialogs {
public:
    void message(QWidget* parent, const QString& text) override;
    void runModal(QDialog& dialog) override;
    std::optional<QString> openFileName(QWidget* parent) override;
    Answer askYesNoCancel(QWidget* parent, const QString& question) override;
};

}  // namespace ui
