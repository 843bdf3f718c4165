#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "commands/history.h"
#include "ui/window/dialogs.h"
#include "ui/window/pick_list.h"

namespace commands {

// The command line and the history of sent commands: Enter sends, Esc empties, the Down
// arrow opens the quick list of the last 50 commands. The history lives in the file
// "OldCmd" between runs.
class CommandLine final : public QObject {
    Q_OBJECT
public:
    struct Controls {
        QLineEdit& line;
        QListWidget& quickList;
        QLabel& arrow;
        QListWidget& commandList;
    };
    CommandLine(const Controls& controls, ui::Dialogs& dialogs, QWidget& owner);
    ~CommandLine() override;

    static constexpr const char* kFileName = "OldCmd";

    // Start-up: reads the file, or creates it with 50 empty slots when it is missing.
    void loadHistory();
    // Shutdown: writes the table back if the file is still there.
    void saveHistory();

    void AddOldCmd(const std::string& command);
    void ReadOldCmd();

    // While set, every recorded command refreshes the quick list at once.
    void setRefreshOnAdd(bool on) { m_refreshOnAdd = on; }

    const History& history() const { return m_history; }
    ui::PickList& picker() const { return *m_picker; }

    // Sends a command line's text (Windows-1251).
    std::function<void(const std::string&)> send;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showError(const std::string& error);

    Controls m_controls;
    ui::Dialogs& m_dialogs;
    QWidget& m_owner;
    History m_history;
    std::unique_ptr<ui::PickList> m_picker;
    bool m_refreshOnAdd = false;
    bool m_keepFile = false;
};

}  // namespace commands
