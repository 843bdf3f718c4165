/*
 * Holds the table of sent commands, reads it from the OldCmd record file at start-up and writes it
 * back at shutdown, and fills the quick list from it. Enter in the line sends its text and Esc
 * clears it. saveHistory writes only a file that exists, which loadHistory creates when missing.
 */
#include "command_line.h"

#include <QKeyEvent>

#include "commands/history_file.h"
#include "platform/record_file.h"
#include "ui/cp1251.h"

namespace commands {

CommandLine::CommandLine(const Controls& controls, ui::Dialogs& dialogs, QWidget& owner)
    : m_controls(controls),
      m_dialogs(dialogs),
      m_owner(owner),
      m_picker(std::make_unique<ui::PickList>(controls.line, controls.quickList, controls.arrow)) {
    // Rebuilt on every opening, so the quick list is current even while adding a command does not
    // refresh it.
    m_picker->beforeOpen = [this] { ReadOldCmd(); };
    m_controls.line.installEventFilter(this);
}

CommandLine::~CommandLine() = default;

void CommandLine::loadHistory() {
    platform::removeSaveLeftovers(kFileName);
    const platform::RecordFileRead file = platform::readRecordFile(kFileName, kHistoryFileSize);
    switch (file.state) {
        case platform::RecordFileRead::State::Missing:
            // Created at once with the empty table, so that saveHistory has a file to write at
            // shutdown.
            if (auto error = platform::writeRecordFile(kFileName, encodeHistory(m_history))) showError(*error);
            break;
        case platform::RecordFileRead::State::Failed:
            // What cannot be read is not overwritten at shutdown with what little we know.
            m_keepFile = true;
            showError(file.error);
            break;
        case platform::RecordFileRead::State::Read:
            m_history = decodeHistory(file.bytes);
            break;
    }
    ReadOldCmd();
    m_controls.commandList.clear();
    // The command list is filled only here, at start-up; later additions reach only the quick
    // list.
    for (const std::string& entry : m_history.entries()) m_controls.commandList.addItem(ui::fromCp1251(entry));
}

void CommandLine::saveHistory() {
    if (m_keepFile || !platform::recordFileExists(kFileName)) return;
    if (auto error = platform::writeRecordFile(kFileName, encodeHistory(m_history))) showError(*error);
}

void CommandLine::showError(const std::string& error) {
    m_dialogs.message(&m_owner, QString::fromLatin1(kFileName) + QStringLiteral(": ") + QString::fromLocal8Bit(error));
}

void CommandLine::AddOldCmd(const std::string& command) {
    m_history.AddOldCmd(command);
    // While off, the quick list catches up when next opened.
    if (m_refreshOnAdd) ReadOldCmd();
}

void CommandLine::ReadOldCmd() {
    m_controls.quickList.clear();
    for (const std::string& entry : m_history.entries()) m_controls.quickList.addItem(ui::fromCp1251(entry));
}

bool CommandLine::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_controls.line && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Consumed even when no sender is set, so the line edit never handles Enter itself.
            if (send) send(ui::toCp1251(m_controls.line.text()));
            return true;
        }
        if (key == Qt::Key_Escape) {
            m_controls.line.clear();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace commands
