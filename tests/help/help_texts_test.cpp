#include <QTest>

#include "help/help_texts.h"
#include "support/test_main.h"
#include "ui/cp1251.h"

class HelpTextsTest : public QObject {
    Q_OBJECT
private slots:
    // The panel is 261 pixels wide; its texts were written for at most 44 characters,
    // every one of them a Windows-1251 character.
    void introFitsThePanel() {
        for (std::string_view line : help::kIntroHelp) {
            const QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
            QVERIFY2(text.size() <= 44, qPrintable(text));
            QVERIFY2(ui::fromCp1251(ui::toCp1251(text)) == text, qPrintable(text));
        }
    }

    void introKeepsItsBlanks() {
        QCOMPARE(help::kIntroHelp[0], std::string_view("Краткая справка по каждой команде"));
        QCOMPARE(help::kIntroHelp[8], std::string_view("   редактирования. "));
        QCOMPARE(help::kIntroHelp[11], std::string_view("   подвижном состоянии над нужным элементом."));
    }
};

SARVIK_TEST_MAIN(HelpTextsTest)
#include "help_texts_test.moc"
