#include "macros/window/macro_editor.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>

#include "macros/window/edit_help_cmd_dialog.h"
#include "macros/window/macro_panel.h"
#include "macros/window/macro_store.h"
#include "support/cmd_config_image.h"
#include "support/file_bytes.h"
#include "support/form_fixture.h"
#include "support/test_main.h"
#include "ui/window/widgets.h"

using testing_support::CmdConfigImage;
using testing_support::FormFixture;
using testing_support::RecordingDialogs;

namespace {}  // namespace

// Editing macros in place on the panel: the editor's controls, typing straight into the
// store, emptying a list, the dialog on a double-click, and the writes of CmdConfig.
class MacroEditorTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FormFixture> m_fx;
    std::unique_ptr<app::TForm1> m_form;

    template <class T = QWidget>
    T& w(const char* name) {
        return ui::child<T>(*m_form, name);
    }
    macros::MacroStore& store() { return m_form->macroStore(); }
    void chooseList(int n) {
        auto& selector = w<QComboBox>("CBLists");
        selector.setCurrentIndex(n - 1);
        emit selector.activated(n - 1);
    }
    void clickEditor() { QTest::mouseClick(&w("EditAllCmd"), Qt::LeftButton); }

    // Lists 11, 12 and 13 with a macro each; list 4 with macro 9 for the dialog.
    static CmdConfigImage lists() {
        CmdConfigImage image;
        for (int n : {11, 12, 13}) {
            image.setMacroName(n, 2, "Name " + std::to_string(n));
            image.setMacroCmd(n, 2, "CMD" + std::to_string(n));
            image.setMacroHelp(n, 2, 12, "Help " + std::to_string(n));
        }
        image.setMacroName(1, 5, "Five");
        image.setMacroCmd(1, 5, "AT5");
        return image;
    }

private slots:
    void init() {
        m_fx = std::make_unique<FormFixture>();
        QVERIFY(lists().writeTo(QStringLiteral("CmdConfig")));
        m_form = m_fx->makeForm();
        m_form->show();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }
    void cleanup() {
        m_form.reset();
        m_fx.reset();
    }

    // "Редактор" puts the editor's controls in place of the selector, the log-file status,
    // "Из файла" and the macro buttons; "Назад" puts them back.
    void enteringAndLeaving() {
        clickEditor();
        QCOMPARE(ui::caption(w("EditAllCmd")), QStringLiteral("Назад"));
        QCOMPARE(ui::tag(w("EditAllCmd")), 1);
        for (const char* shown : {"ListNameEDT", "DelList", "SaveF", "ListInc", "ListDec", "StaticText1"})
            QVERIFY2(w(shown).isVisible(), shown);
        for (const char* hidden : {"CBLists", "STLog", "OldCommandsBT", "ButtonReadFile"})
            QVERIFY2(!w(hidden).isVisible(), hidden);
        // "Очистить" and "Сохранить" share one place without covering each other.
        QCOMPARE(w("DelList").geometry().united(w("SaveF").geometry()), QRect(388, 32, 93, 33));
        QVERIFY(!w("DelList").geometry().intersects(w("SaveF").geometry()));
        QCOMPARE(w("MainPanel").childAt(w("DelList").geometry().center()), &w("DelList"));
        QCOMPARE(w("MainPanel").childAt(w("SaveF").geometry().center()), &w("SaveF"));
        QCOMPARE(ui::background(w("StaticText1")), ui::colors::clYellow);
        QCOMPARE(w("StaticText1").geometry(), w("STLog").geometry());
        QCOMPARE(ui::caption(w("ListNameEDT")), QStringLiteral("List 1"));
        for (int i = 1; i <= 48; ++i) {
            QVERIFY(!m_form->macroButton(i).isVisible());
            QVERIFY(m_form->macroEdit(i).isVisible());
            QCOMPARE(m_form->macroEdit(i).geometry(), m_form->macroButton(i).geometry());
        }
        QCOMPARE(m_form->macroEdit(5).text(), QStringLiteral("Five"));

        clickEditor();
        QCOMPARE(ui::caption(w("EditAllCmd")), QStringLiteral("Редактор"));
        QCOMPARE(ui::tag(w("EditAllCmd")), 0);
        for (const char* shown : {"CBLists", "STLog", "ButtonReadFile"}) QVERIFY2(w(shown).isVisible(), shown);
        for (const char* hidden :
             {"ListNameEDT", "DelList", "SaveF", "ListInc", "ListDec", "StaticText1", "STListName", "OldCommandsBT"})
            QVERIFY2(!w(hidden).isVisible(), hidden);
        for (int i = 1; i <= 48; ++i) {
            QVERIFY(m_form->macroButton(i).isVisible());
            QVERIFY(!m_form->macroEdit(i).isVisible());
        }
    }

    // Leaving the editor writes all 100 lists, even with nothing changed; the selector comes
    // back also when the big list-name display stood in its place.
    void leavingWritesEveryList() {
        emit w<QComboBox>("CBLists").activated(0);
        m_form->macroPanel().CBListsDblClick();
        QVERIFY(w("STListName").isVisible());
        QVERIFY(QFile::remove(QStringLiteral("CmdConfig")));
        clickEditor();
        QVERIFY(!QFile::exists(QStringLiteral("CmdConfig")));
        clickEditor();
        QCOMPARE(readFile(QStringLiteral("CmdConfig")), qb(lists().bytes()));
        QVERIFY(w("CBLists").isVisible());
        QVERIFY(!w("STListName").isVisible());
    }

    // Typing into edit line 5 in the command-line view changes macro 5's command at once;
    // back on the panel, its button sends the new text.
    void typingGoesIntoTheStoreAtOnce() {
        w<QRadioButton>("RbData").setChecked(true);
        clickEditor();
        QLineEdit& edit = m_form->macroEdit(5);
        edit.setFocus();
        edit.end(false);
        QTest::keyClicks(&edit, "+X");
        QCOMPARE(store().GetMacroCmd(1, 5), std::string("AT5+X"));
        QCOMPARE(store().GetMacroName(1, 5), std::string("Five"));
        QCOMPARE(m_form->macroStore().editLimit(), 250);
        clickEditor();
        QTest::mouseClick(&m_form->macroButton(5), Qt::LeftButton);
        QCOMPARE(w<QLineEdit>("MainStrCmd").text(), QStringLiteral("AT5+X"));
        // In the name view the same line edits the name.
        w<QRadioButton>("RBName").setChecked(true);
        clickEditor();
        QTest::keyClicks(&m_form->macroEdit(5), "!");
        QCOMPARE(store().GetMacroName(1, 5), std::string("Five!"));
        QCOMPARE(store().GetMacroCmd(1, 5), std::string("AT5+X"));
    }

    // An emptied list name becomes the list's number in brackets.
    void emptiedListNameBecomesTheNumber() {
        chooseList(3);
        clickEditor();
        w<QLineEdit>("ListNameEDT").clear();
        clickEditor();
        QCOMPARE(store().ListName(3), std::string("[3]"));
        QCOMPARE(w<QComboBox>("CBLists").currentText(), QStringLiteral("[3]"));
        QCOMPARE(w<QComboBox>("CBLists").itemText(2), QStringLiteral("[3]"));
        QCOMPARE(readFile(QStringLiteral("CmdConfig")).mid(2 * 102580, 4), QByteArray("\x03[3]"));
    }

    // "Очистить" empties the list on the panel only, in memory until the next save.
    void clearingEmptiesOneList() {
        chooseList(12);
        clickEditor();
        QTest::mouseClick(&w("DelList"), Qt::LeftButton);
        QCOMPARE(store().ListName(12), std::string("[12]"));
        QCOMPARE(ui::caption(w("ListNameEDT")), QStringLiteral("[12]"));
        QCOMPARE(store().GetMacroName(12, 2), std::string());
        QCOMPARE(store().GetMacroCmd(12, 2), std::string());
        QCOMPARE(store().MacroHelp(12, 2, 12), std::string());
        QCOMPARE(m_form->macroEdit(2).text(), QString());
        for (int n : {11, 13}) {
            QCOMPARE(store().ListName(n), "List " + std::to_string(n));
            QCOMPARE(store().GetMacroName(n, 2), "Name " + std::to_string(n));
            QCOMPARE(store().GetMacroCmd(n, 2), "CMD" + std::to_string(n));
            QCOMPARE(store().MacroHelp(n, 2, 12), "Help " + std::to_string(n));
        }
        QCOMPARE(readFile(QStringLiteral("CmdConfig")), qb(lists().bytes()));
        QTest::mouseClick(&w("SaveF"), Qt::LeftButton);
        QCOMPARE(readFile(QStringLiteral("CmdConfig")), qb(store().lists().bytes()));
    }

    // "Сохранить" writes the file and the editor stays open; the button keeps the focus.
    void saveWritesAndStays() {
        clickEditor();
        QTest::keyClicks(&m_form->macroEdit(9), "Nine");
        w("SaveF").setFocus();
        QTest::mouseClick(&w("SaveF"), Qt::LeftButton);
        QVERIFY(m_form->macroEditor().editorMode());
        QVERIFY(w("SaveF").isEnabled());
        QVERIFY(w("SaveF").hasFocus());
        CmdConfigImage expected = lists();
        expected.setMacroName(1, 9, "Nine");
        QCOMPARE(readFile(QStringLiteral("CmdConfig")), qb(expected.bytes()));
    }

    // A double-click on edit line 7 turns it lime while the dialog is open; the help line
    // typed there, the first, one in the middle or the last, becomes macro 7's.
    void doubleClickOpensTheDialog_data() {
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("typed");
        QTest::newRow("first help line") << 1 << "Seven";
        QTest::newRow("third, leading blanks kept") << 3 << "   third";
        QTest::newRow("twelfth help line") << 12 << "last one";
    }
    void doubleClickOpensTheDialog() {
        QFETCH(int, line);
        QFETCH(QString, typed);
        clickEditor();
        QLineEdit& edit = m_form->macroEdit(7);
        macros::TFormEditHelpCmd& dialog = m_fx->editHelpCmd;
        bool opened = false;
        m_fx->dialogs.whileOpen = [&](const RecordingDialogs::Shown& shown) {
            if (shown.kind != RecordingDialogs::Shown::Kind::Modal) return;
            opened = true;
            QCOMPARE(shown.text, QStringLiteral("FormEditHelpCmd"));
            QCOMPARE(ui::background(edit), ui::colors::clLime);
            QCOMPARE(m_form->macroEditor().EditCmdNum(), 7);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            QTest::keyClicks(&ui::child<QLineEdit>(dialog, ("Edit" + std::to_string(line)).c_str()), typed);
            QTest::keyClicks(&ui::child<QLineEdit>(dialog, "CmdName"), "Name7");
            dialog.close();
            // The window comes back with the focus on the edit line, before the help lines
            // are taken from the panel.
            m_form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
            QVERIFY(edit.hasFocus());
        };
        edit.setFocus();
        QTest::mouseDClick(&edit, Qt::LeftButton);
        QTest::mouseRelease(&edit, Qt::LeftButton);
        QVERIFY(opened);
        QCOMPARE(ui::background(edit), ui::colors::clWindow);
        for (int j = 1; j <= 12; ++j)
            QCOMPARE(store().MacroHelp(1, 7, j), j == line ? typed.toStdString() : std::string());
        QCOMPARE(store().GetMacroName(1, 7), std::string("Name7"));
        QCOMPARE(edit.text(), QStringLiteral("Name7"));
        // No other macro took it.
        QCOMPARE(store().MacroHelp(1, 48, line), std::string());
        QCOMPARE(store().MacroHelp(1, 6, line), std::string());
    }
};

SARVIK_TEST_MAIN(MacroEditorTest)
#include "macro_editor_test.moc"
