#include <QAccessible>
#include <QAccessibleInterface>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "app/window/info_dialog.h"
#include "app/window/main_form.h"
#include "macros/window/edit_help_cmd_dialog.h"
#include "plot/window/plot_window.h"
#include "serial/window/file_send_window.h"
#include "serial/window/open_port_error_dialog.h"
#include "support/form_fixture.h"
#include "support/test_main.h"
#include "ui/window/line_view.h"
#include "ui/window/widgets.h"

using testing_support::FormFixture;

namespace {

// What a screen reader's user acts on: each must tell what it is.
bool isControl(QAccessible::Role role) {
    switch (role) {
        case QAccessible::PushButton:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::ComboBox:
        case QAccessible::EditableText:
        case QAccessible::SpinBox:
        case QAccessible::Slider:
        case QAccessible::ButtonDropDown:
        case QAccessible::ButtonMenu:
        case QAccessible::List:
            return true;
        default:
            return false;
    }
}

// Every control under a window without a name, hidden ones too (a screen reader is told of
// them once they are shown), each as its object's name and role.
void collectUnnamed(QAccessibleInterface* node, QStringList& unnamed) {
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* c = node->child(i);
        if (!c) continue;
        if (isControl(c->role()) && c->text(QAccessible::Name).trimmed().isEmpty()) {
            const QObject* o = c->object();
            QString who = o ? o->objectName() : QString();
            if (o && who.isEmpty() && o->parent()) who = o->parent()->objectName() + QStringLiteral("/*");
            unnamed << who + QStringLiteral(" (role ") + QString::number(c->role()) + QLatin1Char(')');
        }
        collectUnnamed(c, unnamed);
    }
}

QStringList unnamedControls(QWidget& window) {
    QStringList unnamed;
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
    if (root) collectUnnamed(root, unnamed);
    return unnamed;
}

QString nameOf(QWidget& w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&w);
    return a ? a->text(QAccessible::Name) : QString();
}

}  // namespace

class AccessibleNamesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FormFixture> m_fx;
    std::unique_ptr<app::TForm1> m_form;

private slots:
    void initTestCase() { QAccessible::setActive(true); }

    void init() {
        m_form.reset();
        m_fx.reset();
        m_fx = std::make_unique<FormFixture>();
        m_form = m_fx->makeForm();
    }

    void cleanup() {
        m_form.reset();
        m_fx.reset();
    }

    void everyControlOfTheMainWindowHasAName() {
        m_form->show();
        m_form->BTLineClick();  // the line panel's controls too
        QVERIFY(QAccessible::queryAccessibleInterface(m_form.get()));
        const QStringList unnamed = unnamedControls(*m_form);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
    }

    void everyControlOfTheDialogsHasAName() {
        m_form->show();
        m_form->BTPlotClick();
        QVERIFY(m_form->plotWindow());
        m_form->BTFileClick();
        QVERIFY(m_form->fileSendWindow());
        for (QWidget* window :
             {static_cast<QWidget*>(&m_fx->editHelpCmd), static_cast<QWidget*>(&m_fx->info),
              static_cast<QWidget*>(&m_fx->openPortError), static_cast<QWidget*>(m_form->plotWindow()),
              static_cast<QWidget*>(m_form->fileSendWindow())}) {
            QVERIFY(QAccessible::queryAccessibleInterface(window));
            const QStringList unnamed = unnamedControls(*window);
            QVERIFY2(unnamed.isEmpty(), qPrintable(window->objectName() + QStringLiteral(": ") +
                                                   unnamed.join(QStringLiteral(", "))));
        }
    }

    // The fields without a caption are named for what they hold.
    void fieldsWithoutACaptionAreNamedForWhatTheyHold_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::newRow("command line") << "MainStrCmd" << "Команда";
        QTest::newRow("tail") << "AddStrCmd" << "Хвост команды";
        QTest::newRow("filter") << "FiltrLog" << "Фильтр сообщений";
        QTest::newRow("period") << "PeriodTX" << "Период, мс";
        QTest::newRow("log") << "MainWindow" << "Лог";
    }
    void fieldsWithoutACaptionAreNamedForWhatTheyHold() {
        QFETCH(QString, control);
        QFETCH(QString, name);
        QCOMPARE(nameOf(ui::child(*m_form, control.toLatin1().constData())), name);
    }

    // An editable list tells a screen reader what it chooses as its name and the item it
    // shows as its value, and keeps the parts, actions and state of Qt's own lists: the value
    // follows the keys, and the pop-up opens and closes by its actions.
    void anEditableListIsNamedForWhatItChoosesAndValuedByItsItem_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::newRow("port") << "ComPort" << "Порт";
        QTest::newRow("speed") << "BaudRate" << "Скорость";
        QTest::newRow("data bits") << "ComBits" << "Биты данных";
        QTest::newRow("stop bits") << "ComStopBits" << "Стоповые биты";
        QTest::newRow("command lists") << "CBLists" << "Список команд";
    }
    void anEditableListIsNamedForWhatItChoosesAndValuedByItsItem() {
        QFETCH(QString, control);
        QFETCH(QString, name);
        m_form->show();
        auto& list = ui::child<QComboBox>(*m_form, control.toLatin1().constData());
        if (list.count() < 2) {  // the ports of the machine, the lists of a fresh command file
            list.addItem(QStringLiteral("ttyUSB0"));
            list.addItem(QStringLiteral("ttyUSB1"));
        }
        list.setCurrentIndex(0);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&list);
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::ComboBox);
        QCOMPARE(a->text(QAccessible::Name), name);
        QCOMPARE(a->text(QAccessible::Value), list.itemText(0));

        list.setFocus();
        QTest::keyClick(&list, Qt::Key_Down);
        QCOMPARE(list.currentIndex(), 1);
        QCOMPARE(a->text(QAccessible::Value), list.itemText(1));
        QCOMPARE(a->text(QAccessible::Name), name);
        list.lineEdit()->setText(QStringLiteral("typed"));
        QCOMPARE(a->text(QAccessible::Value), QStringLiteral("typed"));

        QCOMPARE(a->childCount(), 2);
        QCOMPARE(a->child(0)->object(), list.view());
        QCOMPARE(a->child(1)->object(), list.lineEdit());
        QCOMPARE(a->indexOfChild(a->child(0)), 0);
        QCOMPARE(a->indexOfChild(a->child(1)), 1);
        QCOMPARE(a->child(0)->text(QAccessible::Name), name);
        QCOMPARE(a->child(1)->text(QAccessible::Value), QStringLiteral("typed"));

        QAccessibleActionInterface* actions = a->actionInterface();
        QVERIFY(actions);
        QCOMPARE(actions->actionNames(), (QStringList{QAccessibleActionInterface::showMenuAction(),
                                                      QAccessibleActionInterface::pressAction()}));
        QVERIFY(a->state().expandable);
        QVERIFY(!a->state().expanded);
        actions->doAction(QAccessibleActionInterface::showMenuAction());
        QVERIFY(list.view()->isVisible());
        QVERIFY(a->state().expanded);
        actions->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(!list.view()->isVisible());
        QVERIFY(!a->state().expanded);
    }

    // A pick list has no edit line to read its item from: a screen reader takes it from the
    // list's name, and the list is told by its label.
    void aPickListShowsItsItemAsItsNameAndIsToldByItsLabel_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("label");
        QTest::newRow("parity") << "ComParity" << "Чётность:";
        QTest::newRow("flow") << "ComFlow" << "Поток:";
        QTest::newRow("line end") << "ComLineEnd" << "Конец:";
    }
    void aPickListShowsItsItemAsItsNameAndIsToldByItsLabel() {
        QFETCH(QString, control);
        QFETCH(QString, label);
        m_form->show();
        m_form->BTLineClick();
        auto& list = ui::child<QComboBox>(*m_form, control.toLatin1().constData());
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&list);
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::ComboBox);
        const int other = list.currentIndex() == 0 ? 1 : 0;
        list.setCurrentIndex(other);
        QCOMPARE(a->text(QAccessible::Name), list.itemText(other));
        QCOMPARE(a->text(QAccessible::Value), list.itemText(other));
        QCOMPARE(a->childCount(), 1);
        QCOMPARE(a->child(0)->object(), list.view());
        QStringList labels;
        for (const auto& [by, relation] : a->relations(QAccessible::Label))
            labels << by->text(QAccessible::Name);
        QCOMPARE(labels, QStringList{label});
    }

    // The file sending's fields and buttons are named for what they hold and do.
    void theFileSendingsControlsAreNamed_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::newRow("opener") << "" << "Файл";
        QTest::newRow("file") << "EDFilePath" << "Файл";
        QTest::newRow("file dialog") << "BTFileChoose" << "Выбрать файл";
        QTest::newRow("send") << "BTFileSend" << "Отправить";
        QTest::newRow("progress") << "PBFileSend" << "Ход отправки";
        QTest::newRow("cancel") << "BTFileCancel" << "Отмена";
    }
    void theFileSendingsControlsAreNamed() {
        QFETCH(QString, control);
        QFETCH(QString, name);
        if (control.isEmpty()) {
            QCOMPARE(nameOf(ui::child(*m_form, "BTFile")), name);
            return;
        }
        m_form->BTFileClick();
        QCOMPARE(nameOf(ui::child(*m_form->fileSendWindow(), control.toLatin1().constData())), name);
    }

    // Qt on Linux names a list by the way chosen in it: the list of ways is told by its label.
    void theWayListIsToldByItsLabel() {
        m_form->BTFileClick();
        QAccessibleInterface* list =
            QAccessible::queryAccessibleInterface(&ui::child(*m_form->fileSendWindow(), "CBFileProtocol"));
        QVERIFY(list);
        QStringList labels;
        for (const auto& [label, relation] : list->relations(QAccessible::Label))
            labels << label->text(QAccessible::Name);
        QCOMPARE(labels, QStringList{QStringLiteral("Способ:")});
    }

    // The log tells a screen reader the lines it shows, and follows them as they come.
    void theLogReadsOutItsLines() {
        m_form->show();
        auto& view = ui::child<ui::LineView>(*m_form, "MainWindow");
        QAccessibleInterface* log = QAccessible::queryAccessibleInterface(&view);
        QVERIFY(log);
        QVERIFY(log->text(QAccessible::Value).isEmpty());
        ui::ViewLines lines;
        lines.add("AT+GMR");
        lines.add("\xCE\xCA");  // "ОК" in the log's Windows-1251
        view.appendLines(lines);
        QCOMPARE(log->text(QAccessible::Value), QStringLiteral("AT+GMR\nОК"));
        view.clear();
        QVERIFY(log->text(QAccessible::Value).isEmpty());
    }

    // A long log reads out what is on the screen, from its first line on the screen to the
    // newest, and its text interface tells the same.
    void aLongLogReadsOutTheLinesOnTheScreen() {
        m_form->show();
        auto& view = ui::child<ui::LineView>(*m_form, "MainWindow");
        ui::ViewLines lines;
        for (int i = 0; i < 500; ++i) lines.add("line " + std::to_string(i));
        view.appendLines(lines);
        QVERIFY(view.topLine() > 0);
        QAccessibleInterface* log = QAccessible::queryAccessibleInterface(&view);
        const QString value = log->text(QAccessible::Value);
        QVERIFY2(value.startsWith(QString::fromStdString(view.shownLine(view.topLine())) + QLatin1Char('\n')),
                 qPrintable(value.left(40)));
        QVERIFY(value.endsWith(QStringLiteral("\nline 499")));
        QVERIFY(!value.contains(QStringLiteral("line 0\n")));
        QAccessibleTextInterface* text = log->textInterface();
        QVERIFY(text);
        QCOMPARE(text->characterCount(), int(value.size()));
        QCOMPARE(text->text(0, text->characterCount()), value);
        QVERIFY(log->state().readOnly);
    }
};

SARVIK_TEST_MAIN(AccessibleNamesTest)
#include "accessible_names_test.moc"
