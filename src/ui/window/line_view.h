#pragma once

#include <QAbstractScrollArea>
#include <QTimer>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/line_wrap.h"

namespace ui {

// Lines for a LineView, gathered in one buffer of Windows-1251 bytes so that a flood of
// them costs no allocation a line. The bytes of a line from its hexFrom on are shown as
// hexadecimal pairs with a blank between them ("4F 4B"): a packet shown in hexadecimal is
// kept as its bytes, a third of the text it shows.
class ViewLines {
public:
    static constexpr std::size_t kNoHex = std::string::npos;

    void add(std::string_view bytes, std::size_t hexFrom = kNoHex);
    // A line of two pieces, kept as one.
    void add(std::string_view head, std::string_view tail, std::size_t hexFrom = kNoHex);
    void append(const ViewLines& more);
    void clear();
    bool empty() const { return m_lines.empty(); }
    std::size_t size() const { return m_lines.size(); }

    // The text a line shows, in Windows-1251: a view of the buffer, or of scratch where the
    // text had to be made.
    std::string_view shown(std::size_t i, std::string& scratch) const;
    std::string shown(std::size_t i) const;
    std::size_t shownSize(std::size_t i) const;
    // Characters [from, to) of what a line shows; only those are made from its bytes.
    std::string_view shownPiece(std::size_t i, std::size_t from, std::size_t to, std::string& scratch) const;

    // How a line wraps, as line_wrap lays out its shown text.
    std::size_t rows(std::size_t i, const CharWidths& widths, double width) const;
    std::vector<std::size_t> rowBounds(std::size_t i, const CharWidths& widths, double width,
                                       std::size_t first, std::size_t count) const;

private:
    // The bytes live in blocks that are filled one after another and kept when the lines
    // are cleared: a buffer that grew by doubling would copy, and touch fresh memory for,
    // everything it holds at once, which stalls the window for tens of milliseconds.
    static constexpr std::size_t kBlockSize = 256 * 1024;
    struct Line {
        std::size_t block;
        std::size_t begin;
        std::size_t length;
        std::size_t hexFrom;
    };
    std::string_view bytes(const Line& line) const {
        return std::string_view(m_blocks[line.block].data() + line.begin, line.length);
    }
    bool isHex(const Line& line) const { return line.hexFrom < line.length; }
    HexLine hexLine(const Line& line) const {
        const std::string_view b = bytes(line);
        return {b.substr(0, line.hexFrom), b.substr(line.hexFrom)};
    }

    std::vector<std::string> m_blocks;
    std::size_t m_filling = 0;  // the block being filled
    std::vector<Line> m_lines;
};

// A read-only view of many text lines that stays fast however many arrive: it keeps the
// lines as bytes and lays out only what is on the screen. Long lines wrap at the view's
// width, at word boundaries where they can. The text can be selected with the mouse and
// copied (Ctrl+C, the context menu, and X11's primary selection), and a view that the
// user has scrolled away from the end stays where it is while lines are added; one at the
// end follows them.
class LineView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LineView(QWidget* parent = nullptr);

    void appendLines(const ViewLines& lines);
    void clear();

    std::size_t lineCount() const { return m_lines.size(); }
    std::string shownLine(std::size_t i) const { return m_lines.shown(i); }
    // Every line's text, a '\n' between lines.
    QString toPlainText() const;
    // The text of the lines with a row on the screen, as toPlainText has them: what a
    // screen reader reads of the log, however long the log grew.
    QString visibleText() const;

    bool hasSelection() const { return m_anchor != m_caret; }
    QString selectedText() const;
    void selectAll();
    void copy() const;

    // Lines that keep arriving are drawn at most once a frame: a repaint asked for sooner
    // after the last waits for the frame's end. The milliseconds come from `steadyMs`, which
    // only ever grows; a test sets its own.
    static constexpr std::int64_t kFrameMs = 16;
    void setFrameClock(std::function<std::int64_t()> steadyMs) { m_steadyMs = std::move(steadyMs); }

    // Where the lines hold a text, found again in each line that arrives while it is set;
    // every place is highlighted and one of them, the current one, more so. An empty
    // pattern finds nothing.
    struct Match {
        std::size_t line;
        std::size_t column;
        friend auto operator<=>(const Match&, const Match&) = default;
    };
    static constexpr std::size_t kNoMatch = static_cast<std::size_t>(-1);
    void setFind(std::string_view pattern, bool matchCase);
    const std::vector<Match>& matches() const { return m_matches; }
    std::size_t matchLength() const { return m_findPattern.size(); }
    // Makes a match the current one and scrolls it into the part of the view that
    // `setCoveredBottom` leaves uncovered; kNoMatch for none.
    void setCurrentMatch(std::size_t index);
    std::size_t currentMatch() const { return m_current; }
    // Pixels at the bottom of the view that something laid over it hides; the view then
    // scrolls on far enough for its last rows to come out from under it.
    void setCoveredBottom(int pixels);
    // Told when the matches change: found in lines that arrived, or gone with the lines.
    std::function<void()> matchesChanged;
    // A held view stays where it is while lines arrive, also at the end.
    void setHeld(bool held) { m_held = held; }
    bool atEnd() const;
    void scrollToEnd();

    // The line that the first row on the screen belongs to.
    std::size_t topLine() const;
    // The first row on the screen, counting the rows of wrapped lines.
    int topRow() const;
    int rowCount() const { return static_cast<int>(m_rowsBefore.back()); }
    int visibleRows() const;
    // The rows that setCoveredBottom leaves in sight; visibleRows() while nothing covers.
    int uncoveredRows() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Pos {
        std::size_t line = 0;
        std::size_t column = 0;
        friend auto operator<=>(const Pos&, const Pos&) = default;
    };

    void repaintInFrame();
    void tellScreenReader();
    void measureFont();
    void remeasureRows();
    void updateScrollBar(bool followEnd);
    double textWidth() const;
    // The line that holds a row, and the row's number within that line.
    std::pair<std::size_t, std::size_t> lineOfRow(std::size_t row) const;
    Pos positionAt(const QPoint& point) const;
    std::pair<Pos, Pos> selection() const;
    void setClipboardSelection() const;
    void findIn(std::size_t firstLine);
    bool following() const { return !m_held && atEnd(); }

    ViewLines m_lines;
    mutable std::string m_scratch;
    std::vector<std::size_t> m_rowsBefore{0};  // rows of lines [0, i); one more entry than lines
    CharWidths m_widths{};
    QFont m_font;
    double m_rowHeight = 1;
    double m_ascent = 0;
    int m_measuredWidth = -1;
    Pos m_anchor;
    Pos m_caret;
    bool m_selecting = false;
    std::function<std::int64_t()> m_steadyMs;
    std::int64_t m_lastPaintMs = 0;
    bool m_painted = false;
    QTimer m_frameEnd;
    std::string m_findPattern;
    bool m_findCase = false;
    std::vector<Match> m_matches;
    std::vector<std::size_t> m_found;
    std::size_t m_current = kNoMatch;
    int m_coveredBottom = 0;
    bool m_held = false;
};

}  // namespace ui
