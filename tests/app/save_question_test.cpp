#include <sys/stat.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <csignal>
#include <memory>

#include "app/window/main_form.h"
#include "app/window/termination.h"
#include "macros/window/macro_editor.h"
#include "macros/window/macro_store.h"
#include "support/cmd_config_image.h"
#include "support/file_bytes.h"
#include "support/form_fixture.h"
#include "support/test_main.h"
#include "ui/window/reporting_dialogs.h"
#include "ui/window/widgets.h"

using testing_support::CmdConfigImage;
using testing_support::FormFixture;
using testing_support::RecordingDialogs;

namespace {

const QString kQuestion = QStringLiteral("Сохранить изменения  макросов?");

}  // namespace

// Closing the main window while macro changes are not yet in CmdConfig: the question, its
// three answers, and a close asked by a signal, which nobody is there to answer.
class SaveQuestionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FormFixture> m_fx;
    std::unique_ptr<app::TForm1> m_form;
    // For the closes a signal asks for: the dialogs as the program has them, and the watcher.
    std::unique_ptr<ui::ReportingDialogs> m_reporting;
    std::unique_ptr<app::TerminationWatcher> m_watcher;
    QStringList m_reported;

    // A main window as the program makes it, watched for signals; once one has come, what
    // it would say goes to m_reported.
    void startWatched() {
        m_form.reset();
        m_reporting = std::make_unique<ui::ReportingDialogs>(m_fx->dialogs,
                                                             [this](const QString& text) { m_reported << text; });
        m_watcher = std::make_unique<app::TerminationWatcher>([this] { m_reporting->setUnattended(); });
        const app::Services s = m_fx->services();
        m_form = std::make_unique<app::TForm1>(app::Services{s.clock, *m_reporting, s.port, s.ports, s.timers});
        m_form->attachDialogs({m_fx->editHelpCmd, m_fx->info, m_fx->openPortError});
        m_form->show();
        m_watcher->watch(*m_form);
    }

    template <class T = QWidget>
    T& w(const char* name) {
        return ui::child<T>(*m_form, name);
    }
    void clickEditor() { QTest::mouseClick(&w("EditAllCmd"), Qt::LeftButton); }
    // CmdConfig as the start found it.
    static QByteArray startFile() { return qb(CmdConfigImage().bytes()); }
    QByteArray storeBytes() { return qb(m_form->macroStore().lists().bytes()); }
    // Leaves the files to be written at close out of the way, to see which come back.
    void clearClosingFiles() {
        QFile::remove(QStringLiteral("CfgTerminal"));
        QFile::remove(QStringLiteral("OldCmd"));
        QVERIFY(QFile(QStringLiteral("OldCmd")).open(QIODevice::WriteOnly));  // rewritten if it exists
    }
    bool closingWorkDone() {
        return QFile::exists(QStringLiteral("CfgTerminal")) && QFile(QStringLiteral("OldCmd")).size() == 12800;
    }

private slots:
    void init() {
        m_fx = std::make_unique<FormFixture>();
        m_form = m_fx->makeForm();
        m_form->show();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }
    void cleanup() {
        m_form.reset();
        m_watcher.reset();
        m_reporting.reset();
        m_reported.clear();
        m_fx.reset();
    }

    // What leaves something unwritten, and what does not.
    void whenTheQuestionComes_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("asked");
        QTest::newRow("nothing done") << "nothing" << false;
        QTest::newRow("another list chosen") << "choose list" << false;
        QTest::newRow("command-line view") << "command view" << false;
        QTest::newRow("editor open") << "editor open" << true;
        QTest::newRow("editor opened and left") << "editor left" << false;
        QTest::newRow("saved in the editor") << "saved" << false;
        QTest::newRow("typed after a save") << "typed after save" << true;
        QTest::newRow("list name typed after a save") << "name after save" << true;
        QTest::newRow("list emptied after a save") << "cleared after save" << true;
        QTest::newRow("dialog changed, editor left") << "dialog then left" << false;
    }
    void whenTheQuestionComes() {
        QFETCH(QString, what);
        QFETCH(bool, asked);
        if (what == "choose list") emit w<QComboBox>("CBLists").activated(41);
        if (what == "command view") w<QRadioButton>("RbData").setChecked(true);
        if (what != "nothing" && what != "choose list" && what != "command view") clickEditor();
        if (what == "editor left") clickEditor();
        if (what.contains("after save") || what == "saved") QTest::mouseClick(&w("SaveF"), Qt::LeftButton);
        if (what == "typed after save") QTest::keyClicks(&m_form->macroEdit(3), "x");
        if (what == "name after save") QTest::keyClicks(&w<QLineEdit>("ListNameEDT"), "x");
        if (what == "cleared after save") QTest::mouseClick(&w("DelList"), Qt::LeftButton);
        if (what == "dialog then left") {
            m_fx->dialogs.whileOpen = [&](const RecordingDialogs::Shown& s) {
                if (s.kind != RecordingDialogs::Shown::Kind::Modal) return;
                m_fx->editHelpCmd.show();
                QTest::keyClicks(&ui::child<QLineEdit>(m_fx->editHelpCmd, "Edit1"), "help");
                m_fx->editHelpCmd.close();
            };
            QTest::mouseDClick(&m_form->macroEdit(4), Qt::LeftButton);
            QTest::mouseRelease(&m_form->macroEdit(4), Qt::LeftButton);
            QCOMPARE(m_form->macroStore().MacroHelp(1, 4, 1), std::string("help"));
            clickEditor();
        }
        m_fx->dialogs.answerQuestion(ui::Answer::No);
        QVERIFY(m_form->close());
        QCOMPARE(m_fx->dialogs.questions(), asked ? QStringList{kQuestion} : QStringList{});
    }

    // "Да" writes the lists and closes; "Нет" closes without writing them; "Отмена" keeps the
    // window and does none of the closing work, and the next close asks again.
    void answers_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("written");
        QTest::addColumn<bool>("closed");
        QTest::newRow("Да") << int(ui::Answer::Yes) << true << true;
        QTest::newRow("Нет") << int(ui::Answer::No) << false << true;
        QTest::newRow("Отмена") << int(ui::Answer::Cancel) << false << false;
    }
    void answers() {
        QFETCH(int, answer);
        QFETCH(bool, written);
        QFETCH(bool, closed);
        clickEditor();
        QTest::keyClicks(&m_form->macroEdit(5), "Five");
        clearClosingFiles();
        m_fx->dialogs.answerQuestion(ui::Answer(answer));
        QCOMPARE(m_form->close(), closed);
        QCOMPARE(m_fx->dialogs.questions(), QStringList{kQuestion});
        QCOMPARE(m_form->isVisible(), !closed);
        QCOMPARE(readFile(QStringLiteral("CmdConfig")), written ? storeBytes() : startFile());
        QCOMPARE(m_form->macroStore().GetMacroName(1, 5), std::string("Five"));
        QCOMPARE(closingWorkDone(), closed);
        if (closed) return;
        // The refusal held for that one close only.
        m_fx->dialogs.answerQuestion(ui::Answer::No);
        QVERIFY(m_form->close());
        QCOMPARE(m_fx->dialogs.questions(), (QStringList{kQuestion, kQuestion}));
        QVERIFY(closingWorkDone());
        QCOMPARE(readFile(QStringLiteral("CmdConfig")), startFile());
    }

    // A close asked by SIGTERM or SIGINT asks nothing and keeps the macros.
    void signalSavesWithoutAsking_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }
    void signalSavesWithoutAsking() {
        QFETCH(int, signal);
        startWatched();
        clickEditor();
        QTest::keyClicks(&m_form->macroEdit(6), "Six");
        clearClosingFiles();
        ::raise(signal);
        QTRY_VERIFY(!m_form->isVisible());
        QCOMPARE(m_fx->dialogs.questions(), QStringList{});
        QCOMPARE(readFile(QStringLiteral("CmdConfig")), storeBytes());
        QCOMPARE(m_form->macroStore().GetMacroName(1, 6), std::string("Six"));
        QVERIFY(closingWorkDone());
    }

    // A signal that comes while the question is open: the question goes, and the close that
    // asked it takes the "Да" path; the close the signal asks for waits for it.
    void signalWhileTheQuestionIsOpen() {
        startWatched();
        clickEditor();
        QTest::keyClicks(&m_form->macroEdit(6), "Six");
        clearClosingFiles();
        m_fx->dialogs.answerQuestion(ui::Answer::Cancel);  // how a closed question answers
        m_fx->dialogs.whileOpen = [&](const RecordingDialogs::Shown& s) {
            if (s.kind != RecordingDialogs::Shown::Kind::Question) return;
            ::raise(SIGTERM);
            QTRY_VERIFY(m_watcher->requested());
        };
        QVERIFY(m_form->close());
        QCOMPARE(m_fx->dialogs.questions(), QStringList{kQuestion});
        QCOMPARE(readFile(QStringLiteral("CmdConfig")), storeBytes());
        QVERIFY(closingWorkDone());
        QVERIFY(!m_form->isVisible());
    }

    // "Да" with a save that fails: the error is shown and the window stays with its edits;
    // after a signal, with nobody there, the close goes on and the error goes to the stream.
    void failedSaveOnYes_data() {
        QTest::addColumn<bool>("bySignal");
        QTest::newRow("asked by the user") << false;
        QTest::newRow("asked by a signal") << true;
    }
    void failedSaveOnYes() {
        QFETCH(bool, bySignal);
        startWatched();
        clickEditor();
        QTest::keyClicks(&m_form->macroEdit(7), "Seven");
        clearClosingFiles();
        QVERIFY(QFile::remove(QStringLiteral("CmdConfig")));
        QCOMPARE(::mkfifo("CmdConfig", 0644), 0);  // no save can replace it
        m_fx->dialogs.answerQuestion(ui::Answer::Yes);
        if (bySignal) {
            ::raise(SIGTERM);
            QTRY_VERIFY(!m_form->isVisible());
            QVERIFY(closingWorkDone());
            QCOMPARE(m_reported.size(), 1);
            QVERIFY(m_reported[0].startsWith(QStringLiteral("CmdConfig: ")));
            return;
        }
        QVERIFY(!m_form->close());
        QCOMPARE(m_fx->dialogs.questions(), QStringList{kQuestion});
        QCOMPARE(m_fx->dialogs.messages().size(), 1);
        QVERIFY(m_fx->dialogs.messages()[0].startsWith(QStringLiteral("CmdConfig: ")));
        QVERIFY(m_form->isVisible());
        QVERIFY(!closingWorkDone());
        QCOMPARE(m_form->macroStore().GetMacroName(1, 7), std::string("Seven"));
    }
};

SARVIK_TEST_MAIN(SaveQuestionTest)
#include "save_question_test.moc"
