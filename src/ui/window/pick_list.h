#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QObject>
#include <functional>

namespace ui {

// A list that drops down under an edit line: it opens on the line's Down arrow or on the
// small arrow beside it, takes the selected entry on Enter, closes on Esc, and hides as
// soon as it loses the focus. What the edit line's own keys do is the owner's business.
class PickList final : public QObject {
    Q_OBJECT
public:
    // What the list shows selected when it opens again.
    enum class Reopen { NothingSelected, LastChoice };

    PickList(QLineEdit& edit, QListWidget& list, QLabel& arrow, Reopen reopen = Reopen::NothingSelected);

    // Shows the list and gives it the focus.
    void open();
    void close();
    // The arrow's click: hides an open list, opens a closed one.
    void toggle();

    // Runs just before the list opens from the edit line's Down arrow or from the arrow.
    std::function<void()> beforeOpen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A key that moves into a list with nothing selected; true when it was taken.
    bool enterList(int key);

    QLineEdit& m_edit;
    QListWidget& m_list;
    QLabel& m_arrow;
    Reopen m_reopen;
};

}  // namespace ui
