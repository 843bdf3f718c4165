/*
 * Shows a log of Windows-1251 lines in a scroll area that wraps them to the viewport's width and
 * scrolls by row. ViewLines packs the lines' bytes into large blocks and makes a HEX line's shown
 * text only when asked. LineView keeps the count of rows before each line, so a scroll value is a
 * row and lineOfRow finds its line by binary search; the counts are rebuilt when the width or font
 * changes. Painting lays out only the rows on screen, drawing found places, then text, then the
 * selection over it. Repaints are paced to at most one per kFrameMs.
 */
#include "line_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "ui/cp1251.h"
#include "ui/text_find.h"

namespace ui {
namespace {

// Also the top offset of the first row; textWidth takes it off both sides.
constexpr double kMargin = 4;  // between the frame and the text, as a text editor has
// The colours that text editors give found places: all of them pale, the current one strong.
const QColor kOtherMatch(255, 236, 120);
const QColor kCurrentMatch(255, 150, 50);

// What a screen reader is told of a log: a read-only text of the lines on the screen, with
// no caret or selection of its own to offer (the mouse's selection is the clipboard's).
class AccessibleLineView final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit AccessibleLineView(LineView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    // Qt reaches the text methods below only through this cast; without the branch a screen reader
    // would get the widget but no text.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        return s;
    }
    // The value is the lines now on screen, joined by newlines.
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Value ? shown() : QAccessibleWidget::text(t);
    }

    // The view offers no caret or selection, so these report an empty selection at 0 and ignore
    // requests to change it.
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // Both offsets are clamped into the visible text and the end kept at or after the start, so
    // any range gives a substring: for a 5-character text, (3, 99) gives the last two characters.
    QString text(int startOffset, int endOffset) const override {
        const QString all = shown();
        startOffset = std::clamp(startOffset, 0, static_cast<int>(all.size()));
        endOffset = std::clamp(endOffset, startOffset, static_cast<int>(all.size()));
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(shown().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // No text attributes: the run reported is empty, at the offset asked for.
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    // Each call rebuilds the visible text, so characterCount and text() each convert the screen's
    // lines anew.
    QString shown() const { return static_cast<const LineView*>(object())->visibleText(); }
};

// Answers only for LineView widgets; returning nullptr leaves every other class to Qt's other
// factories.
QAccessibleInterface* accessibleLineView(const QString& className, QObject* object) {
    if (className == QLatin1String(LineView::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new AccessibleLineView(static_cast<LineView*>(object));
    return nullptr;
}

}  // namespace

// A line in one piece: the same as a head with an empty tail.
void ViewLines::add(std::string_view bytes, std::size_t hexFrom) { add(bytes, {}, hexFrom); }

// Stores head and tail back to back in one block and records the block, the offset, the joint
// length and hexFrom.
void ViewLines::add(std::string_view head, std::string_view tail, std::size_t hexFrom) {
    const std::size_t size = head.size() + tail.size();
    // The first block is made lazily, with kBlockSize reserved.
    if (m_blocks.empty()) m_blocks.emplace_back().reserve(kBlockSize);
    // A line is never split between blocks; one longer than a block gets one of its own.
    while (m_blocks[m_filling].size() + size > m_blocks[m_filling].capacity() &&
           !m_blocks[m_filling].empty()) {
        // Moves on to the next block: one kept from before clear() is reused as it is, or a new
        // one is reserved large enough for this line. An empty block is never passed over, so
        // append grows a too-small one.
        if (++m_filling == m_blocks.size()) m_blocks.emplace_back().reserve(std::max(kBlockSize, size));
    }
    std::string& block = m_blocks[m_filling];
    // block.size() before the append is the line's offset within its block.
    m_lines.push_back({m_filling, block.size(), size, hexFrom});
    block.append(head);
    block.append(tail);
}

// Each line of `more` is added again by its bytes, so it is repacked into this object's own
// blocks; its hexFrom is carried over as it is.
void ViewLines::append(const ViewLines& more) {
    m_lines.reserve(m_lines.size() + more.m_lines.size());
    for (const Line& line : more.m_lines)
        add(std::string_view(more.m_blocks[line.block].data() + line.begin, line.length), line.hexFrom);
}

// Empties the blocks but keeps them, so later adds refill them from block 0.
void ViewLines::clear() {
    for (std::string& block : m_blocks) block.clear();
    m_filling = 0;
    m_lines.clear();
}

// For a HEX line the text is built in `scratch`, so the view lasts only until scratch is next
// changed.
std::string_view ViewLines::shown(std::size_t i, std::string& scratch) const {
    return shownPiece(i, 0, shownSize(i), scratch);
}

std::size_t ViewLines::shownSize(std::size_t i) const {
    const Line& line = m_lines.at(i);
    return isHex(line) ? hexLine(line).shownSize() : line.length;
}

std::string_view ViewLines::shownPiece(std::size_t i, std::size_t from, std::size_t to,
                                       std::string& scratch) const {
    const Line& line = m_lines.at(i);
    // A plain line is a view into its block, with no copy.
    if (!isHex(line)) return bytes(line).substr(from, to - from);
    scratch.clear();
    // The HEX text is made only for the columns asked for, so painting one row never builds the
    // whole line.
    hexLine(line).appendShown(from, to, scratch);
    return scratch;
}

// Both counters give the rows wrapRows would give for the line's shown text.
std::size_t ViewLines::rows(std::size_t i, const CharWidths& widths, double width) const {
    const Line& line = m_lines[i];
    return isHex(line) ? countRows(hexLine(line), widths, width) : countRows(bytes(line), widths, width);
}

std::vector<std::size_t> ViewLines::rowBounds(std::size_t i, const CharWidths& widths, double width,
                                              std::size_t first, std::size_t count) const {
    const Line& line = m_lines.at(i);
    return isHex(line) ? ui::rowBounds(hexLine(line), widths, width, first, count)
                       : ui::rowBounds(bytes(line), widths, width, first, count);
}

// An owning copy, for callers that keep no scratch buffer.
std::string ViewLines::shown(std::size_t i) const {
    std::string scratch;
    return std::string(shown(i, scratch));
}

LineView::LineView(QWidget* parent) : QAbstractScrollArea(parent) {
    // Installed once for the process, by the first LineView made, so screen readers get
    // AccessibleLineView for every view.
    static const bool accessible = [] {
        QAccessible::installFactory(accessibleLineView);
        return true;
    }();
    (void)accessible;
    // With the bar always there, new rows never change the viewport's width, which would rewrap
    // every line.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // Widths and row height must exist before any row is counted or painted.
    measureFont();
    // Milliseconds since construction, read from an elapsed timer started here and kept inside the
    // lambda.
    m_steadyMs = [since = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }()] { return since.elapsed(); };
    m_frameEnd.setSingleShot(true);
    m_frameEnd.setTimerType(Qt::PreciseTimer);
    // The frame's end is read from the clock, not from the timer, which may come early.
    connect(&m_frameEnd, &QTimer::timeout, viewport(), [this] { repaintInFrame(); });
}

// Merges repaint requests: while the frame timer runs nothing more is asked; otherwise it updates
// now once kFrameMs have passed since the last paint, or waits out the rest. E.g. a request 5 ms
// after a paint starts the timer for kFrameMs − 5.
void LineView::repaintInFrame() {
    if (m_frameEnd.isActive()) return;
    // Before the first paint there is nothing to wait for.
    const std::int64_t wait = m_painted ? m_lastPaintMs + kFrameMs - m_steadyMs() : 0;
    if (wait <= 0) {
        viewport()->update();
    } else {
        m_frameEnd.start(static_cast<int>(wait));
    }
}

void LineView::measureFont() {
    m_font = font();
    // Kerning would make a row's drawn width differ from the sum of its characters'.
    m_font.setKerning(false);
    const QFontMetricsF metrics(m_font);
    // Each byte is measured as the character it is drawn as, so summed widths match what drawText
    // puts on screen.
    for (int b = 0; b < 256; ++b) m_widths[b] = metrics.horizontalAdvance(cp1251ToChar(static_cast<unsigned char>(b)));
    // Whole pixels, at least one, so rows land on whole pixels and the divisions by it never
    // divide by zero.
    m_rowHeight = std::max(1.0, std::ceil(metrics.lineSpacing()));
    m_ascent = metrics.ascent();
    // −1 never equals a width, so the next paint, resize or append recounts the rows.
    m_measuredWidth = -1;
}

// At least 1 so a very narrow view still wraps, one character per row.
double LineView::textWidth() const { return std::max(1.0, viewport()->width() - 2 * kMargin); }

void LineView::remeasureRows() {
    // Stored first so later callers see the rows as counted for this width.
    m_measuredWidth = viewport()->width();
    const double width = textWidth();
    m_rowsBefore.assign(1, 0);
    m_rowsBefore.reserve(m_lines.size() + 1);
    for (std::size_t i = 0; i < m_lines.size(); ++i)
        m_rowsBefore.push_back(m_rowsBefore.back() + m_lines.rows(i, m_widths, width));
}

// Only whole rows count, and at least one, so the page step is never zero.
int LineView::visibleRows() const { return std::max(1, static_cast<int>(viewport()->height() / m_rowHeight)); }

int LineView::uncoveredRows() const {
    if (m_coveredBottom <= 0) return visibleRows();
    // The rows above the bottom cover and the margin, at least one.
    return std::max(1, static_cast<int>((viewport()->height() - m_coveredBottom - kMargin) / m_rowHeight));
}

void LineView::setCoveredBottom(int pixels) {
    // Only the range changes; the view is not scrolled.
    if (pixels == m_coveredBottom) return;
    m_coveredBottom = pixels;
    updateScrollBar(false);
}

int LineView::topRow() const { return verticalScrollBar()->value(); }

// The line holding the top row, or 0 for an empty view.
std::size_t LineView::topLine() const {
    return m_lines.empty() ? 0 : lineOfRow(static_cast<std::size_t>(topRow())).first;
}

bool LineView::atEnd() const { return verticalScrollBar()->value() == verticalScrollBar()->maximum(); }

void LineView::scrollToEnd() { verticalScrollBar()->setValue(verticalScrollBar()->maximum()); }

// Replaces the pattern, drops the old matches and the current one, and searches every line again.
void LineView::setFind(std::string_view pattern, bool matchCase) {
    m_findPattern.assign(pattern);
    m_findCase = matchCase;
    m_matches.clear();
    m_current = kNoMatch;
    findIn(0);
    viewport()->update();
}

// Lines are searched in order and each line's columns come ascending, so matches stay in
// line-then-column order, as the painter's lower_bound needs.
void LineView::findIn(std::size_t firstLine) {
    if (m_findPattern.empty()) return;
    for (std::size_t i = firstLine; i < m_lines.size(); ++i) {
        m_found.clear();
        // Columns are in the shown text, so in a HEX line the digits can match too.
        findInText(m_lines.shown(i, m_scratch), m_findPattern, m_findCase, m_found);
        for (std::size_t column : m_found) m_matches.push_back({i, column});
    }
}

void LineView::setCurrentMatch(std::size_t index) {
    // An index past the end clears the current match.
    m_current = index < m_matches.size() ? index : kNoMatch;
    viewport()->update();
    if (m_current == kNoMatch) return;
    const Match m = m_matches[m_current];
    // Rows are recounted first if the width changed, so the row found below agrees with the scroll
    // range.
    if (m_measuredWidth != viewport()->width()) {
        remeasureRows();
        updateScrollBar(false);
    }
    const std::size_t rowsInLine = m_rowsBefore[m.line + 1] - m_rowsBefore[m.line];
    const std::vector<std::size_t> bounds = m_lines.rowBounds(m.line, m_widths, textWidth(), 0, rowsInLine);
    std::size_t rowInLine = 0;
    while (rowInLine + 2 < bounds.size() && bounds[rowInLine + 1] <= m.column) ++rowInLine;
    const int row = static_cast<int>(m_rowsBefore[m.line] + rowInLine);
    const int uncovered = uncoveredRows();
    // A match already in sight stays where it is; one out of sight comes to the middle of
    // what the view shows uncovered.
    if (row < topRow() || row >= topRow() + uncovered) verticalScrollBar()->setValue(row - uncovered / 2);
}

void LineView::updateScrollBar(bool followEnd) {
    QScrollBar* bar = verticalScrollBar();
    const int page = visibleRows();
    bar->setPageStep(page);
    bar->setSingleStep(1);
    // Under a cover the last rows would otherwise stay hidden for good, a match on them too.
    bar->setRange(0, std::max(0, rowCount() - uncoveredRows()));
    // Only when asked does the view jump to the new end.
    if (followEnd) bar->setValue(bar->maximum());
}

void LineView::appendLines(const ViewLines& lines) {
    if (lines.empty()) return;
    // Taken before the new rows widen the range, so it reflects the view as it was.
    const bool follow = following();
    // Old counts must be for this width before new ones are added to them.
    if (m_measuredWidth != viewport()->width()) remeasureRows();
    const double width = textWidth();
    m_rowsBefore.reserve(m_rowsBefore.size() + lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        m_rowsBefore.push_back(m_rowsBefore.back() + lines.rows(i, m_widths, width));
    const std::size_t firstNew = m_lines.size();
    m_lines.append(lines);
    updateScrollBar(follow);
    repaintInFrame();
    tellScreenReader();
    // Only the new lines are searched, and the callback fires only when matches were added.
    if (!m_findPattern.empty()) {
        const std::size_t before = m_matches.size();
        findIn(firstNew);
        if (m_matches.size() != before && matchesChanged) matchesChanged();
    }
}

void LineView::clear() {
    m_lines.clear();
    m_rowsBefore.assign(1, 0);
    // A selection must not point into lines that no longer exist.
    m_anchor = m_caret = {};
    updateScrollBar(true);
    viewport()->update();
    tellScreenReader();
    const bool hadMatches = !m_matches.empty();
    m_matches.clear();
    m_current = kNoMatch;
    // Listeners hear of the change only when matches were there before.
    if (hadMatches && matchesChanged) matchesChanged();
}

void LineView::tellScreenReader() {
    // Only a reader that listens is told; a flood of lines then costs nothing more.
    if (!QAccessible::isActive()) return;
    QAccessibleEvent changed(this, QAccessible::VisibleDataChanged);
    QAccessible::updateAccessibility(&changed);
}

QString LineView::visibleText() const {
    QString out;
    if (m_lines.empty()) return out;
    // Clamped to the last row there is, and kept no lower than the top row below.
    const int lastRow = std::min(rowCount(), topRow() + visibleRows()) - 1;
    const std::size_t last = lineOfRow(static_cast<std::size_t>(std::max(lastRow, topRow()))).first;
    // Whole lines are given, even when only some of their rows are on screen.
    for (std::size_t i = topLine(); i <= last && i < m_lines.size(); ++i) {
        if (i > topLine()) out += QChar('\n');
        out += fromCp1251(m_lines.shown(i, m_scratch));
    }
    return out;
}

QString LineView::toPlainText() const {
    QString out;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (i > 0) out += QChar('\n');
        out += fromCp1251(m_lines.shown(i, m_scratch));
    }
    return out;
}

std::pair<std::size_t, std::size_t> LineView::lineOfRow(std::size_t row) const {
    const auto it = std::upper_bound(m_rowsBefore.begin(), m_rowsBefore.end(), row);
    const std::size_t line = static_cast<std::size_t>(it - m_rowsBefore.begin()) - 1;
    return {line, row - m_rowsBefore[line]};
}

void LineView::paintEvent(QPaintEvent*) {
    // Stamped first, for repaintInFrame's pacing.
    m_lastPaintMs = m_steadyMs();
    m_painted = true;
    // A width change since the last count would otherwise lay rows out against stale sums.
    if (m_measuredWidth != viewport()->width()) {
        remeasureRows();
        updateScrollBar(false);
    }
    QPainter painter(viewport());
    painter.setFont(m_font);
    const QPalette& p = palette();
    const auto [selFrom, selTo] = selection();
    const double width = textWidth();
    const std::size_t first = static_cast<std::size_t>(topRow());
    const std::size_t total = static_cast<std::size_t>(rowCount());
    // Rounded up, so a bottom row that is only partly visible is drawn too.
    const std::size_t rowsOnScreen =
        static_cast<std::size_t>(std::ceil((viewport()->height() - kMargin) / m_rowHeight));
    const std::size_t found = m_findPattern.size();
    double y = kMargin;
    // Each pass handles one line; the inner loop advances row for each row it draws.
    for (std::size_t row = first; row < total && row < first + rowsOnScreen;) {
        const auto [lineIndex, rowInLine] = lineOfRow(row);
        // Only the rows on the screen are laid out, and only their characters made.
        const std::vector<std::size_t> bounds =
            m_lines.rowBounds(lineIndex, m_widths, width, rowInLine, first + rowsOnScreen - row);
        for (std::size_t r = 0; r + 1 < bounds.size(); ++r, ++row) {
            const std::size_t from = bounds[r];
            const std::size_t to = bounds[r + 1];
            const std::string_view piece = m_lines.shownPiece(lineIndex, from, to, m_scratch);
            // The found places under the text: those that end in this row or after it,
            // as far as those that begin before its end.
            if (found > 0) {
                // A match starting up to found − 1 columns before the row can still reach into it:
                // with a 3-byte pattern and a row from 10, matches from column 8 on are looked at.
                const std::size_t fromColumn = from >= found ? from - found + 1 : 0;
                auto m = std::lower_bound(m_matches.begin(), m_matches.end(), Match{lineIndex, fromColumn});
                for (; m != m_matches.end() && m->line == lineIndex && m->column < to; ++m) {
                    // The part of the match inside this row.
                    const std::size_t a = std::max(m->column, from), b = std::min(m->column + found, to);
                    double x = kMargin;
                    // The offset is the sum of widths from the row's start, as the text is drawn,
                    // since kerning is off.
                    for (std::size_t i = from; i < a; ++i) x += m_widths[static_cast<unsigned char>(piece[i - from])];
                    double w = 0;
                    for (std::size_t i = a; i < b; ++i) w += m_widths[static_cast<unsigned char>(piece[i - from])];
                    // Compared by value, so the current match is painted strong wherever it lies.
                    const bool current = m_current != kNoMatch && m_matches[m_current] == *m;
                    painter.fillRect(QRectF(x, y, w, m_rowHeight), current ? kCurrentMatch : kOtherMatch);
                }
            }
            painter.setPen(p.color(QPalette::Text));
            // The whole row in the text colour first; the selected part is drawn over it below.
            painter.drawText(QPointF(kMargin, y + m_ascent), fromCp1251(piece));
            // The selected part of the row, over it.
            const Pos rowFrom{lineIndex, from}, rowTo{lineIndex, to};
            // The selection clipped to this row.
            const Pos a = std::max(selFrom, rowFrom), b = std::min(selTo, rowTo);
            // The second case marks an empty row lying wholly inside the selection, so a selected
            // blank line still shows.
            if (a < b || (hasSelection() && selFrom <= rowFrom && rowTo < selTo && from == to)) {
                double x = kMargin;
                for (std::size_t i = from; i < a.column; ++i)
                    x += m_widths[static_cast<unsigned char>(piece[i - from])];
                double w = 0;
                for (std::size_t i = a.column; i < b.column; ++i)
                    w += m_widths[static_cast<unsigned char>(piece[i - from])];
                const std::string_view chosen = piece.substr(a.column - from, b.column - a.column);
                // At least 4 pixels wide, so the mark for an empty row is visible.
                painter.fillRect(QRectF(x, y, std::max(w, 4.0), m_rowHeight), p.color(QPalette::Highlight));
                painter.setPen(p.color(QPalette::HighlightedText));
                painter.drawText(QPointF(x, y + m_ascent), fromCp1251(chosen));
            }
            y += m_rowHeight;
        }
    }
}

void LineView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    const bool follow = following();
    // Rows are recounted only when the width changed; a height change only moves the range.
    if (m_measuredWidth != viewport()->width()) remeasureRows();
    updateScrollBar(follow);
}

void LineView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        const bool follow = following();
        measureFont();
        // Recounted unconditionally: the width is the same but every character's width may not be.
        remeasureRows();
        updateScrollBar(follow);
        viewport()->update();
    }
}

// The view draws rows from topRow, so a scroll is a paced repaint rather than a pixel move.
void LineView::scrollContentsBy(int, int) { repaintInFrame(); }

LineView::Pos LineView::positionAt(const QPoint& point) const {
    if (m_lines.empty()) return {};
    const long long rowOnScreen = static_cast<long long>(std::floor((point.y() - kMargin) / m_rowHeight));
    // Clamped, so a point above or below the text picks the first or last row.
    const long long row = std::clamp<long long>(topRow() + rowOnScreen, 0, rowCount() - 1);
    const auto [lineIndex, rowInLine] = lineOfRow(static_cast<std::size_t>(row));
    // Only the row under the point is laid out.
    const std::vector<std::size_t> bounds = m_lines.rowBounds(lineIndex, m_widths, textWidth(), rowInLine, 1);
    const std::size_t from = bounds.at(0);
    const std::string_view piece = m_lines.shownPiece(lineIndex, from, bounds.at(1), m_scratch);
    double x = kMargin;
    std::size_t column = 0;
    for (; column < piece.size(); ++column) {
        const double w = m_widths[static_cast<unsigned char>(piece[column])];
        // A point on a character's left half falls before it and on its right half after it:
        // widths of 8 and x at 15 pass the first character (4 to 12) and stop before the second,
        // giving column 1.
        if (point.x() < x + w / 2) break;
        x += w;
    }
    return {lineIndex, from + column};
}

std::pair<LineView::Pos, LineView::Pos> LineView::selection() const {
    // Ordered by Pos, whichever way the mouse dragged.
    return m_anchor < m_caret ? std::pair{m_anchor, m_caret} : std::pair{m_caret, m_anchor};
}

QString LineView::selectedText() const {
    if (!hasSelection()) return {};
    const auto [from, to] = selection();
    QString out;
    for (std::size_t line = from.line; line <= to.line && line < m_lines.size(); ++line) {
        const std::string text(m_lines.shown(line, m_scratch));
        // Columns are clamped to the line's length, so a stale position cannot cut past its end.
        const std::size_t a = line == from.line ? std::min(from.column, text.size()) : 0;
        const std::size_t b = line == to.line ? std::min(to.column, text.size()) : text.size();
        if (line > from.line) out += QChar('\n');
        out += fromCp1251(std::string_view(text).substr(a, b - a));
    }
    return out;
}

void LineView::selectAll() {
    if (m_lines.empty()) return;
    m_anchor = {0, 0};
    // The caret goes after the last character of the last line.
    m_caret = {m_lines.size() - 1, m_lines.shownSize(m_lines.size() - 1)};
    setClipboardSelection();
    viewport()->update();
}

void LineView::copy() const {
    if (hasSelection()) QApplication::clipboard()->setText(selectedText());
}

void LineView::setClipboardSelection() const {
    QClipboard* clipboard = QApplication::clipboard();
    // The primary selection, only on platforms that have one.
    if (hasSelection() && clipboard->supportsSelection()) clipboard->setText(selectedText(), QClipboard::Selection);
}

void LineView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    const Pos at = positionAt(event->position().toPoint());
    // With Shift held the anchor stays, so the click extends the selection.
    if (!(event->modifiers() & Qt::ShiftModifier)) m_anchor = at;
    m_caret = at;
    m_selecting = true;
    viewport()->update();
}

void LineView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_selecting) return QAbstractScrollArea::mouseMoveEvent(event);
    const QPoint point = event->position().toPoint();
    // Dragging past the top or bottom edge scrolls on.
    if (point.y() < 0) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    if (point.y() > viewport()->height()) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    m_caret = positionAt(point);
    viewport()->update();
}

void LineView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_selecting) return QAbstractScrollArea::mouseReleaseEvent(event);
    m_selecting = false;
    setClipboardSelection();
}

void LineView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_lines.empty()) return QAbstractScrollArea::mouseDoubleClickEvent(event);
    const Pos at = positionAt(event->position().toPoint());
    // Converted to Unicode so isLetterOrNumber also knows Cyrillic letters; each byte is one
    // character, so columns still match.
    const QString text = fromCp1251(m_lines.shown(at.line, m_scratch));
    auto inWord = [&](qsizetype i) { return i >= 0 && i < text.size() && text[i].isLetterOrNumber(); };
    qsizetype a = static_cast<qsizetype>(at.column), b = a;
    while (inWord(a - 1)) --a;
    while (inWord(b)) ++b;
    // Not in a word: the character itself.
    if (a == b && b < text.size()) ++b;  // not in a word: the character itself
    m_anchor = {at.line, static_cast<std::size_t>(a)};
    m_caret = {at.line, static_cast<std::size_t>(b)};
    m_selecting = false;
    setClipboardSelection();
    viewport()->update();
}

// Arrow and page keys scroll the view; there is no caret to move.
void LineView::keyPressEvent(QKeyEvent* event) {
    QScrollBar* bar = verticalScrollBar();
    if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->key() == Qt::Key_Up) {
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else if (event->key() == Qt::Key_Down) {
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    } else if (event->key() == Qt::Key_PageUp) {
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    } else if (event->key() == Qt::Key_PageDown) {
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    } else if (event->matches(QKeySequence::MoveToStartOfDocument)) {
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
    } else if (event->matches(QKeySequence::MoveToEndOfDocument)) {
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
    } else {
        return QAbstractScrollArea::keyPressEvent(event);
    }
    event->accept();
}

void LineView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    // Worded as Qt's own Russian wording of the text fields' menus, which the rest of the
    // window shows.
    QAction* copyAction =
        menu.addAction(QStringLiteral("&Копировать"), QKeySequence::Copy, this, [this] { copy(); });
    copyAction->setEnabled(hasSelection());
    menu.addSeparator();
    QAction* all = menu.addAction(QStringLiteral("Выделить всё"), QKeySequence::SelectAll, this,
                                  [this] { selectAll(); });
    all->setEnabled(!m_lines.empty());
    menu.exec(event->globalPos());
}

}  // namespace ui
