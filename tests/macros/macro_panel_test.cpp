/*
 * Exercises the macro panel of a running main window: macro buttons in each send mode, the name
 * and command-line views, choosing, completing and stepping through lists, and the list-name
 * display. Each test gets a fresh fixture, writes CmdConfig from lists() and then builds and shows
 * the form, so every test starts from the same lists. The helpers find widgets by object name and
 * drive the selector so that the panel's own handlers run. Tests that send also connect the form
 * to a PtyDevice and read what reached it.
 */
#include "macros/window/macro_panel.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>

#include "macros/window/macro_store.h"
#include "support/cmd_config_image.h"
#include "support/form_fixture.h"
#include "support/pty_device.h"
#include "support/test_main.h"
#include "ui/window/widgets.h"

using testing_support::CmdConfigImage;
using testing_support::FormFixture;
using testing_support::PtyDevice;

// The macro buttons, the two views and the list navigation, in a running main window.
class MacroPanelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FormFixture> m_fx;
    // Only the sending tests connect to it; it is made before the form and destroyed after it.
    std::unique_ptr<PtyDevice> m_device;
    std::unique_ptr<app::TForm1> m_form;

    // Looks up a child of the form by object name as type T; the default QWidget is enough for
    // visibility and focus checks.
    template <class T = QWidget>
    T& w(const char* name) {
        return ui::child<T>(*m_form, name);
    }
    QComboBox& selector() { return w<QComboBox>("CBLists"); }
    QLineEdit& commandLine() { return w<QLineEdit>("MainStrCmd"); }
    // The store's current list number, 1-based, while the selector's index is 0-based.
    int listNum() { return m_form->macroStore().GetListNum(); }
    // Setting the index alone does not run the panel's handler; emitting activated does, with the
    // 0-based index, so list n is index n - 1.
    void chooseList(int n) {
        selector().setCurrentIndex(n - 1);
        emit selector().activated(n - 1);
    }

    // Far wider than the selector.
    inline static const std::string kLongName = "Bench supply and the board behind it, test points";

    // List 1 with a few macros; lists 5 and 6 with names to complete; list 100 its own.
    static CmdConfigImage lists() {
        CmdConfigImage image;
        image.setMacroName(1, 1, "Reset");
        image.setMacroCmd(1, 1, "ATZ");
        image.setMacroName(1, 41, "Signal");
        image.setMacroCmd(1, 41, "AT+CSQ");
        image.setMacroName(1, 2, "R&D");
        image.setMacroCmd(1, 2, "AT&F");
        image.setListName(5, "Modem");
        image.setMacroName(5, 1, "Modem 1");
        image.setListName(6, "Motor");
        image.setMacroName(6, 1, "Motor 1");
        // Only list 100 has macro 48, so button 48's text shows whether list 100 is on the panel.
        image.setMacroName(100, 48, "Last");
        // List 1 is the one shown at start-up, so its long name covers the start-up row of
        // longListNameShowsItsStart.
        image.setListName(1, kLongName + " 1");
        image.setListName(8, kLongName + " 8");
        return image;
    }

private slots:
    void init() {
        m_fx = std::make_unique<FormFixture>();
        m_device = std::make_unique<PtyDevice>();
        // Written before makeForm, so the form starts from these lists.
        QVERIFY(lists().writeTo(QStringLiteral("CmdConfig")));
        m_form = m_fx->makeForm();
        m_form->show();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }
    void cleanup() {
        // Torn down in the reverse order of init: the form goes while the device and the fixture
        // still exist.
        m_form.reset();
        m_device.reset();
        m_fx.reset();
    }

    // Outside the on-select mode a macro button puts its command into the command line.
    void buttonFillsTheCommandLine_data() {
        QTest::addColumn<QString>("mode");
        QTest::newRow("manual") << "RBManual";
        QTest::newRow("after answer") << "RBAfterAns";
        QTest::newRow("periodic") << "RBPeriod";
    }
    void buttonFillsTheCommandLine() {
        QFETCH(QString, mode);
        // Connected, so that drain can prove a click in these modes sent nothing.
        QVERIFY(m_fx->connect(*m_form, m_device->slavePath()));
        w<QRadioButton>(mode.toLatin1().constData()).setChecked(true);
        commandLine().setText(QStringLiteral("old"));
        QTest::mouseClick(&m_form->macroButton(41), Qt::LeftButton);
        QCOMPARE(commandLine().text(), QStringLiteral("AT+CSQ"));
        QVERIFY(commandLine().hasFocus());
        QCOMPARE(m_device->drain(), std::string());
        // A macro without a command empties the line.
        QTest::mouseClick(&m_form->macroButton(40), Qt::LeftButton);
        QCOMPARE(commandLine().text(), QString());
    }

    void buttonSendsAtOnceInOnSelectMode() {
        QVERIFY(m_fx->connect(*m_form, m_device->slavePath()));
        w<QRadioButton>("RBSel").setChecked(true);
        commandLine().setText(QStringLiteral("old"));
        QTest::mouseClick(&m_form->macroButton(41), Qt::LeftButton);
        // "AT+CSQ" plus the carriage return is 7 bytes; the command line keeps "old" because the
        // command is sent, not copied.
        QCOMPARE(m_device->receive(7), std::string("AT+CSQ\r"));
        QCOMPARE(commandLine().text(), QStringLiteral("old"));
        QVERIFY(w("ButtonSend").hasFocus());
        // The list on the panel decides which command goes.
        chooseList(100);
        // Set in the store after list 100 is on the panel; button 41 then sends list 100's
        // "ATI\r", 4 bytes, not list 1's AT+CSQ.
        m_form->macroStore().SetMacroCmd(100, 41, "ATI");
        QTest::mouseClick(&m_form->macroButton(41), Qt::LeftButton);
        QCOMPARE(m_device->receive(4), std::string("ATI\r"));
    }

    // In the name view the button shows the bold name with the command as its tip, and the edit
    // line takes 50 characters; the command-line view swaps text and tip, drops bold and allows
    // 250.
    void namesAndCommandLineViews() {
        QPushButton& b1 = m_form->macroButton(1);
        QCOMPARE(b1.text(), QStringLiteral("Reset"));
        QVERIFY(b1.font().bold());
        QCOMPARE(b1.toolTip(), QStringLiteral("ATZ"));
        QCOMPARE(m_form->macroEdit(1).toolTip(), QStringLiteral("ATZ"));
        QCOMPARE(m_form->macroEdit(1).maxLength(), 50);
        w<QRadioButton>("RbData").setChecked(true);
        QCOMPARE(b1.text(), QStringLiteral("ATZ"));
        QVERIFY(!b1.font().bold());
        QVERIFY(!m_form->macroEdit(1).font().bold());
        QCOMPARE(b1.toolTip(), QStringLiteral("Reset"));
        QCOMPARE(m_form->macroEdit(1).text(), QStringLiteral("ATZ"));
        QCOMPARE(m_form->macroEdit(1).maxLength(), 250);
        w<QRadioButton>("RBName").setChecked(true);
        QCOMPARE(b1.text(), QStringLiteral("Reset"));
        QVERIFY(b1.font().bold());
        QCOMPARE(m_form->macroEdit(1).maxLength(), 50);
    }

    // An ampersand on a button is shown, not taken for a shortcut key.
    void ampersandIsShown() {
        // The stored "R&D" shows as "R&&D", which Qt paints as a single ampersand; the command
        // that reaches the line keeps its single "&".
        QCOMPARE(m_form->macroButton(2).text(), QStringLiteral("R&&D"));
        w<QRadioButton>("RbData").setChecked(true);
        QCOMPARE(m_form->macroButton(2).text(), QStringLiteral("AT&&F"));
        QTest::mouseClick(&m_form->macroButton(2), Qt::LeftButton);
        QCOMPARE(commandLine().text(), QStringLiteral("AT&F"));
    }

    void choosingAList_data() {
        QTest::addColumn<int>("list");
        QTest::addColumn<bool>("previous");
        QTest::addColumn<bool>("next");
        QTest::newRow("first") << 1 << false << true;
        QTest::newRow("middle") << 50 << true << true;
        QTest::newRow("last") << 100 << true << false;
    }
    void choosingAList() {
        QFETCH(int, list);
        QFETCH(bool, previous);
        QFETCH(bool, next);
        chooseList(list == 1 ? 2 : 1);  // from another list, so that every change is the handler's
        chooseList(list);
        QCOMPARE(listNum(), list);
        // Per the rows, ListDec is disabled only on list 1 and ListInc only on list 100.
        QCOMPARE(w("ListDec").isEnabled(), previous);
        QCOMPARE(w("ListInc").isEnabled(), next);
        QCOMPARE(selector().currentIndex(), list - 1);
        QCOMPARE(m_form->macroButton(48).text(), list == 100 ? QStringLiteral("Last") : QString());
        QCOMPARE(m_form->macroButton(1).text(), list == 1 ? QStringLiteral("Reset") : QString());
    }

    // Typing completes to the first list that begins with the typed text and selects it;
    // taking characters away completes nothing.
    void typingCompletesAndSelects() {
        QLineEdit& typed = *selector().lineEdit();
        typed.setFocus();
        typed.selectAll();
        // "mo" matches "Modem" (list 5) before "Motor" (list 6); the completed tail "dem" stays
        // selected, so the next key replaces it.
        QTest::keyClicks(&typed, QStringLiteral("mo"));
        QCOMPARE(listNum(), 5);
        QCOMPARE(typed.text(), QStringLiteral("Modem"));
        QCOMPARE(typed.selectedText(), QStringLiteral("dem"));
        QCOMPARE(m_form->macroButton(1).text(), QStringLiteral("Modem 1"));
        // "mot" now matches list 6; Backspace removes the selected "or" and leaves "Mot" without
        // moving list, and "Motx" matches nothing, so list 6 stays.
        QTest::keyClicks(&typed, QStringLiteral("t"));
        QCOMPARE(listNum(), 6);
        QCOMPARE(typed.text(), QStringLiteral("Motor"));
        QTest::keyClick(&typed, Qt::Key_Backspace);
        QCOMPARE(typed.text(), QStringLiteral("Mot"));
        QCOMPARE(listNum(), 6);
        QTest::keyClicks(&typed, QStringLiteral("x"));
        QCOMPARE(listNum(), 6);
        QCOMPARE(typed.text(), QStringLiteral("Motx"));
    }

    // A list name wider than the selector shows its start, in the selector and in the
    // editor's name line, however the list came to be shown.
    void longListNameShowsItsStart_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("list");
        QTest::newRow("at start-up") << "start" << 1;
        QTest::newRow("chosen in the selector") << "choose" << 8;
        QTest::newRow("stepped to in the editor") << "step" << 8;
        QTest::newRow("editor entered") << "editor" << 8;
    }
    void longListNameShowsItsStart() {
        QFETCH(QString, how);
        QFETCH(int, list);
        if (how == "choose") chooseList(8);
        // The "step" row starts from list 7 and steps to 8 with ListInc inside the editor; the
        // "editor" row chooses 8 and then enters the editor.
        if (how == "step" || how == "editor") chooseList(how == "step" ? 7 : 8);
        if (how == "step" || how == "editor") QTest::mouseClick(&w("EditAllCmd"), Qt::LeftButton);
        if (how == "step") QTest::mouseClick(&w("ListInc"), Qt::LeftButton);
        QCOMPARE(listNum(), list);
        const QString name = QString::fromStdString(kLongName + " " + std::to_string(list));
        for (QLineEdit* line : {selector().lineEdit(), &w<QLineEdit>("ListNameEDT")}) {
            QCOMPARE(line->text(), name);
            // Guards the premise: a name that fit would make the start-of-text checks prove
            // nothing.
            QVERIFY2(line->fontMetrics().horizontalAdvance(name) > line->width(), "the name fits: no test");
            QCOMPARE(line->cursorPosition(), 0);
            QVERIFY(!line->hasSelectedText());
            // Painted, the line starts at its first character.
            line->grab();
            QVERIFY2(line->inputMethodQuery(Qt::ImCursorRectangle).toRect().left() < 10,
                     qPrintable(line->objectName()));
        }
    }

    void doubleClicksSwitchSelectorAndNameDisplay() {
        chooseList(5);
        // A double-click on the selector's text swaps it for the STListName label showing the
        // list's name; a double-click on the label swaps back.
        QTest::mouseDClick(selector().lineEdit(), Qt::LeftButton);
        QVERIFY(!selector().isVisible());
        QLabel& name = w<QLabel>("STListName");
        QVERIFY(name.isVisible());
        QCOMPARE(name.text(), QStringLiteral("Modem"));
        QCOMPARE(name.toolTip(), QStringLiteral("Список откроется по двойному клику"));
        QTest::mouseDClick(&name, Qt::LeftButton);
        QVERIFY(selector().isVisible());
        QVERIFY(!name.isVisible());
    }

    void steppingThroughTheLists() {
        chooseList(99);
        QPushButton& next = w<QPushButton>("ListInc");
        QPushButton& previous = w<QPushButton>("ListDec");
        // From list 99 one step reaches 100, which disables ListInc and brings list 100's macro 48
        // onto the panel.
        next.click();
        QCOMPARE(listNum(), 100);
        QVERIFY(!next.isEnabled());
        QCOMPARE(selector().currentIndex(), 99);
        QCOMPARE(m_form->macroButton(48).text(), QStringLiteral("Last"));
        // Called directly because the disabled button would not take a click; the handler itself
        // must refuse to pass list 100, as ListDecClick must refuse to pass list 1.
        m_form->macroPanel().ListIncClick();  // at the end: nothing changes
        QCOMPARE(listNum(), 100);
        chooseList(2);
        previous.click();
        QCOMPARE(listNum(), 1);
        QVERIFY(!previous.isEnabled());
        QVERIFY(next.isEnabled());
        m_form->macroPanel().ListDecClick();
        QCOMPARE(listNum(), 1);
    }

    // In the editor the edits of the list being left reach the store before the step; the
    // list's name has no change handler of its own, so it shows that outside the editor a
    // step stores nothing.
    void steppingInTheEditorStoresTheList() {
        ui::setTag(w("EditAllCmd"), 1);
        m_form->macroEdit(7).setText(QStringLiteral("Typed"));
        w<QLineEdit>("ListNameEDT").setText(QStringLiteral("Named"));
        m_form->macroPanel().ListIncClick();
        QCOMPARE(listNum(), 2);
        QCOMPARE(m_form->macroStore().GetMacroName(1, 7), std::string("Typed"));
        QCOMPARE(m_form->macroStore().ListName(1), std::string("Named"));
        ui::setTag(w("EditAllCmd"), 0);
        // With the tag back at 0 the name line is not stored; list 2 was never named in lists(),
        // so it keeps "List 2".
        w<QLineEdit>("ListNameEDT").setText(QStringLiteral("Not stored"));
        m_form->macroPanel().ListDecClick();
        QCOMPARE(m_form->macroStore().ListName(2), std::string("List 2"));
    }
};

SARVIK_TEST_MAIN(MacroPanelTest)
#include "macro_panel_test.moc"
