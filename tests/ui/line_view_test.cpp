#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QImage>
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

// Widths as a font gives them: every digit alike, as in most fonts, or A to F each its own,
// as in a proportional one; in whole 64ths of a pixel, as Qt measures, or not.
ui::CharWidths fontWidths(bool digitsAlike, bool sixtyFourths = true) {
    ui::CharWidths w;
    for (int c = 0; c < 256; ++c) w[c] = 5 + c % 4 * 0.75;
    w[' '] = 3.25;
    for (char c : std::string_view("0123456789")) w[static_cast<unsigned char>(c)] = 6.5;
    for (char c : std::string_view("ABCDEF"))
        w[static_cast<unsigned char>(c)] = digitsAlike ? 6.5 : 6 + (c - 'A') * 0.5;
    if (!sixtyFourths)
        for (double& x : w) x += 0.1;
    return w;
}

// Bytes that spell every digit, in an order that does not repeat soon.
std::string someBytes(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += static_cast<char>(i * 37 + i / 7);
    return out;
}

std::string expanded(const ui::HexLine& line) {
    std::string out;
    line.appendShown(0, line.shownSize(), out);
    return out;
}

// Tells whether a widget has been painted since it was last asked.
class PaintSeen final : public QObject {
public:
    explicit PaintSeen(QWidget& widget) { widget.installEventFilter(this); }
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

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

    // A HEX line kept as its bytes wraps into the rows its shown text would, counted or
    // walked, for every width from narrower than a digit to wider than the line.
    void hexRowsAsTheShownTextWraps_data() {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<bool>("digitsAlike");
        QTest::addColumn<bool>("sixtyFourths");
        for (bool alike : {true, false}) {
            for (bool whole : {true, false}) {
                const char* font = alike ? "digits alike" : "proportional digits";
                const char* unit = whole ? "64ths" : "any widths";
                QTest::addRow("stamped, %s, %s", font, unit) << QByteArray(" [ 09:05:03:007 < ] ") << alike << whole;
                QTest::addRow("no prefix, %s, %s", font, unit) << QByteArray() << alike << whole;
                QTest::addRow("a word running into the bytes, %s, %s", font, unit)
                    << QByteArray("<<<<<<<<<<") << alike << whole;
                QTest::addRow("blanks only, %s, %s", font, unit) << QByteArray("    ") << alike << whole;
            }
        }
    }
    void hexRowsAsTheShownTextWraps() {
        QFETCH(QByteArray, plain);
        QFETCH(bool, digitsAlike);
        QFETCH(bool, sixtyFourths);
        const ui::CharWidths w = fontWidths(digitsAlike, sixtyFourths);
        for (double width :
             {0.5, 6.0, 6.5, 13.0, 16.25, 16.5, 19.5, 29.25, 29.5, 42.0, 100.0, 333.3, 1000.0, 1e6}) {
            for (std::size_t n : {0, 1, 2, 3, 5, 16, 63, 64, 65, 1500}) {
                const std::string bytes = someBytes(n);
                const std::string prefix = plain.toStdString();
                const ui::HexLine line{prefix, bytes};
                const std::string text = expanded(line);
                const std::vector<std::size_t> starts = ui::wrapRows(text, w, width);
                const QByteArray where = "width " + QByteArray::number(width) + ", " +
                                         QByteArray::number(qulonglong(n)) + " bytes";
                QVERIFY2(ui::countRows(line, w, width) == starts.size(), where);
                std::vector<std::size_t> all = starts;
                all.push_back(text.size());
                const std::size_t rows = starts.size();
                for (std::size_t first : {std::size_t(0), std::size_t(1), std::size_t(2), rows / 2, rows - 2,
                                          rows - 1, rows, rows + 1}) {
                    if (first > rows + 1) continue;  // rows - 2 of a line of fewer rows
                    for (std::size_t count : {1, 2, 7}) {
                        const std::size_t last = std::min(first + count, rows);
                        const std::vector<std::size_t> expected =
                            first < rows
                                ? std::vector<std::size_t>(all.begin() + first, all.begin() + last + 1)
                                : std::vector<std::size_t>{};
                        QVERIFY2(asList(ui::rowBounds(line, w, width, first, count)) == asList(expected),
                                 where + ", from row " + QByteArray::number(qulonglong(first)));
                        QVERIFY2(asList(ui::rowBounds(text, w, width, first, count)) == asList(expected),
                                 where + ", text, from row " + QByteArray::number(qulonglong(first)));
                    }
                }
            }
        }
    }

    void hexPiecesAreWhatTheLineShows_data() {
        QTest::addColumn<qulonglong>("from");
        QTest::addColumn<qulonglong>("to");
        QTest::addColumn<QByteArray>("piece");
        QTest::newRow("all") << 0ull << 99ull << QByteArray("< 4F 4B 0D");
        QTest::newRow("the prefix and a digit") << 0ull << 3ull << QByteArray("< 4");
        QTest::newRow("from a blank") << 4ull << 8ull << QByteArray(" 4B ");
        QTest::newRow("the last digit") << 9ull << 10ull << QByteArray("D");
        QTest::newRow("nothing") << 5ull << 5ull << QByteArray();
    }
    void hexPiecesAreWhatTheLineShows() {
        QFETCH(qulonglong, from);
        QFETCH(qulonglong, to);
        QFETCH(QByteArray, piece);
        ViewLines line;
        line.add("< OK\r", 2);
        std::string scratch;
        QCOMPARE(line.shownSize(0), std::size_t(10));
        QCOMPARE(QByteArray::fromStdString(std::string(line.shownPiece(0, from, to, scratch))), piece);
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

    // A HEX line kept as its bytes is drawn as its text would be, pixel for pixel, at the
    // end of the view or scrolled into the middle of a line, a selection included.
    void hexLinesPaintAsTheirText_data() {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("scrollBack");  // rows up from the end
        QTest::addColumn<bool>("select");
        QTest::newRow("short lines") << 4 << 300 << 0 << false;
        QTest::newRow("one long line at the end") << 1500 << 300 << 0 << false;
        QTest::newRow("inside a long line") << 1500 << 300 << 40 << false;
        QTest::newRow("narrow, selected") << 200 << 90 << 10 << true;
        QTest::newRow("wide, selected") << 700 << 900 << 3 << true;
    }
    void hexLinesPaintAsTheirText() {
        QFETCH(int, bytes);
        QFETCH(int, width);
        QFETCH(int, scrollBack);
        QFETCH(bool, select);
        const std::string prefix = " [ 09:05:03:007 < ] ";
        ViewLines hex, text;
        for (int i = 0; i < 3; ++i) {
            const std::string b = someBytes(std::size_t(bytes + i));
            hex.add(prefix + b, prefix.size());
            text.add(expanded({prefix, b}));
            hex.add("between");
            text.add("between");
        }
        QImage shots[2];
        QString chosen[2];
        for (int k = 0; k < 2; ++k) {
            makeView(8);
            m_view->resize(width, m_view->height());
            m_view->appendLines(k == 0 ? hex : text);
            QScrollBar* bar = m_view->verticalScrollBar();
            bar->setValue(bar->maximum() - scrollBack);
            if (select) {
                QTest::mousePress(m_view->viewport(), Qt::LeftButton, {}, rowPoint(1, 40));
                QTest::mouseMove(m_view->viewport(), rowPoint(4, 25));
                QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, {}, rowPoint(4, 25));
            }
            shots[k] = m_view->viewport()->grab().toImage();
            chosen[k] = m_view->selectedText();
        }
        QVERIFY(!shots[0].isNull());
        QCOMPARE(shots[0], shots[1]);
        QCOMPARE(chosen[0].isEmpty(), !select);
        QCOMPARE(chosen[0], chosen[1]);
    }

    // Lines that keep coming are drawn once a frame, not once an append: an append within a
    // frame of the last repaint is drawn at the frame's end, one after it at once, and so is
    // a scroll.
    void repaintsAtMostOnceAFrame() {
        makeView();
        std::int64_t now = 1000;
        m_view->setFrameClock([&now] { return now; });
        PaintSeen seen(*m_view->viewport());
        m_view->appendLines(numbered(0, 20));
        QTRY_VERIFY(seen.painted);
        seen.painted = false;
        now += LineView::kFrameMs - 1;
        m_view->appendLines(numbered(20, 1));
        m_view->verticalScrollBar()->setValue(3);
        QCoreApplication::processEvents();
        QVERIFY(!seen.painted);
        now += 1;
        QTRY_VERIFY(seen.painted);
        QCOMPARE(m_view->topRow(), 3);
        seen.painted = false;
        now += LineView::kFrameMs;
        m_view->verticalScrollBar()->setValue(5);
        QCoreApplication::processEvents();
        QVERIFY(seen.painted);
    }

    // A found place is drawn wherever the rows of its line break it, in a HEX line as in
    // the same text kept as text; the current one differs from the others.
    void foundPlacesPaintAlikeInHexAndText_data() {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("width");
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<int>("current");
        QTest::newRow("pairs across rows") << 200 << 90 << QByteArray("25 4A") << 0;
        QTest::newRow("the stamp and pairs") << 60 << 300 << QByteArray("] 00") << 1;
        QTest::newRow("a long pattern over several rows") << 120 << 60 << QByteArray("00 25 4A 6F 94 B9") << 0;
    }
    void foundPlacesPaintAlikeInHexAndText() {
        QFETCH(int, bytes);
        QFETCH(int, width);
        QFETCH(QByteArray, pattern);
        QFETCH(int, current);
        const std::string prefix = " [ 09:05:03:007 < ] ";
        ViewLines hex, text;
        for (int i = 0; i < 2; ++i) {
            const std::string b = someBytes(std::size_t(bytes));
            hex.add(prefix + b, prefix.size());
            text.add(expanded({prefix, b}));
        }
        QImage shots[3];
        for (int k = 0; k < 3; ++k) {
            makeView(12);
            m_view->resize(width, m_view->height());
            m_view->appendLines(k == 0 ? hex : text);
            if (k < 2) {
                m_view->setFind(pattern.toStdString(), true);
                QVERIFY(m_view->matches().size() > std::size_t(current));
                m_view->setCurrentMatch(std::size_t(current));
            }
            shots[k] = m_view->viewport()->grab().toImage();
        }
        QCOMPARE(shots[0], shots[1]);
        QVERIFY(shots[0] != shots[2]);
    }

    // The current place is brought into the part of the view that is not covered, to its
    // middle; one already there does not move the view.
    void currentMatchComesIntoSight_data() {
        QTest::addColumn<int>("scrollTo");
        QTest::addColumn<int>("coveredRows");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("top");
        QTest::newRow("above the view") << 100 << 0 << 20 << 20 - 5;
        QTest::newRow("below the view") << 10 << 0 << 150 << 150 - 5;
        QTest::newRow("in sight") << 100 << 0 << 105 << 100;
        QTest::newRow("under the cover") << 100 << 4 << 108 << 108 - 3;
        QTest::newRow("near the start") << 100 << 0 << 2 << 0;
        QTest::newRow("near the end") << 0 << 0 << 198 << 200 - 10;
        // Six rows stay in sight: the view scrolls on until the last line is out from under.
        QTest::newRow("near the end, under the cover") << 0 << 4 << 198 << 200 - 6;
        QTest::newRow("the last line, under the cover") << 0 << 4 << 199 << 200 - 6;
    }
    void currentMatchComesIntoSight() {
        QFETCH(int, scrollTo);
        QFETCH(int, coveredRows);
        QFETCH(int, line);
        QFETCH(int, top);
        makeView(10);
        m_view->appendLines(numbered(0, 200));
        m_view->verticalScrollBar()->setValue(scrollTo);
        m_view->setCoveredBottom(coveredRows * QFontMetrics(m_view->font()).lineSpacing());
        m_view->setFind("line " + std::to_string(line), true);
        // "line 2" is also the start of "line 20".."line 29" and more: the first is the line.
        QCOMPARE(int(m_view->matches().front().line), line);
        m_view->setCurrentMatch(0);
        QCOMPARE(m_view->topRow(), top);
        QCOMPARE(m_view->topLine(), std::size_t(top));
    }

    // Places are found in lines as they arrive and are gone with the lines; who watches is
    // told of both.
    void findsInArrivingLines() {
        makeView();
        m_view->appendLines(lines({"OK", "ERR 1"}));
        m_view->setFind("ERR", true);
        bool told = false;
        m_view->matchesChanged = [&told] { told = true; };
        m_view->appendLines(lines({"no", "ERR 2 ERR 3"}));
        QVERIFY(told);
        using M = LineView::Match;
        QCOMPARE(m_view->matches(), (std::vector<M>{{1, 0}, {3, 0}, {3, 6}}));
        told = false;
        m_view->appendLines(lines({"nothing"}));
        QVERIFY(!told);
        m_view->setCurrentMatch(2);
        m_view->clear();
        QVERIFY(told);
        QVERIFY(m_view->matches().empty());
        QCOMPARE(m_view->currentMatch(), LineView::kNoMatch);
        m_view->appendLines(lines({"ERR 4"}));
        QCOMPARE(m_view->matches(), (std::vector<M>{{0, 0}}));
        m_view->setFind({}, true);
        QVERIFY(m_view->matches().empty());
    }

    // A held view stays where it is even at the end; let go, a view at the end follows again.
    void heldViewStaysAtTheEnd() {
        makeView(6);
        m_view->appendLines(numbered(0, 50));
        QVERIFY(m_view->atEnd());
        m_view->setHeld(true);
        m_view->appendLines(numbered(50, 10));
        QCOMPARE(m_view->topRow(), 50 - 6);
        m_view->setHeld(false);
        m_view->scrollToEnd();
        m_view->appendLines(numbered(60, 10));
        QCOMPARE(m_view->topRow(), 70 - 6);
    }
};

SARVIK_TEST_MAIN(LineViewTest)
#include "line_view_test.moc"
