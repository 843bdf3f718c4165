#pragma once

#include <QString>
#include <functional>

#include "dialogs.h"

namespace ui {

// Passes every message and dialog on to the dialogs it wraps, until nobody is there to
// answer them: once the program is told to end (a logout, Ctrl+C), a message box would
// wait for ever for an OK. From then on messages go to the error stream and dialogs are
// not shown.
class ReportingDialogs final : public Dialogs {
public:
    explicit ReportingDialogs(Dialogs& shown, std::function<void(const QString&)> report = {});

    void message(QWidget* parent, const QString& text) override;
    void runModal(QDialog& dialog) override;
    std::optional<QString> openFileName(QWidget* parent) override;
    // Unattended, every question is answered "Да": a close asked by a signal keeps what
    // the user made.
    Answer askYesNoCancel(QWidget* parent, const QString& question) override;

    void setUnattended() { m_unattended = true; }
    bool unattended() const { return m_unattended; }
    bool attended() const override { return !m_unattended; }

private:
    Dialogs& m_shown;
    std::function<void(const QString&)> m_report;
    bool m_unattended = false;
};

}  // namespace ui
