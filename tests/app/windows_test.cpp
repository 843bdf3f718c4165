/*
 * Builds the whole program from a recording fixture and checks its windows. These are the main
 * window and three dialogs that stay hidden and modal until asked for. The tests also cover the
 * packaged icon on each window, and that closing the main window ends the event loop with status
 * 0. Dialogs shown during start-up are intercepted through the fixture's whileOpen callback. This
 * lets a test inspect the half-built main window at that moment: which steps have run and which
 * dialogs already exist. The remaining tests construct single dialogs directly and check their
 * fixed sizes, pictures, fields and how they close.
 */
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTest>
#include <QTimer>

#include "app/window/info_dialog.h"
#include "app/window/program.h"
#include "macros/window/edit_help_cmd_dialog.h"
#include "serial/window/open_port_error_dialog.h"
#include "support/form_fixture.h"
#include "support/test_main.h"
#include "ui/window/widgets.h"


class WindowsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing_support::FormFixture> m_fx = std::make_unique<testing_support::FormFixture>();

private slots:
    // Each test gets a fresh fixture; the member initialiser's first fixture is replaced here too.
    void init() {
        m_fx.reset();  // the old one gives the working directory back first
        m_fx = std::make_unique<testing_support::FormFixture>();
    }

    void fourWindowsAllButTheMainOneHidden() {
        app::Program program(m_fx->services());
        QCOMPARE(program.mainWindow().objectName(), QStringLiteral("Form1"));
        QCOMPARE(program.editHelpCmd().windowTitle(), QStringLiteral("Редактор макроса"));
        QCOMPARE(program.info().windowTitle(), QStringLiteral("Info"));
        QCOMPARE(program.openPortError().windowTitle(), QStringLiteral("OpenPortError"));
        // The casts give the initializer list one common element type.
        for (QWidget* dialog : {static_cast<QWidget*>(&program.editHelpCmd()), static_cast<QWidget*>(&program.info()),
                                static_cast<QWidget*>(&program.openPortError())}) {
            QVERIFY(!dialog->isVisible());
            QVERIFY(dialog->isModal());
        }
        program.showMainWindow();
        QVERIFY(program.mainWindow().isVisible());
    }

    // Every window wears the packaged icon, built into the program, so that it shows also
    // when the program runs from its build folder; a message box takes it from its window.
    void windowsWearThePackagedIcon() {
        // Clearing the application-wide icon means a match below can only come from an icon the
        // program sets on its windows.
        QApplication::setWindowIcon(QIcon());
        app::Program program(m_fx->services());
        QSvgRenderer packaged(QStringLiteral(SARVIK_ICON_SOURCE));
        QVERIFY(packaged.isValid());
        QMessageBox box(&program.mainWindow());
        for (const QWidget* window :
             {static_cast<QWidget*>(&program.mainWindow()), static_cast<QWidget*>(&program.editHelpCmd()),
              static_cast<QWidget*>(&program.info()), static_cast<QWidget*>(&program.openPortError()),
              static_cast<QWidget*>(&box)}) {
            // For each size, the SVG is rendered into a transparent image and compared with the
            // window's icon pixmap. Converting the shown image to the same format lets == compare
            // the pixels.
            for (const int size : {16, 32, 48, 256}) {
                QImage expected(size, size, QImage::Format_ARGB32_Premultiplied);
                expected.fill(Qt::transparent);
                QPainter painter(&expected);
                packaged.render(&painter);
                // Painting must end before the image is read.
                painter.end();
                const QImage shown = window->windowIcon()
                                         .pixmap(size, size)
                                         .toImage()
                                         .convertToFormat(QImage::Format_ARGB32_Premultiplied);
                QVERIFY2(shown == expected,
                         qPrintable(window->objectName() + " at " + QString::number(size)));
            }
        }
    }

    // Closing the main window ends the program, with status 0, although the dialogs exist.
    void closingTheMainWindowEndsTheProgram() {
        app::Program program(m_fx->services());
        program.showMainWindow();
        // The close is queued with no delay, so it runs only once exec has started the loop it is
        // meant to end.
        QTimer::singleShot(0, &program.mainWindow(), [&] { program.mainWindow().close(); });
        // Only a safety net against a hang; the close above ends the loop at once.
        QTimer::singleShot(10000, qApp, [] { qApp->exit(99); });
        // A return of 99 would mean the safety net fired instead of the close.
        QCOMPARE(qApp->exec(), 0);
    }

    // A message shown during start-up (here: a history file that cannot be read) finds the
    // earlier steps done and the later ones not yet, and the dialogs not yet created.
    void startupRunsInItsOrder() {
        // A directory with this name in the fixture's working directory cannot be read as a file,
        // which brings up the start-up message.
        QVERIFY(QDir().mkdir(QStringLiteral("OldCmd")));
        // One port name, so the later scan can be seen filling the combo box only after the
        // message.
        m_fx->ports.names = {"ttyUSB0"};
        bool checked = false;
        // Runs while the fixture's recording dialog is shown, which here is inside the Program
        // constructor.
        m_fx->dialogs.whileOpen = [&](const testing_support::RecordingDialogs::Shown&) {
            checked = true;
            QWidget* form = nullptr;
            // The fixture's own dialogs are also top-level widgets and share the names checked
            // below, so they are skipped.
            const QList<QWidget*> fixtures = {&m_fx->info, &m_fx->openPortError, &m_fx->editHelpCmd};
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (fixtures.contains(w)) continue;
                QVERIFY2(w->objectName() != "Info" && w->objectName() != "OpenPortError" &&
                             w->objectName() != "FormEditHelpCmd",
                         "dialogs come after the main window");
                if (w->objectName() == "Form1") form = w;
            }
            QVERIFY(form);
            QCOMPARE(ui::caption(ui::child(*form, "MinTimeWait")), QStringLiteral("MIN_T_W:  NA"));
            QCOMPARE(ui::caption(ui::child(*form, "TimeOutAns")), QStringLiteral("TimeRX: 0"));
            QCOMPARE(ui::tag(ui::child(*form, "Button48")), 48);
            QCOMPARE(ui::child<QComboBox>(*form, "ComPort").count(), 0);  // not scanned yet
            QVERIFY(ui::caption(ui::child(*form, "STH1")).isEmpty());      // help not written yet
        };
        app::Program program(m_fx->services());
        // Proves that the message came up during construction, not afterwards.
        QVERIFY(checked);
        // Cleared so that later dialogs do not call a lambda whose captured locals have gone.
        m_fx->dialogs.whileOpen = nullptr;
        QCOMPARE(ui::child<QComboBox>(program.mainWindow(), "ComPort").itemText(0), QStringLiteral("ttyUSB0"));
        QCOMPARE(ui::caption(ui::child(program.mainWindow(), "STH1")), QStringLiteral("Краткая справка по каждой команде"));
    }

    // The housekeeping ticks while the start-up message about the macro lists is open,
    // before the macro panel is wired.
    void housekeepingDuringTheStartUpMessage() {
        // Without this file, start-up shows the configuration message checked at the end.
        QVERIFY(QFile::remove(QStringLiteral("CmdConfig")));
        int ticked = 0;
        m_fx->dialogs.whileOpen = [&](const testing_support::RecordingDialogs::Shown& shown) {
            if (shown.kind != testing_support::RecordingDialogs::Shown::Kind::Message) return;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* form = qobject_cast<app::TForm1*>(w);
                if (form == nullptr) continue;
                // Ticks called by hand during the message must run before the macro panel is
                // wired, and still update the clock caption.
                for (int i = 0; i < 3; ++i) form->CustomFunctionsTimer();
                QCOMPARE(ui::caption(ui::child(*form, "TextTime")), QStringLiteral("09:05:03"));
                ++ticked;
            }
        };
        app::Program program(m_fx->services());
        m_fx->dialogs.whileOpen = nullptr;
        // Exactly one main window was found during the message, and the callback ran once for it.
        QCOMPARE(ticked, 1);
        QCOMPARE(m_fx->dialogs.messages(), QStringList{QStringLiteral("Проблема с файлом конфигурации, он будет перезаписан")});
    }

    void infoButtonOpensInfoModally() {
        app::Program program(m_fx->services());
        QTest::mouseClick(&ui::child(program.mainWindow(), "BtInfo"), Qt::LeftButton);
        // The fixture records the dialog instead of running it, so the click returns at once with
        // one entry.
        QCOMPARE(m_fx->dialogs.shown().size(), size_t(1));
        QCOMPARE(m_fx->dialogs.shown()[0].text, QStringLiteral("Info"));
    }

    void infoLayout() {
        app::TInfo info;
        QCOMPARE(info.size(), QSize(581, 462));
        // Equal minimum and maximum sizes keep the window at a fixed size.
        QCOMPARE(info.minimumSize(), info.maximumSize());
        QVERIFY(!(info.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(info.windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(ui::caption(ui::child(info, "Label1")), QStringLiteral("Терминал для работы с COM-портом"));
        QCOMPARE(ui::caption(ui::child(info, "Label2")), QStringLiteral("Sarvik v1.08"));
        const std::pair<const char*, QRect> boxes[] = {
            {"Image4", {0, 84, 253, 309}},   {"Image1", {261, 85, 107, 75}},  {"Edit1", {376, 112, 193, 24}},
            {"Image2", {261, 201, 107, 75}}, {"Edit3", {376, 228, 193, 24}},  {"Image3", {261, 317, 108, 75}},
            {"Edit2", {380, 344, 169, 24}},  {"StaticText1", {184, 428, 210, 20}},
        };
        for (const auto& [name, rect] : boxes) QCOMPARE(ui::child(info, name).geometry(), rect);
        for (const char* name : {"Image1", "Image2", "Image3", "Image4"}) {
            // Each picture must be loaded and match its label's size.
            const QPixmap pm = ui::child<QLabel>(info, name).pixmap();
            QVERIFY2(!pm.isNull(), name);
            QCOMPARE(pm.size(), ui::child(info, name).size());
        }
        for (const char* name : {"Edit1", "Edit2", "Edit3"}) {
            auto& e = ui::child<QLineEdit>(info, name);
            QVERIFY(e.isReadOnly());
            QVERIFY(!e.text().isEmpty());
            // Each field's text must fit in its width less 4 pixels, so no part of it is cut off.
            const int room = e.width() - 4;
            QVERIFY2(e.fontMetrics().horizontalAdvance(e.text()) <= room, name);
        }
    }

    // Each opening leaves the focus on a control nobody sees, so no field opens selected.
    void infoOpensWithNoFieldSelected() {
        app::TInfo info;
        // Two openings check that the second show behaves like the first.
        for (int opening = 0; opening < 2; ++opening) {
            info.show();
            QVERIFY(QTest::qWaitForWindowActive(&info));
            // Called directly after the window is active, to apply what the form does on
            // activation.
            info.FormActivate();
            QVERIFY(!ui::child(info, "Button1").isVisible());
            for (const char* name : {"Edit1", "Edit2", "Edit3"}) {
                auto& e = ui::child<QLineEdit>(info, name);
                QVERIFY2(!e.hasFocus(), name);
                QVERIFY2(!e.hasSelectedText(), name);
            }
            info.hide();
        }
    }

    void openPortErrorShowsItsPicture() {
        serial::TOpenPortError dialog;
        QCOMPARE(dialog.size(), QSize(595, 492));
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        auto& picture = ui::child<QLabel>(dialog, "Image1");
        // The picture is larger than the fixed dialog in both directions.
        QCOMPARE(picture.pixmap().size(), QSize(599, 499));
        QVERIFY(dialog.findChildren<QPushButton*>().isEmpty());
    }

    // Neither window has a button: Esc leaves it open, only its close box (or Alt+F4)
    // closes it.
    void windowsWithoutButtonsCloseOnlyByTheCloseBox_data() {
        QTest::addColumn<QString>("window");
        QTest::newRow("Info") << QStringLiteral("Info");
        QTest::newRow("OpenPortError") << QStringLiteral("OpenPortError");
    }
    void windowsWithoutButtonsCloseOnlyByTheCloseBox() {
        QFETCH(QString, window);
        app::TInfo info;
        serial::TOpenPortError portError;
        // Both dialogs are built on every row, and the row's name picks which one is exercised.
        QDialog& dialog = window == QLatin1String("Info") ? static_cast<QDialog&>(info) : portError;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // Escape goes to the focused widget, or to the dialog itself when nothing has focus.
        QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : &dialog;
        QTest::keyClick(focused, Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
        // close returns true only when the dialog accepted the close.
        QVERIFY(dialog.close());
        QVERIFY(!dialog.isVisible());
    }

    void macroEditorForm() {
        macros::TFormEditHelpCmd dialog;
        QCOMPARE(ui::child(dialog, "CmdName").geometry(), QRect(0, 20, 361, 19));
        QCOMPARE(ui::child<QLineEdit>(dialog, "CmdName").maxLength(), 50);
        QCOMPARE(ui::child<QLineEdit>(dialog, "CmdData").maxLength(), 250);
        QCOMPARE(ui::caption(ui::child(dialog, "Label3")), QStringLiteral("Описание команды"));
        // Field k starts at y = 112 + (k - 1) * 20, so Edit1 is at 112 and Edit12 at 332. At a
        // height of 22, neighbouring fields overlap by 2 pixels. Each field's tag equals its
        // number.
        for (int k = 1; k <= 12; ++k) {
            auto& e = ui::child<QLineEdit>(dialog, ("Edit" + std::to_string(k)).c_str());
            QCOMPARE(e.geometry(), QRect(0, 112 + (k - 1) * 20, 361, 22));
            QCOMPARE(ui::tag(e), k);
        }
    }
};

SARVIK_TEST_MAIN(WindowsTest)
#include "windows_test.moc"
