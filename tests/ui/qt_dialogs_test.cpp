#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "support/test_main.h"
#include "ui/window/dialogs.h"

// The message boxes as the user sees them.
class QtDialogsTest : public QObject {
    Q_OBJECT
private slots:
    // A message has the program's name above it, its text, and an OK button; the text can
    // be selected with the mouse and copied, as a command that it offers to run must be.
    void messageTextCanBeCopied() {
        const QString text = QStringLiteral(
            "Чтобы его открывали члены группы dialout, выполните:\n"
            "sudo chmod g+rw /dev/ttyUSB0");
        QString title;
        QString shownText;
        QStringList buttons;
        Qt::TextInteractionFlags flags;
        QString selected;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            title = box->windowTitle();
            shownText = box->text();
            for (const QAbstractButton* b : box->buttons()) buttons << b->text();
            flags = box->textInteractionFlags();
            for (QLabel* label : box->findChildren<QLabel*>()) {
                if (label->text() != text || !QTest::qWaitForWindowExposed(box)) continue;
                QTest::mousePress(label, Qt::LeftButton, {}, QPoint(1, 1));
                QTest::mouseMove(label, QPoint(label->width() - 1, label->height() - 1));
                QTest::mouseRelease(label, Qt::LeftButton, {},
                                    QPoint(label->width() - 1, label->height() - 1));
                selected = label->selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
            }
            box->accept();
        });
        ui::QtDialogs dialogs;
        dialogs.message(nullptr, text);
        QCOMPARE(title, QStringLiteral("Sarvik"));
        QCOMPARE(shownText, text);
        QCOMPARE(buttons, QStringList{QStringLiteral("OK")});
        QCOMPARE(flags, Qt::TextInteractionFlags(Qt::TextSelectableByMouse));
        QCOMPARE(selected, text);
    }
};

SARVIK_TEST_MAIN(QtDialogsTest)
#include "qt_dialogs_test.moc"
