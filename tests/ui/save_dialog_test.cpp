/*
 * Tests ui::TSave, a fixed-size question box with three answers, in two ways. It is built directly
 * to check its size, label, title-bar hints, buttons and first focus. It is also reached through
 * ui::QtDialogs::askYesNoCancel, where a zero-delay timer answers the modal box while the call
 * blocks. Each answer is then compared with the ui::Answer value returned.
 */
#include "ui/window/save_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "support/test_main.h"
#include "ui/window/dialogs.h"

// The question box with "Да", "Нет" and "Отмена", shown for real.
class SaveDialogTest : public QObject {
    Q_OBJECT

private slots:
    void looksAsDesigned() {
        ui::TSave box(QStringLiteral("Сохранить изменения  макросов?"));
        QCOMPARE(box.size(), QSize(247, 63));
        // Equal minimum and maximum sizes mean the box cannot be resized.
        QCOMPARE(box.minimumSize(), box.maximumSize());
        QCOMPARE(box.findChild<QLabel*>()->text(), QStringLiteral("Сохранить изменения  макросов?"));
        // Fails if either hint bit is set, so the title bar must show no close, minimise or
        // maximise button.
        QVERIFY(!(box.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint)));
        QStringList captions;
        for (const char* name : {"Yes", "No", "Cancel"}) {
            // Buttons are looked up by object name, not by caption, so the captions can be
            // compared separately below.
            auto* b = box.findChild<QPushButton*>(QString::fromLatin1(name));
            QVERIFY(b);
            QVERIFY(box.rect().contains(b->geometry()));
            captions << b->text();
        }
        // The order follows the name loop, so each caption is checked against its own button.
        QCOMPARE(captions, (QStringList{"Да", "Нет", "Отмена"}));
        box.show();
        QVERIFY(QTest::qWaitForWindowActive(&box));
        // Yes holding focus is why the Enter row below expects Answer::Yes.
        QVERIFY(box.findChild<QPushButton*>(QStringLiteral("Yes"))->hasFocus());
    }

    // Each way of answering, through the dialogs the program shows.
    void answering_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("answer");
        QTest::newRow("Да") << "Yes" << int(ui::Answer::Yes);
        QTest::newRow("Нет") << "No" << int(ui::Answer::No);
        QTest::newRow("Отмена") << "Cancel" << int(ui::Answer::Cancel);
        QTest::newRow("Enter") << "Enter" << int(ui::Answer::Yes);
        QTest::newRow("Esc") << "Esc" << int(ui::Answer::Cancel);
    }
    void answering() {
        QFETCH(QString, how);
        QFETCH(int, answer);
        bool answered = false;
        // The lambda runs only once askYesNoCancel below has entered its modal loop. A failing
        // QVERIFY inside it returns from the lambda alone, which leaves answered false.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<ui::TSave*>(QApplication::activeModalWidget());
            QVERIFY(box);
            QVERIFY(QTest::qWaitForWindowActive(box));
            // Enter and Esc go to whichever widget has focus, not to a chosen button.
            if (how == "Enter")
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            else if (how == "Esc")
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            else
                QTest::mouseClick(box->findChild<QPushButton*>(how), Qt::LeftButton);
            answered = true;
        });
        ui::QtDialogs dialogs;
        // The column holds an int, so the returned Answer is cast before it is compared.
        QCOMPARE(int(dialogs.askYesNoCancel(nullptr, QStringLiteral("?"))), answer);
        QVERIFY(answered);
    }
};

SARVIK_TEST_MAIN(SaveDialogTest)
#include "save_dialog_test.moc"
