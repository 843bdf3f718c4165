#include "ui/window/qt_translations.h"

#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <memory>

#include "support/test_main.h"

namespace {

// The texts of a menu's entries without their shortcuts, separators left out.
QStringList entries(QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator()) texts << action->text().section(QLatin1Char('\t'), 0, 0);
    }
    delete menu;
    return texts;
}

}  // namespace

// Qt's own texts in the window: the menus of the edit lines and of the frozen log copy come
// from Qt, and are Russian where the system has Qt's Russian translations.
class QtTranslationsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTranslator> m_translator;

private slots:
    void cleanup() { m_translator.reset(); }

    void textFieldMenusSpeakRussian() {
        m_translator.reset(ui::installQtTranslations(*qApp, ui::systemQtTranslations()));
        QVERIFY2(m_translator, "Qt's Russian translations (qt6-translations-l10n) are missing");
        QLineEdit line(QStringLiteral("AT"));
        line.selectAll();
        QCOMPARE(entries(line.createStandardContextMenu()),
                 (QStringList{"&Отменить действие", "&Повторить действие", "&Вырезать", "&Копировать",
                              "В&ставить", "Удалить", "Выделить всё"}));
        QPlainTextEdit frozen(QStringLiteral("OK"));
        const QStringList frozenMenu = entries(frozen.createStandardContextMenu());
        QVERIFY2(frozenMenu.contains(QStringLiteral("&Копировать")), qPrintable(frozenMenu.join(", ")));
        QVERIFY2(frozenMenu.contains(QStringLiteral("Выделить всё")), qPrintable(frozenMenu.join(", ")));
    }

    // The designed messages keep their OK button as it is.
    void messageButtonStaysOk() {
        m_translator.reset(ui::installQtTranslations(*qApp, ui::systemQtTranslations()));
        QVERIFY(m_translator);
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Sarvik"), QStringLiteral("Выбери порт!"),
                        QMessageBox::Ok);
        QCOMPARE(box.button(QMessageBox::Ok)->text(), QStringLiteral("OK"));
    }

    // Without the translations the program goes on, with Qt's English.
    void missingTranslationsLeaveQtsEnglish() {
        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        m_translator.reset(ui::installQtTranslations(*qApp, empty.path()));
        QVERIFY(!m_translator);
        QLineEdit line(QStringLiteral("AT"));
        QVERIFY(entries(line.createStandardContextMenu()).contains(QStringLiteral("&Copy")));
    }
};

SARVIK_TEST_MAIN(QtTranslationsTest)
#include "qt_translations_test.moc"
