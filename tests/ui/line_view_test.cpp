#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "support/test_main.h"
#include "ui/window/line_view.h"
#include "ui/line_wrap.h"

using ui::LineView;
using ui::ViewLines;

namespace {

ViewLines numbered(int from, int count) {
    ViewLines lines;
    for (int i = from; i < from + count; ++i) lines.add("line " + std::to_string(i));
    return lines;
}

// Plain lines, and the one line given with where its hexadecimal part starts.
ViewLines lines(std::initializer_list<std::string_view> plain) {
    ViewLines out;
    for (std::string_view l : plain) out.add(l);
    return out;
}

QList<qulonglong> asList(const std::vector<std::size_t>& v) { return {v.begin(), v.end()}; }

}  // namespace

// The log window's view: lines kept as bytes, only the screen laid out.
class LineViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<LineView> m_view;

    // A view with room for a known number of rows of a known font.
    void makeView(int rows = 6) {
        m_view = std::make_unique<LineView>();
        QFont f(QStringLiteral("DejaVu Sans Mono"));
        f.setPixelSize(12);
        m_view->setFont(f);
        const int rowHeight = QFontMetrics(f).lineSpacing();
        m_view->resize(300, rows * rowHeight + 2 * m_view->frameWidth() + 8);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }
    // The middle of a row on the screen, at the left edge of the text.
    QPoint rowPoint(int rowOnScreen, int x = 4) const {
        const int h = QFontMetrics(m_view->font()).lineSpacing();
        return {x, 4 + rowOnScreen * h + h / 2};
    }

private slots:
    void cleanup() { m_view.reset(); }

    // Every character 1 pixel wide, so the width is a number of characters.
    void wrapsAtWordsOrAnywhere_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<double>("width");
        QTest::addColumn<QList<qulonglong>>("rowStarts");
        QTest::newRow("empty line: one row") << QByteArray() << 10.0 << QList<qulonglong>{0};
        QTest::newRow("fits") << QByteArray("abc") << 3.0 << QList<qulonglong>{0};
        QTest::newRow("word longer than a row") << QByteArray("abcdef") << 3.0 << QList<qulonglong>{0, 3};
        QTest::newRow("at the blank") << QByteArray("ab cd") << 3.0 << QList<qulonglong>{0, 3};
        QTest::newRow("blank, then a long word") << QByteArray("ab cdefgh") << 4.0 << QList<qulonglong>{0, 3, 7};
        QTest::newRow("blanks hang past the edge") << QByteArray("a   b") << 2.0 << QList<qulonglong>{0, 4};
        QTest::newRow("long word, blank, word") << QByteArray("abcdef gh") << 3.0 << QList<qulonglong>{0, 3, 7};
        QTest::newRow("narrower than a character") << QByteArray("ab") << 0.5 << QList<qulonglong>{0, 1};
    }
    void wrapsAtWordsOrAnywhere() {
        QFETCH(QByteArray, line);
        QFETCH(double, width);
        QFETCH(QList<qulonglong>, rowStarts);
        ui::CharWidths ones;
        ones.fill(1.0);
        QCOMPARE(asList(ui::wrapRows(line.toStdString(), ones, width)), rowStarts);
        QCOMPARE(qulonglong(ui::countRows(line.toStdString(), ones, width)), qulonglong(rowStarts.size()));
    }

    void hexBytesShowAsPairs_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qulonglong>("hexFrom");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("text") << QByteArray("OK") << qulonglong(std::string::npos) << QByteArray("OK");
        QTest::newRow("prefix and bytes") << QByteArray("< \x4F\x4B\x0D\x00\xFF", 7) << 2ull << QByteArray("< 4F 4B 0D 00 FF");
        QTest::newRow("no bytes after the prefix") << QByteArray("< ") << 2ull << QByteArray("< ");
    }
    void hexBytesShowAsPairs() {
        QFETCH(QByteArray, bytes);
        QFETCH(qulonglong, hexFrom);
        QFETCH(QByteArray, shown);
        ViewLines line;
        line.add(bytes.toStdString(), hexFrom);
        QCOMPARE(QByteArray::fromStdString(line.shown(0)), shown);
    }

    void keepsLinesInOrderAndShowsWindows1251() {
        makeView();
        m_view->appendLines(lines({"\xCE\xCA", "", "x"}));
        ViewLines hex;
        hex.add("< \x01\xAB", 2);
        m_view->appendLines(hex);
        QCOMPARE(m_view->lineCount(), std::size_t(4));
        QCOMPARE(m_view->toPlainText(), QStringLiteral("ОК\n\nx\n< 01 AB"));
        m_view->clear();
        QCOMPARE(m_view->lineCount(), std::size_t(0));
        QCOMPARE(m_view->toPlainText(), QString());
        QCOMPARE(m_view->rowCount(), 0);
    }

    // A view at its end follows new lines; one the user scrolled up stays where it is.
    void scrolledUpViewStaysPut() {
        makeView(6);
        m_view->appendLines(numbered(0, 50));
        QCOMPARE(m_view->visibleRows(), 6);
        QCOMPARE(m_view->topRow(), 50 - 6);
        m_view->verticalScrollBar()->setValue(10);
        m_view->appendLines(numbered(50, 50));
        QCOMPARE(m_view->topRow(), 10);
        QCOMPARE(m_view->verticalScrollBar()->maximum(), 100 - 6);
        m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
        m_view->appendLines(numbered(100, 1));
        QCOMPARE(m_view->topRow(), 101 - 6);
    }

    // Lines wider than the view take several rows, and the scroll bar counts rows.
    void longLinesWrap() {
        makeView(6);
        m_view->appendLines(lines({std::string(400, 'x'), "short"}));
        QVERIFY(m_view->rowCount() > 2);
        const int rowsAtThisWidth = m_view->rowCount();
        m_view->resize(m_view->width() * 2, m_view->height());
        QTRY_VERIFY(m_view->rowCount() < rowsAtThisWidth);
        QCOMPARE(m_view->toPlainText(), QString(400, 'x') + QStringLiteral("\nshort"));
    }

    void selectAllAndCopy() {
        makeView();
        ViewLines three = lines({"one", "\xE4\xE0"});
        three.add("< \x0D", 2);
        m_view->appendLines(three);
        QVERIFY(!m_view->hasSelection());
        QTest::keyClick(m_view.get(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(m_view->selectedText(), QStringLiteral("one\nда\n< 0D"));
        QApplication::clipboard()->clear();
        QTest::keyClick(m_view.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("one\nда\n< 0D"));
    }

    // The menu of the right mouse button speaks Russian like the rest of the window, and
    // offers only what can be done.
    void contextMenu_data() {
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QStringList>("items");  // text, then "+" enabled or "-" disabled
        using L = QStringList;
        QTest::newRow("empty view") << L{} << false << L{"&Копировать -", "Выделить всё -"};
        QTest::newRow("lines, nothing selected")
            << L{"one", "two"} << false << L{"&Копировать -", "Выделить всё +"};
        QTest::newRow("a selection") << L{"one", "two"} << true << L{"&Копировать +", "Выделить всё +"};
    }
    void contextMenu() {
        QFETCH(QStringList, shown);
        QFETCH(bool, selected);
        QFETCH(QStringList, items);
        makeView();
        ViewLines view;
        for (const QString& line : shown) view.add(line.toStdString());
        m_view->appendLines(view);
        if (selected) m_view->selectAll();
        QStringList seen;
        QTimer::singleShot(0, m_view.get(), [&seen] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (const QAction* action : menu->actions()) {
                if (!action->isSeparator()) seen << action->text() + (action->isEnabled() ? " +" : " -");
            }
            menu->close();
        });
        const QPoint at = rowPoint(0);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, m_view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(m_view->viewport(), &event);
        QCOMPARE(seen, items);
    }

    // Choosing "Выделить всё" in the menu selects every line.
    void contextMenuSelectsAll() {
        makeView();
        m_view->appendLines(lines({"one", "two"}));
        QTimer::singleShot(0, m_view.get(), [] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (QAction* action : menu->actions()) {
                if (action->text() == QStringLiteral("Выделить всё")) action->trigger();
            }
            menu->close();
        });
        const QPoint at = rowPoint(0);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, m_view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(m_view->viewport(), &event);
        QCOMPARE(m_view->selectedText(), QStringLiteral("one\ntwo"));
    }

    void mouseSelectsAcrossLines() {
        makeView();
        m_view->appendLines(lines({"first", "second", "third"}));
        m_view->verticalScrollBar()->setValue(0);
        QTest::mousePress(m_view->viewport(), Qt::LeftButton, {}, rowPoint(0, 0));
        QTest::mouseMove(m_view->viewport(), rowPoint(2, 0));
        QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, {}, rowPoint(2, 0));
        QCOMPARE(m_view->selectedText(), QStringLiteral("first\nsecond\n"));
        QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, rowPoint(1, 10));
        QCOMPARE(m_view->selectedText(), QStringLiteral("second"));
        // A click without a drag selects nothing; clearing the view drops the selection.
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, rowPoint(0, 10));
        QVERIFY(!m_view->hasSelection());
        QTest::keyClick(m_view.get(), Qt::Key_A, Qt::ControlModifier);
        m_view->clear();
        QVERIFY(!m_view->hasSelection());
    }
};

SARVIK_TEST_MAIN(LineViewTest)
#include "line_view_test.moc"
