/*
 * Lays a find bar over the bottom edge of whichever view is shown: the live `LineView` or the
 * frozen `QPlainTextEdit`, as `frozen()` decides. For the live view, matching and the current
 * match belong to the `LineView` itself. For the frozen view they are computed here, as document
 * offsets, and drawn as extra selections. `open` holds the live view and remembers whether it was
 * following the end, and `close` undoes both. Every text is converted to cp1251 before matching.
 */
#include "find_bar.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <algorithm>

#include "ui/cp1251.h"
#include "ui/text_find.h"
#include "ui/window/line_view.h"

namespace serial {
namespace {

// The index meaning that no match is current, shared with the live view's own value.
constexpr std::size_t kNoFind = ui::LineView::kNoMatch;
// The bar's height is used both to place it and to tell the live view how much of its bottom the
// bar covers.
constexpr int kFindBarHeight = 30;
// As the live view colours its found places.
const QColor kOtherFound(255, 236, 120);
// The current match's colour; `kOtherFound` marks the rest.
const QColor kCurrentFound(255, 150, 50);

}  // namespace

FindBar::FindBar(ui::LineView& live, QPlainTextEdit& frozenView, std::function<bool()> frozenShown, QWidget* parent)
    : QWidget(parent), m_live(live), m_frozen(frozenView), m_frozenShown(std::move(frozenShown)) {
    setObjectName(QStringLiteral("FindBar"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 3, 6, 3);
    row->setSpacing(6);
    auto* caption = new QLabel(QStringLiteral("Найти:"), this);
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("FindText"));
    m_text->setAccessibleName(QStringLiteral("Найти"));
    m_text->setMinimumWidth(240);
    caption->setBuddy(m_text);
    // The filter sees Enter in the field before the field does, so Enter can step through matches.
    m_text->installEventFilter(this);
    m_previous = new QPushButton(QStringLiteral("Предыдущее"), this);
    m_previous->setObjectName(QStringLiteral("FindPrevious"));
    m_previous->setToolTip(QStringLiteral("Shift+Enter, Shift+F3"));
    m_next = new QPushButton(QStringLiteral("Следующее"), this);
    m_next->setObjectName(QStringLiteral("FindNext"));
    m_next->setToolTip(QStringLiteral("Enter, F3"));
    m_case = new QCheckBox(QStringLiteral("С учётом регистра"), this);
    m_case->setObjectName(QStringLiteral("FindCase"));
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("FindCount"));
    m_close = new QPushButton(QStringLiteral("Закрыть"), this);
    m_close->setObjectName(QStringLiteral("FindClose"));
    m_close->setToolTip(QStringLiteral("Esc"));
    row->addWidget(caption);
    row->addWidget(m_text);
    row->addWidget(m_previous);
    row->addWidget(m_next);
    row->addWidget(m_case);
    row->addWidget(m_count, 1);
    row->addWidget(m_close);
    // The bar starts hidden; only `open` shows it.
    hide();

    connect(m_text, &QLineEdit::textChanged, this, [this] { search(); });
    connect(m_case, &QCheckBox::toggled, this, [this] { search(); });
    connect(m_next, &QPushButton::clicked, this, [this] { findNext(); });
    connect(m_previous, &QPushButton::clicked, this, [this] { findPrevious(); });
    connect(m_close, &QPushButton::clicked, this, [this] { close(); });
    // Called when the live view's matches change, including as new lines arrive.
    m_live.matchesChanged = [this] {
        // The first place found in lines that arrive becomes the one shown.
        if (!frozen() && m_live.currentMatch() == kNoFind && !m_live.matches().empty()) m_live.setCurrentMatch(0);
        showCount();
    };
    // Both views are watched, so the bar follows their resizes and moves.
    m_live.installEventFilter(this);
    m_frozen.installEventFilter(this);
}

void FindBar::open() {
    if (isHidden()) {
        // Read before holding, since only a view that was following the end is scrolled back there
        // on close.
        m_followedEnd = m_live.atEnd();
        m_live.setHeld(true);
        m_live.setCoveredBottom(kFindBarHeight);
        place();
        show();
        raise();
        // A reopened bar searches again for the text it kept, which `selectAll` then marks for
        // overtyping.
        search();
    }
    m_text->setFocus(Qt::ShortcutFocusReason);
    m_text->selectAll();
}

void FindBar::close() {
    if (isHidden()) return;
    // Checked before `hide`, because hiding moves the focus away from the bar.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    hide();
    m_live.setFind({}, false);
    m_live.setCoveredBottom(0);
    m_live.setHeld(false);
    if (m_followedEnd) m_live.scrollToEnd();
    m_frozenMatches.clear();
    m_frozenCurrent = kNoFind;
    m_frozen.setExtraSelections({});
    // The focus goes to the view that is now shown, so typing carries on there.
    if (hadFocus) (frozen() ? static_cast<QWidget&>(m_frozen) : m_live).setFocus(Qt::OtherFocusReason);
}

// Called when the shown view may have switched; the bar is re-placed over the new view and the
// search is redone there.
void FindBar::viewChanged() {
    if (isHidden()) return;
    place();
    search();
}

std::size_t FindBar::matchCount() const { return frozen() ? m_frozenMatches.size() : m_live.matches().size(); }

std::size_t FindBar::currentMatch() const { return frozen() ? m_frozenCurrent : m_live.currentMatch(); }

void FindBar::findNext() { step(1); }

void FindBar::findPrevious() { step(-1); }

void FindBar::search() {
    const std::string pattern = ui::toCp1251(m_text->text());
    const bool matchCase = m_case->isChecked();
    if (frozen()) {
        // The live view's marks are cleared, so only the shown view carries found places.
        m_live.setFind({}, false);
        searchFrozen();
    } else {
        m_frozenMatches.clear();
        m_frozenCurrent = kNoFind;
        m_frozen.setExtraSelections({});
        m_live.setFind(pattern, matchCase);
        // The first place from the top of the view on, or the last one above it.
        const auto& matches = m_live.matches();
        if (!matches.empty()) {
            const ui::LineView::Match top{m_live.topLine(), 0};
            const auto at = std::lower_bound(matches.begin(), matches.end(), top);
            m_live.setCurrentMatch(at == matches.end() ? matches.size() - 1
                                                       : static_cast<std::size_t>(at - matches.begin()));
        }
    }
    showCount();
}

void FindBar::searchFrozen() {
    m_frozenMatches.clear();
    m_frozenCurrent = kNoFind;
    const std::string pattern = ui::toCp1251(m_text->text());
    // An empty pattern finds nothing, and the current match is cleared.
    if (!pattern.empty()) {
        std::vector<std::size_t> found;
        for (QTextBlock block = m_frozen.document()->begin(); block.isValid(); block = block.next()) {
            found.clear();
            ui::findInText(ui::toCp1251(block.text()), pattern, m_case->isChecked(), found);
            // Each match is its block's document position plus its column. cp1251 holds one byte
            // per character, so a column counts characters, as positions do.
            for (std::size_t column : found) m_frozenMatches.push_back(block.position() + static_cast<int>(column));
        }
    }
    // The first match found becomes the current one.
    setCurrent(m_frozenMatches.empty() ? kNoFind : 0);
}

void FindBar::step(int by) {
    const std::size_t count = matchCount();
    if (count == 0) return;
    const std::size_t current = currentMatch();
    // With no current match, forward starts at the first match and backward at the last.
    if (current == kNoFind)
        setCurrent(by > 0 ? 0 : count - 1);
    else
        setCurrent(by > 0 ? (current + 1) % count : (current + count - 1) % count);
    showCount();
}

void FindBar::setCurrent(std::size_t index) {
    if (!frozen()) {
        m_live.setCurrentMatch(index);
        return;
    }
    m_frozenCurrent = index;
    showFrozenMatches();
    // With no current match, only the marks are redrawn, and the cursor stays where it was.
    if (index == kNoFind) return;
    QTextCursor at(m_frozen.document());
    at.setPosition(m_frozenMatches[index]);
    m_frozen.setTextCursor(at);
    m_frozen.centerCursor();
}

void FindBar::showFrozenMatches() {
    QList<QTextEdit::ExtraSelection> marks;
    // Each mark spans the pattern's length in cp1251 bytes, which is also its length in
    // characters.
    const int length = static_cast<int>(ui::toCp1251(m_text->text()).size());
    for (std::size_t i = 0; i < m_frozenMatches.size(); ++i) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(m_frozen.document());
        mark.cursor.setPosition(m_frozenMatches[i]);
        mark.cursor.setPosition(m_frozenMatches[i] + length, QTextCursor::KeepAnchor);
        mark.format.setBackground(i == m_frozenCurrent ? kCurrentFound : kOtherFound);
        marks.push_back(mark);
    }
    m_frozen.setExtraSelections(marks);
}

void FindBar::showCount() {
    const std::size_t count = matchCount();
    const std::size_t current = currentMatch();
    // With no text typed the count is blank, not "not found".
    if (m_text->text().isEmpty())
        m_count->clear();
    else if (count == 0)
        m_count->setText(QStringLiteral("Не найдено"));
    else if (current == kNoFind)
        m_count->setText(QStringLiteral("Найдено: %1").arg(count));
    else
        m_count->setText(QStringLiteral("%1 из %2").arg(current + 1).arg(count));
}

// Over the bottom of whichever view is shown, inside its frame, so that no control of the
// window moves.
void FindBar::place() {
    const QAbstractScrollArea& view = frozen() ? static_cast<const QAbstractScrollArea&>(m_frozen) : m_live;
    const QRect area = view.geometry();
    const int frame = view.frameWidth();
    const QScrollBar* bar = view.verticalScrollBar();
    // The bar's width leaves out the frame on both sides, and the scroll bar when it is visible.
    const int width = area.width() - 2 * frame - (bar->isVisibleTo(&view) ? bar->width() : 0);
    // `QRect::bottom()` is top+height-1, hence the +1. For a view at top 0 with height 300 and a
    // frame of 1, the bar's top is 299-1-30+1 = 269, so it covers rows 269..298, inside the frame.
    setGeometry(area.left() + frame, area.bottom() - frame - kFindBarHeight + 1, std::max(0, width), kFindBarHeight);
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_text && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Shift+Enter steps backward and plain Enter forward.
            step(key->modifiers() & Qt::ShiftModifier ? -1 : 1);
            // The key is consumed here, so the field never sees it.
            return true;
        }
    }
    if ((watched == &m_live || watched == &m_frozen) && !isHidden() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        place();
    // All other events go on to their target as usual.
    return QWidget::eventFilter(watched, event);
}

void FindBar::keyPressEvent(QKeyEvent* event) {
    // Escape anywhere in the bar closes it.
    if (event->key() == Qt::Key_Escape) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace serial
