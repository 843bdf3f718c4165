#pragma once

#include <QWidget>
#include <cstddef>
#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ui {
class LineView;
}

namespace serial {

// A bar laid over the bottom of the log that finds a text in the lines it holds: in the
// live view, where lines go on arriving and are searched as they come, or in the frozen
// copy while the log is paused. While it is open the live view stays on the match instead
// of following the end; what reaches the log, its filter and its file is not touched.
class FindBar final : public QWidget {
    Q_OBJECT
public:
    // frozenShown tells which of the two views the user sees.
    FindBar(ui::LineView& live, QPlainTextEdit& frozen, std::function<bool()> frozenShown, QWidget* parent);

    // Opens the bar, or gives its field the focus again, its text chosen.
    void open();
    void close();
    void findNext();
    void findPrevious();
    // The other view is shown now: its places are found.
    void viewChanged();

    std::size_t matchCount() const;
    // The current match's index, or none.
    std::size_t currentMatch() const;
    // The places in the frozen copy, as positions in its document.
    const std::vector<int>& frozenMatches() const { return m_frozenMatches; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool frozen() const { return m_frozenShown(); }
    void search();
    void searchFrozen();
    void step(int by);
    void setCurrent(std::size_t index);
    void showFrozenMatches();
    void showCount();
    void place();

    ui::LineView& m_live;
    QPlainTextEdit& m_frozen;
    std::function<bool()> m_frozenShown;
    QLineEdit* m_text = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
    QCheckBox* m_case = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_close = nullptr;
    std::vector<int> m_frozenMatches;
    std::size_t m_frozenCurrent = static_cast<std::size_t>(-1);
    bool m_followedEnd = false;
};

}  // namespace serial
