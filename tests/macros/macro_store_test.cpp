#include "macros/window/macro_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cstring>
#include <memory>

#include "platform/record_file.h"
#include "support/cmd_config_image.h"
#include "support/file_bytes.h"
#include "support/file_faults.h"
#include "support/form_fixture.h"
#include "support/test_main.h"
#include "ui/window/widgets.h"

using testing_support::CmdConfigImage;
using testing_support::FormFixture;

namespace {

const QString kFile = QStringLiteral("CmdConfig");

QStringList entries() {
    return QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDir::Name);
}

}  // namespace

// The 100 macro lists and their file, in a running main window.
class MacroStoreTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FormFixture> m_fx;
    std::unique_ptr<app::TForm1> m_form;

    macros::MacroStore& store() { return m_form->macroStore(); }
    QComboBox& selector() { return ui::child<QComboBox>(*m_form, "CBLists"); }
    void start() { m_form = m_fx->makeForm(); }
    void chooseList(int n) {
        selector().setCurrentIndex(n - 1);
        emit selector().activated(n - 1);
    }
    QString problem() const { return QString::fromUtf8(macros::MacroStore::kProblemMessage); }

private slots:
    void init() { m_fx = std::make_unique<FormFixture>(); }
    void cleanup() {
        m_form.reset();
        ::chmod(".", 0700);
        m_fx.reset();
    }

    // What start-up makes of the file it finds.
    void startupFile_data() {
        QTest::addColumn<QByteArray>("file");  // "<none>": no file
        QTest::addColumn<bool>("rebuilt");
        CmdConfigImage kept;
        kept.setListName(2, "Kept");
        kept.setMacroName(1, 1, "Reset");
        kept.setMacroCmd(1, 1, "ATZ");
        CmdConfigImage badMark = kept;
        badMark.setMark(57, 0);
        CmdConfigImage stray = kept;
        stray.append("stray");
        CmdConfigImage extra(101);
        extra.setListName(2, "Kept");
        extra.setMacroName(1, 1, "Reset");
        extra.setMacroCmd(1, 1, "ATZ");
        CmdConfigImage short99(99);
        QTest::newRow("no file") << QByteArray("<none>") << true;
        QTest::newRow("99 records") << qb(short99.bytes()) << true;
        QTest::newRow("bad mark in record 57") << qb(badMark.bytes()) << true;
        QTest::newRow("100 records") << qb(kept.bytes()) << false;
        QTest::newRow("101 records") << qb(extra.bytes()) << false;
        QTest::newRow("100 records and stray bytes") << qb(stray.bytes()) << false;
    }
    void startupFile() {
        QFETCH(QByteArray, file);
        QFETCH(bool, rebuilt);
        QFile::remove(kFile);
        if (file != "<none>") {
            QFile f(kFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file);
        }
        start();
        if (rebuilt) {
            QCOMPARE(m_fx->dialogs.messages(), QStringList{problem()});
            // Every list anew, those read correctly included.
            QVERIFY(readFile(kFile) == qb(CmdConfigImage().bytes()));
            QCOMPARE(store().ListName(2), std::string("List 2"));
            QCOMPARE(m_form->macroButton(1).text(), QString());
        } else {
            QVERIFY(m_fx->dialogs.messages().isEmpty());
            QVERIFY(readFile(kFile) == file);  // nothing written at start-up
            QCOMPARE(store().ListName(2), std::string("Kept"));
            QCOMPARE(m_form->macroButton(1).text(), QStringLiteral("Reset"));
            // The next save leaves exactly the 100 lists.
            QVERIFY(store().SaveAllListCmd());
            QVERIFY(readFile(kFile) == file.left(10258000));
        }
        QCOMPARE(store().GetListNum(), 1);
        QCOMPARE(selector().count(), 100);
        QCOMPARE(selector().currentIndex(), 0);
        QCOMPARE(ui::caption(ui::child(*m_form, "STListName")), QStringLiteral("List 1"));
        QCOMPARE(selector().itemText(99), QStringLiteral("List 100"));
    }

    // A list without a name is shown as its number in brackets and saved so; lists never
    // shown keep their empty name.
    void emptyListNameShownAsItsNumber() {
        CmdConfigImage image;
        image.setListName(12, "");
        image.setListName(13, "");
        QVERIFY(image.writeTo(kFile));
        start();
        QCOMPARE(selector().itemText(11), QString());
        chooseList(12);
        QCOMPARE(ui::caption(ui::child(*m_form, "STListName")), QStringLiteral("[12]"));
        QCOMPARE(selector().itemText(11), QStringLiteral("[12]"));
        QCOMPARE(ui::child<QLineEdit>(*m_form, "ListNameEDT").text(), QStringLiteral("[12]"));
        QVERIFY(store().SaveAllListCmd());
        image.setListName(12, "[12]");
        QVERIFY(readFile(kFile) == qb(image.bytes()));
    }

    // Texts longer than the edit lines' typing limits are shown whole and stored back whole.
    void longestTextsSurviveTheEditLines() {
        CmdConfigImage image;
        const std::string name(51, 'n'), command(251, 'c'), listName(151, 'l');
        image.setMacroName(1, 3, name);
        image.setMacroCmd(1, 3, command);
        image.setListName(1, listName);
        QVERIFY(image.writeTo(kFile));
        start();
        QCOMPARE(m_form->macroEdit(3).text().size(), 51);
        ui::child<QRadioButton>(*m_form, "RbData").setChecked(true);
        QCOMPARE(m_form->macroEdit(3).text().size(), 251);
        QCOMPARE(m_form->macroEdit(4).maxLength(), 250);
        QCOMPARE(ui::child<QLineEdit>(*m_form, "ListNameEDT").text().size(), 151);
        QVERIFY(store().SaveAllListCmd());
        QVERIFY(readFile(kFile) == qb(image.bytes()));
    }

    // The panel's edit lines and list-name edit go into the current list, in the field the
    // view shows; the other field stays.
    void saveStoresThePanelFirst() {
        CmdConfigImage image;
        image.setMacroCmd(1, 5, "ATI");
        QVERIFY(image.writeTo(kFile));
        start();
        m_form->macroEdit(5).setText(QStringLiteral("Info"));
        ui::child<QLineEdit>(*m_form, "ListNameEDT").setText(QStringLiteral("Modem"));
        QVERIFY(store().SaveAllListCmd());
        image.setMacroName(1, 5, "Info");
        image.setListName(1, "Modem");
        QVERIFY(readFile(kFile) == qb(image.bytes()));
        QCOMPARE(store().GetMacroCmd(1, 5), std::string("ATI"));
    }

    // Emptying a list touches that list only; showing it again names it by its number.
    void clearingAList() {
        CmdConfigImage image;
        for (int n : {11, 12, 13}) {
            image.setMacroName(n, 1, "name");
            image.setMacroCmd(n, 1, "cmd");
            image.setMacroHelp(n, 1, 12, "help");
        }
        QVERIFY(image.writeTo(kFile));
        start();
        chooseList(12);
        store().ClrListCmd(12);
        store().ReadListCmd(12);
        QCOMPARE(store().ListName(12), std::string("[12]"));
        QCOMPARE(store().GetMacroName(12, 1), std::string());
        QCOMPARE(store().GetMacroCmd(12, 1), std::string());
        QCOMPARE(store().MacroHelp(12, 1, 12), std::string());
        QCOMPARE(m_form->macroButton(1).text(), QString());
        for (int n : {11, 13}) {
            QCOMPARE(store().GetMacroName(n, 1), std::string("name"));
            QCOMPARE(store().MacroHelp(n, 1, 12), std::string("help"));
        }
        // Nothing reaches the file before a save.
        QVERIFY(readFile(kFile) == qb(image.bytes()));
    }

    // A file that exists but cannot be read is reported with the system's words and left
    // as it is, now and by later saves; the program runs with empty lists.
    void unreadableFileIsLeftAlone_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << "folder";
        QTest::newRow("named pipe") << "fifo";
    }
    void unreadableFileIsLeftAlone() {
        QFETCH(QString, kind);
        QFile::remove(kFile);
        if (kind == "folder") QVERIFY(QDir().mkdir(kFile));
        if (kind == "fifo") QCOMPARE(::mkfifo("CmdConfig", 0644), 0);
        start();
        const QString error = QStringLiteral("CmdConfig: ") + QString::fromUtf8(platform::kNotARegularFile);
        QCOMPARE(m_fx->dialogs.messages(), QStringList{error});
        QCOMPARE(store().ListName(7), std::string("List 7"));
        QVERIFY(!store().SaveAllListCmd());
        QCOMPARE(m_fx->dialogs.messages(), (QStringList{error, error}));
        struct stat st {};
        QCOMPARE(::lstat("CmdConfig", &st), 0);
        QCOMPARE(st.st_mode & S_IFMT, kind == "folder" ? mode_t(S_IFDIR) : mode_t(S_IFIFO));
    }

    // A file that can be read but not written is used as it is; a save reports why it could
    // not write and leaves the file as it was.
    void readOnlyFileIsUsed() {
        CmdConfigImage image;
        image.setMacroName(1, 1, "Reset");
        QVERIFY(image.writeTo(kFile));
        QCOMPARE(::chmod("CmdConfig", 0444), 0);
        QCOMPARE(::chmod(".", 0755), 0);
        start();
        QVERIFY(m_fx->dialogs.messages().isEmpty());
        QCOMPARE(m_form->macroButton(1).text(), QStringLiteral("Reset"));
        m_form->macroEdit(1).setText(QStringLiteral("Changed"));
        bool saved = true;
        {
            testing_support::AsOrdinaryUser user;
            saved = store().SaveAllListCmd();
        }
        QVERIFY(!saved);
        QCOMPARE(m_fx->dialogs.messages(),
                 QStringList{QStringLiteral("CmdConfig: ") + QString::fromLocal8Bit(std::strerror(EACCES))});
        QVERIFY(readFile(kFile) == qb(image.bytes()));
        QCOMPARE(entries(), (QStringList{"CfgTerminal", "CmdConfig", "OldCmd"}));
    }

    // A save that stops after part of its bytes leaves the old file whole, and the next
    // start loads it without rebuilding anything.
    void saveStoppedPartWayKeepsTheOldFile() {
        CmdConfigImage image;
        image.setMacroName(1, 1, "Old");
        QVERIFY(image.writeTo(kFile));
        start();
        m_form->macroEdit(1).setText(QStringLiteral("New"));
        bool saved = true;
        {
            testing_support::FileSizeLimit limit(5 * 1024 * 1024);
            saved = store().SaveAllListCmd();
        }
        QVERIFY(!saved);
        QCOMPARE(m_fx->dialogs.messages(),
                 QStringList{QStringLiteral("CmdConfig: ") + QString::fromLocal8Bit(std::strerror(EFBIG))});
        QVERIFY(readFile(kFile) == qb(image.bytes()));
        QCOMPARE(entries(), (QStringList{"CfgTerminal", "CmdConfig", "OldCmd"}));
        m_form.reset();
        m_fx->dialogs.clear();
        start();
        QVERIFY(m_fx->dialogs.messages().isEmpty());
        QCOMPARE(m_form->macroButton(1).text(), QStringLiteral("Old"));
    }

    // What a save killed in an earlier run left beside the file is cleared away.
    void leftoverOfAKilledSaveIsRemovedAtStart() {
        const QString leftover = QStringLiteral(".CmdConfig.saving-%1").arg(testing_support::deadPid());
        QVERIFY(CmdConfigImage(50).writeTo(leftover));
        start();
        QVERIFY(!QFile::exists(leftover));
        QVERIFY(m_fx->dialogs.messages().isEmpty());
    }
};

SARVIK_TEST_MAIN(MacroStoreTest)
#include "macro_store_test.moc"
