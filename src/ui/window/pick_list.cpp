#include "pick_list.h"

#include <QKeyEvent>

namespace ui {

PickList::PickList(QLineEdit& edit, QListWidget& list, QLabel& arrow, Reopen reopen)
    : m_edit(edit), m_list(list), m_arrow(arrow), m_reopen(reopen) {
    m_edit.installEventFilter(this);
    m_list.installEventFilter(this);
    m_arrow.installEventFilter(this);
    // Its neighbours overlap the arrow's designed area; all of it must take the clicks.
    m_arrow.raise();
}

void PickList::open() {
    m_list.raise();
    m_arrow.raise();
    if (m_reopen == Reopen::NothingSelected) {
        m_list.setCurrentRow(-1);
        m_list.clearSelection();
    }
    m_list.show();
    m_list.setFocus(Qt::OtherFocusReason);
}

void PickList::close() {
    m_list.hide();
    m_edit.setFocus(Qt::OtherFocusReason);
}

void PickList::toggle() {
    if (beforeOpen) beforeOpen();
    if (m_list.isVisible())
        m_list.hide();
    else
        open();
}

// A list that gets the focus makes its first row current without selecting it, so the
// keys would start from there: Down would select the second entry, Up and Home nothing.
bool PickList::enterList(int key) {
    if (m_list.count() == 0 || !m_list.selectedItems().isEmpty()) return false;
    switch (key) {
        case Qt::Key_Down:
        case Qt::Key_Up:
        case Qt::Key_Home:
        case Qt::Key_PageUp:
            m_list.setCurrentRow(0);
            return true;
        case Qt::Key_End:
            m_list.setCurrentRow(m_list.count() - 1);
            return true;
        default:
            return false;
    }
}

bool PickList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_edit && event->type() == QEvent::KeyRelease &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down) {
        // A held key repeats as release and press pairs; only letting it go opens the list.
        if (static_cast<QKeyEvent*>(event)->isAutoRepeat()) return true;
        if (beforeOpen) beforeOpen();
        open();
        return true;
    }
    if (watched == &m_arrow && event->type() == QEvent::MouseButtonPress) {
        toggle();
        return true;
    }
    if (watched == &m_list) {
        if (event->type() == QEvent::FocusOut) {
            // Only a move of the focus to another control closes the list, not another
            // window coming to the front or a context menu.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) m_list.hide();
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                const QListWidgetItem* item = m_list.currentItem();
                if (item && item->isSelected()) {
                    m_edit.setText(item->text());
                    close();
                }
                return true;
            }
            if (key == Qt::Key_Escape) {
                close();
                return true;
            }
            if (enterList(key)) return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace ui
