#include "macro_store.h"

#include "platform/record_file.h"
#include "ui/cp1251.h"
#include "ui/window/widgets.h"

namespace macros {
namespace {

constexpr int kListNameEditLimit = 150;

void setBold(QWidget& w, bool bold) {
    if (w.font().bold() == bold) return;
    QFont f = w.font();
    f.setBold(bold);
    w.setFont(f);
}

// A macro button shows an ampersand as it is, not as the mark of a shortcut key.
QString asCaption(QString text) {
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

}  // namespace

MacroStore::MacroStore(const Controls& controls, ui::Dialogs& dialogs, QWidget& owner)
    : m_controls(controls), m_dialogs(dialogs), m_owner(owner) {}

void MacroStore::LoadCmdConfig() {
    platform::removeSaveLeftovers(kFileName);
    const platform::RecordFileFill file = platform::readRecordFileInto(kFileName, m_lists.readBuffer());
    const bool read = file.state == platform::RecordFileRead::State::Read;
    if (!m_lists.acceptRead(read ? file.size : 0)) {
        if (file.state == platform::RecordFileRead::State::Failed) {
            // Lists we could not read may still be there: they are not overwritten, not now
            // and not by a save later in this run.
            m_unreadable = file.error;
            showError(file.error);
        } else {
            m_dialogs.message(&m_owner, QString::fromUtf8(kProblemMessage));
            if (auto error = platform::writeRecordFile(kFileName, m_lists.bytes())) showError(*error);
        }
    }
    m_listNum = 1;
    ReadListCmd(1);
}

void MacroStore::ReadListCmd(int n) {
    CmdConfigRecord r = m_lists.list(n);
    const bool names = nameMode();
    for (int i = 1; i <= cmdconfig::kMacros; ++i) {
        QPushButton& button = *m_controls.buttons[static_cast<std::size_t>(i - 1)];
        QLineEdit& edit = *m_controls.edits[static_cast<std::size_t>(i - 1)];
        const QString shown = ui::fromCp1251(names ? r.MacroName(i) : r.MacroCmd(i));
        const QString hint = ui::fromCp1251(names ? r.MacroCmd(i) : r.MacroName(i));
        setBold(button, names);
        setBold(edit, names);
        button.setText(asCaption(shown));
        // A button without a caption is still told apart by a screen reader; one with a
        // caption is called by it.
        button.setAccessibleName(shown.isEmpty() ? QStringLiteral("Макрос %1").arg(i) : QString());
        ui::showStoredText(edit, shown, m_editLimit);
        button.setToolTip(hint);
        edit.setToolTip(hint);
    }
    if (r.ListName().empty()) r.setListName("[" + std::to_string(n) + "]");
    const QString name = ui::fromCp1251(r.ListName());
    m_controls.listName.setText(name);
    ui::showStoredText(m_controls.listNameEdit, name, kListNameEditLimit);
    // A name wider than its control shows its start, as the selector's does.
    m_controls.listNameEdit.setCursorPosition(0);

    QStringList listNames;
    listNames.reserve(cmdconfig::kLists);
    for (int k = 1; k <= cmdconfig::kLists; ++k) listNames << ui::fromCp1251(m_lists.list(k).ListName());
    m_controls.lists.clear();
    m_controls.lists.addItems(listNames);
    m_controls.lists.setCurrentIndex(n - 1);
    // The selector shows the start of a name wider than itself, not the end where Qt leaves
    // the cursor.
    m_controls.lists.lineEdit()->setCursorPosition(0);
}

void MacroStore::WriteListCmd(int n) {
    SetListName(n, ui::toCp1251(m_controls.listNameEdit.text()));
    const bool names = nameMode();
    for (int i = 1; i <= cmdconfig::kMacros; ++i) {
        const std::string text = ui::toCp1251(m_controls.edits[static_cast<std::size_t>(i - 1)]->text());
        if (names)
            SetMacroName(n, i, text);
        else
            SetMacroCmd(n, i, text);
    }
}

void MacroStore::ClrListCmd(int n) {
    m_lists.list(n).clear();
    m_unsaved = true;
}

template <class Get, class Set>
void MacroStore::change(Get get, Set set) {
    const std::string before = get();
    set();
    if (get() != before) m_unsaved = true;
}

void MacroStore::SetMacroCmd(int n, int i, const std::string& text) {
    CmdConfigRecord r = m_lists.list(n);
    change([&] { return r.MacroCmd(i); }, [&] { r.setMacroCmd(i, text); });
}

void MacroStore::SetMacroName(int n, int i, const std::string& text) {
    CmdConfigRecord r = m_lists.list(n);
    change([&] { return r.MacroName(i); }, [&] { r.setMacroName(i, text); });
}

void MacroStore::SetMacroHelp(int n, int i, int j, const std::string& text) {
    CmdConfigRecord r = m_lists.list(n);
    change([&] { return r.MacroHelp(i, j); }, [&] { r.setMacroHelp(i, j, text); });
}

void MacroStore::SetListName(int n, const std::string& text) {
    CmdConfigRecord r = m_lists.list(n);
    change([&] { return r.ListName(); }, [&] { r.setListName(text); });
}

bool MacroStore::SaveAllListCmd() {
    WriteListCmd(m_listNum);
    if (m_unreadable) {
        showError(*m_unreadable);
        return false;
    }
    if (auto error = platform::writeRecordFile(kFileName, m_lists.bytes())) {
        showError(*error);
        return false;
    }
    m_unsaved = false;
    return true;
}

void MacroStore::showError(const std::string& error) {
    m_dialogs.message(&m_owner,
                      QString::fromLatin1(kFileName) + QStringLiteral(": ") + QString::fromLocal8Bit(error));
}

}  // namespace macros
