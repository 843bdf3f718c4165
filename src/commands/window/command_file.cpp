#include "command_file.h"

#include <QFile>
#include <QMouseEvent>
#include <cstddef>

#include "commands/command_file_lines.h"
#include "command_line.h"
#include "platform/text_file.h"
#include "send_modes.h"
#include "ui/cp1251.h"
#include "ui/window/widgets.h"

namespace commands {
namespace {

// A line the list leaves out is read on to its end, but only so far: a file of one endless
// line (a disk image, a dump of a device) would hold the window for as long as it is long.
// No text file of commands has a line this long.
constexpr std::size_t kLongestLineRead = 64 * 1024;

}  // namespace

CommandFile::CommandFile(const Controls& controls, CommandList& commands, SendModes& sendModes,
                         CommandLine& commandLine, ui::Dialogs& dialogs, QWidget& owner)
    : m_controls(controls),
      m_commands(commands),
      m_sendModes(sendModes),
      m_commandLine(commandLine),
      m_dialogs(dialogs),
      m_owner(owner),
      m_titleHint(controls.title.toolTip()) {
    // An entry is taken when the selection moves to it, by mouse or by key, and when the
    // entry already selected is clicked again.
    connect(&m_controls.list, &QListWidget::itemSelectionChanged, this, [this] { takeSelected(); });
    connect(&m_controls.list, &QListWidget::clicked, this, [this](const QModelIndex& index) {
        if (m_pressedSelected) OldCmdListClick(index.row());
    });
    m_controls.list.viewport()->installEventFilter(this);
}

void CommandFile::ButtonReadFileClick() {
    if (ui::tag(m_controls.readFile) == 1) {
        leave();
        return;
    }
    if (const std::optional<QString> path = m_dialogs.openFileName(&m_owner)) load(*path);
}

void CommandFile::load(const QString& path) {
    m_controls.readFile.setText(QStringLiteral("Назад"));
    ui::setTag(m_controls.readFile, 1);
    m_commands.loaded = true;
    m_commands.entries.clear();
    m_sendModes.restartPlayback();
    m_commandLine.setRefreshOnAdd(false);

    for (QWidget* w : std::initializer_list<QWidget*>{&m_controls.lists, &m_controls.editor,
                                                      &m_controls.nameView, &m_controls.commandView})
        w->hide();
    m_controls.title.setToolTip(QString());
    fitTitle();
    m_controls.title.setText(path);
    m_controls.title.show();

    m_controls.cyclic.show();
    m_controls.cyclic.setEnabled(m_controls.afterAnswer.isChecked() || m_controls.periodic.isChecked());
    m_controls.list.show();
    m_controls.list.setEnabled(true);
    m_controls.sendStart.show();

    m_controls.list.clear();
    CommandFileLines lines;
    // What sarvik-run checks the answers against is for it alone: sent, "=> contains OK"
    // would reach the device as a command.
    lines.separateExpectations();
    lines.stopAtLineLength(kLongestLineRead);
    const std::optional<std::string> error =
        platform::readFileInPieces(QFile::encodeName(path).toStdString(),
                                   [&lines](std::string_view piece) { return lines.feed(piece); });
    if (error) {
        // Nothing half-read is played back: the list stays empty until "Назад".
        m_dialogs.message(&m_owner, path + QStringLiteral(": ") + QString::fromLocal8Bit(*error));
        return;
    }
    lines.finish();
    m_commands.entries = lines.commands();
    for (const std::string& command : m_commands.entries) m_controls.list.addItem(ui::fromCp1251(command));
    // Reading ended before the end of the file, at its 500th line or inside an endless one.
    if (lines.full() || lines.stoppedInLine())
        m_dialogs.message(&m_owner, QString::fromUtf8(kBigFileMessage));
}

void CommandFile::leave() {
    m_controls.readFile.setText(QStringLiteral("Из файла"));
    ui::setTag(m_controls.readFile, 0);
    m_commands.loaded = false;
    m_commands.entries.clear();
    m_commandLine.setRefreshOnAdd(true);

    m_controls.title.setText(listName ? ui::fromCp1251(listName()) : QString());
    m_controls.title.setToolTip(m_titleHint);
    // Back to the selector's width, which the list-name display shares outside this view.
    m_controls.title.resize(m_controls.lists.width(), m_controls.title.height());
    m_controls.title.hide();

    m_controls.list.clear();
    m_controls.list.hide();
    m_controls.cyclic.hide();
    m_controls.sendStart.hide();
    for (QWidget* w : std::initializer_list<QWidget*>{&m_controls.editor, &m_controls.lists,
                                                      &m_controls.nameView, &m_controls.commandView})
        w->show();
}

void CommandFile::fitTitle() {
    QLabel& title = m_controls.title;
    title.resize(title.x() + m_controls.readFile.x() - 20, title.height());
}

void CommandFile::SendStartClick() {
    m_sendModes.StartSendCommands();
}

void CommandFile::OldCmdListClick(int row) {
    if (!loaded() || row < 0 || row >= static_cast<int>(m_commands.entries.size())) return;
    const std::string command = m_commands.entries[static_cast<std::size_t>(row)];
    m_controls.list.setEnabled(false);
    if (m_controls.onSelection.isChecked()) {
        if (send) send(command);
    } else {
        m_controls.commandLine.setText(ui::fromCp1251(command));
    }
    m_controls.list.setEnabled(true);
    m_controls.commandLine.setFocus(Qt::OtherFocusReason);
}

void CommandFile::takeSelected() {
    const QList<QListWidgetItem*> selected = m_controls.list.selectedItems();
    if (!selected.isEmpty()) OldCmdListClick(m_controls.list.row(selected.first()));
}

bool CommandFile::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_controls.list.viewport() && event->type() == QEvent::MouseButtonPress) {
        const QListWidgetItem* item =
            m_controls.list.itemAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        m_pressedSelected = item != nullptr && item->isSelected();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace commands
