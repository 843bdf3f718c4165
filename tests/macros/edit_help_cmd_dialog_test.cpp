#include "macros/window/edit_help_cmd_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <memory>

#include "help/window/hover_help.h"
#include "macros/window/macro_editor.h"
#include "macros/window/macro_store.h"
#include "support/cmd_config_image.h"
#include "support/form_fixture.h"
#include "support/test_main.h"
#include "ui/window/widgets.h"

using testing_support::CmdConfigImage;
using testing_support::FormFixture;
using testing_support::RecordingDialogs;

// The macro editor dialog, opened as the user opens it: a double-click on a macro's edit
// line in the editor.
class EditHelpCmdDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FormFixture> m_fx;
    std::unique_ptr<app::TForm1> m_form;

    macros::TFormEditHelpCmd& dialog() { return m_fx->editHelpCmd; }
    QLineEdit& field(const char* name) { return ui::child<QLineEdit>(dialog(), name); }
    macros::MacroStore& store() { return m_form->macroStore(); }
    QString helpLine(int k) { return m_form->helpLine(k).text(); }

    // Shows list n in the editor, points at macro i's edit line and double-clicks it; `body`
    // runs while the dialog is open, which it leaves open or closes.
    void openFor(int n, int i, const std::function<void()>& body, const std::function<void()>& beforeDoubleClick = {}) {
        auto& selector = ui::child<QComboBox>(*m_form, "CBLists");
        selector.setCurrentIndex(n - 1);
        emit selector.activated(n - 1);
        if (!m_form->macroEditor().editorMode()) QTest::mouseClick(&ui::child(*m_form, "EditAllCmd"), Qt::LeftButton);
        QLineEdit& edit = m_form->macroEdit(i);
        QTest::mouseMove(&edit);
        m_fx->clock.setPointer({QCursor::pos().x(), QCursor::pos().y()});
        bool opened = false;
        m_fx->dialogs.whileOpen = [&](const RecordingDialogs::Shown& shown) {
            if (shown.kind != RecordingDialogs::Shown::Kind::Modal) return;
            opened = true;
            dialog().show();
            QVERIFY(QTest::qWaitForWindowActive(&dialog()));
            body();
            dialog().close();
        };
        if (beforeDoubleClick) beforeDoubleClick();
        QTest::mouseDClick(&edit, Qt::LeftButton);
        QTest::mouseRelease(&edit, Qt::LeftButton);
        m_fx->dialogs.whileOpen = nullptr;
        QVERIFY(opened);
    }

    static CmdConfigImage lists() {
        CmdConfigImage image;
        image.setMacroName(4, 9, "Nine");
        image.setMacroCmd(4, 9, "AT9");
        for (int j = 1; j <= 12; ++j) image.setMacroHelp(4, 9, j, "h" + std::to_string(j));
        image.setMacroName(1, 10, std::string(51, 'N'));
        image.setMacroCmd(1, 10, std::string(251, 'C'));
        for (int j = 1; j <= 12; ++j) image.setMacroHelp(1, 10, j, std::string(151, char('a' + j)));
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

    // Macro 9 of list 4: its name, its command line and the help lines on the panel.
    void opensWithTheMacro() {
        const std::string before(store().lists().bytes());
        openFor(4, 9, [&] {
            QCOMPARE(dialog().windowTitle(), QStringLiteral("Редактор макроса"));
            QCOMPARE(field("CmdName").text(), QStringLiteral("Nine"));
            QCOMPARE(field("CmdData").text(), QStringLiteral("AT9"));
            for (int k = 1; k <= 12; ++k)
                QCOMPARE(field(("Edit" + std::to_string(k)).c_str()).text(), QStringLiteral("h%1").arg(k));
            QVERIFY(field("CmdName").hasFocus());
        });
        // Opened and closed, it changed nothing.
        QVERIFY(store().lists().bytes() == before);
    }

    // Whatever the panel showed at the double-click, the dialog starts from the macro's own
    // help lines.
    void opensWithTheMacrosOwnHelp() {
        openFor(
            4, 9, [&] { QCOMPARE(field("Edit1").text(), QStringLiteral("h1")); },
            [&] {
                m_form->hoverHelp().OutHelp(0);
                QCOMPARE(helpLine(1), QStringLiteral("Создание соединения"));
            });
        QCOMPARE(store().MacroHelp(4, 9, 1), std::string("h1"));
        QCOMPARE(store().MacroHelp(4, 9, 2), std::string("h2"));
    }

    // Name and command line go into the store with every key; closing keeps them.
    void typingGoesIntoTheStore() {
        openFor(1, 3, [&] {
            QTest::keyClicks(&field("CmdData"), "A");
            QCOMPARE(store().GetMacroCmd(1, 3), std::string("A"));
            QTest::keyClicks(&field("CmdData"), "T");
            QCOMPARE(store().GetMacroCmd(1, 3), std::string("AT"));
            QTest::keyClicks(&field("CmdName"), "Three");
            QCOMPARE(store().GetMacroName(1, 3), std::string("Three"));
        });
        QCOMPARE(store().GetMacroCmd(1, 3), std::string("AT"));
        QCOMPARE(m_form->macroEdit(3).text(), QStringLiteral("Three"));
    }

    // The help panel shows the help lines as they are typed.
    void helpLinesShowAsTyped() {
        openFor(4, 9, [&] {
            field("Edit2").clear();
            QTest::keyClicks(&field("Edit2"), "   second");
            QCOMPARE(helpLine(2), QStringLiteral("   second"));
            QCOMPARE(helpLine(3), QStringLiteral("h3"));
        });
        QCOMPARE(store().MacroHelp(4, 9, 2), std::string("   second"));
        QCOMPARE(store().MacroHelp(4, 9, 3), std::string("h3"));
    }

    // Enter steps on and closes the dialog from the last help line; Backspace in an empty
    // field steps back and deletes nothing.
    void keys_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("emptied");
        QTest::addColumn<QString>("to");
        QTest::newRow("Enter in the name") << "CmdName" << int(Qt::Key_Return) << false << "CmdData";
        QTest::newRow("Enter in the command") << "CmdData" << int(Qt::Key_Return) << false << "Edit1";
        QTest::newRow("Enter in help line 1") << "Edit1" << int(Qt::Key_Enter) << false << "Edit2";
        QTest::newRow("Enter in help line 11") << "Edit11" << int(Qt::Key_Return) << false << "Edit12";
        QTest::newRow("Enter in help line 12") << "Edit12" << int(Qt::Key_Return) << false << "";
        QTest::newRow("Backspace, empty name") << "CmdName" << int(Qt::Key_Backspace) << true << "CmdName";
        QTest::newRow("Backspace, empty command") << "CmdData" << int(Qt::Key_Backspace) << true << "CmdName";
        QTest::newRow("Backspace, empty help line 1") << "Edit1" << int(Qt::Key_Backspace) << true << "CmdData";
        QTest::newRow("Backspace, empty help line 5") << "Edit5" << int(Qt::Key_Backspace) << true << "Edit4";
        QTest::newRow("Backspace, empty help line 12") << "Edit12" << int(Qt::Key_Backspace) << true << "Edit11";
        QTest::newRow("Backspace in a written line") << "Edit5" << int(Qt::Key_Backspace) << false << "Edit5";
        // Nothing to cancel: every change is already in place.
        QTest::newRow("Esc in the name") << "CmdName" << int(Qt::Key_Escape) << false << "CmdName";
        QTest::newRow("Esc in the command") << "CmdData" << int(Qt::Key_Escape) << false << "CmdData";
        QTest::newRow("Esc in help line 12") << "Edit12" << int(Qt::Key_Escape) << false << "Edit12";
        QTest::newRow("Esc in an empty help line") << "Edit7" << int(Qt::Key_Escape) << true << "Edit7";
    }
    void keys() {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(bool, emptied);
        QFETCH(QString, to);
        openFor(4, 9, [&] {
            QLineEdit& start = field(from.toLatin1().constData());
            if (emptied) start.clear();
            start.setFocus();
            const QString before = start.text();
            QTest::keyClick(&start, Qt::Key(key));
            if (to.isEmpty()) {
                QVERIFY(!dialog().isVisible());
                return;
            }
            QVERIFY(dialog().isVisible());
            QCOMPARE(QApplication::focusWidget()->objectName(), to);
            QLineEdit& now = field(to.toLatin1().constData());
            // What Backspace deletes, it deletes only where it was pressed.
            if (&now != &start) QCOMPARE(now.text(), now.objectName() == "CmdName" ? QStringLiteral("Nine")
                                                     : now.objectName() == "CmdData" ? QStringLiteral("AT9")
                                                     : QStringLiteral("h%1").arg(now.objectName().mid(4)));
            if (key == Qt::Key_Backspace && !emptied) QCOMPARE(start.text(), before.chopped(1));
            if (key != Qt::Key_Backspace) QCOMPARE(start.text(), before);
        });
    }

    // A held Backspace deletes one character at a time, also in the fields it steps back
    // into: each is entered with the cursor at its end and nothing selected.
    void holdingBackspace_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("presses");
        QTest::addColumn<QStringList>("texts");  // the name, the command, help lines 1 to 12
        QTest::addColumn<QString>("to");
        const QStringList all = {"Nine", "AT9", "h1", "h2", "h3",  "h4",  "h5",
                                 "h6",   "h7",  "h8", "h9", "h10", "h11", "h12"};
        auto with = [&](std::initializer_list<std::pair<int, const char*>> changed) {
            QStringList t = all;
            for (const auto& [at, text] : changed) t[at] = QString::fromLatin1(text);
            return t;
        };
        QTest::newRow("last help line into the one before")
            << "Edit12" << 5 << with({{13, ""}, {12, "h1"}}) << "Edit11";
        QTest::newRow("past the start of three help lines")
            << "Edit5" << 9 << with({{6, ""}, {5, ""}, {4, ""}}) << "Edit2";
        QTest::newRow("through the command into the name")
            << "Edit1" << 8 << with({{2, ""}, {1, ""}, {0, "Nin"}}) << "CmdName";
        QTest::newRow("held on in the emptied name")
            << "CmdData" << 12 << with({{1, ""}, {0, ""}}) << "CmdName";
    }
    void holdingBackspace() {
        QFETCH(QString, from);
        QFETCH(int, presses);
        QFETCH(QStringList, texts);
        QFETCH(QString, to);
        openFor(4, 9, [&] {
            QLineEdit& start = field(from.toLatin1().constData());
            start.setFocus();
            start.end(false);
            for (int i = 0; i < presses; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
            QVERIFY(dialog().isVisible());
            QStringList shown;
            for (QLineEdit* f : {&field("CmdName"), &field("CmdData")}) shown << f->text();
            for (int k = 1; k <= 12; ++k) shown << field(("Edit" + std::to_string(k)).c_str()).text();
            QCOMPARE(shown, texts);
            auto* now = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            QVERIFY(now);
            QCOMPARE(now->objectName(), to);
            QVERIFY(!now->hasSelectedText());
            QCOMPARE(now->cursorPosition(), int(now->text().size()));
        });
        // What was left is what the macro keeps.
        QCOMPARE(store().GetMacroName(4, 9), texts[0].toStdString());
        QCOMPARE(store().GetMacroCmd(4, 9), texts[1].toStdString());
        for (int j = 1; j <= 12; ++j) QCOMPARE(store().MacroHelp(4, 9, j), texts[j + 1].toStdString());
    }

    // The fields' right edges follow the dialog's.
    void widening() {
        openFor(4, 9, [&] {
            dialog().resize(dialog().width() + 100, dialog().height());
            for (QLineEdit* f : dialog().findChildren<QLineEdit*>()) QCOMPARE(f->width(), 461);
            dialog().resize(macros::TFormEditHelpCmd::kDesignClientWidth, dialog().height());
            for (QLineEdit* f : dialog().findChildren<QLineEdit*>()) QCOMPARE(f->width(), 361);
        });
    }

    // Texts longer than can be typed, stored by an earlier version or another program, are
    // shown whole and come back from the dialog unchanged.
    void longTextsComeBackWhole() {
        openFor(1, 10, [&] {
            QCOMPARE(field("CmdName").text().size(), 51);
            QCOMPARE(field("CmdData").text().size(), 251);
            QCOMPARE(field("Edit7").text().size(), 151);
        });
        QCOMPARE(store().GetMacroName(1, 10), std::string(51, 'N'));
        QCOMPARE(store().GetMacroCmd(1, 10), std::string(251, 'C'));
        for (int j = 1; j <= 12; ++j) QCOMPARE(store().MacroHelp(1, 10, j), std::string(151, char('a' + j)));
    }

    // A control's help that falls due while the dialog is open does not take the place of
    // the macro's help lines.
    void countdownWhileOpenLeavesTheLines() {
        auto& manual = ui::child(*m_form, "RBManual");
        QTest::mouseMove(&manual);
        QVERIFY(m_form->hoverHelp().counting());
        openFor(4, 9, [&] {
            // The pointer stands where the count took it, so the count would end with help.
            for (int i = 0; i < 100; ++i) m_form->CustomFunctionsTimer();
            QCOMPARE(helpLine(1), QStringLiteral("h1"));
        });
        QCOMPARE(store().MacroHelp(4, 9, 1), std::string("h1"));
        QCOMPARE(store().MacroHelp(4, 9, 5), std::string("h5"));
    }
};

SARVIK_TEST_MAIN(EditHelpCmdDialogTest)
#include "edit_help_cmd_dialog_test.moc"
