/*
 * Keeps the tail line from ever sending. A key filter on the line swallows Enter and empties the
 * line on Esc. The pick list built over it offers the checksum templates and reopens on the last
 * choice.
 */
#include "tail_picker.h"

#include <QKeyEvent>

namespace commands {

TailPicker::TailPicker(QLineEdit& tail, QListWidget& templates, QLabel& arrow)
    : m_tail(tail),
      m_picker(std::make_unique<ui::PickList>(tail, templates, arrow, ui::PickList::Reopen::LastChoice)) {
    m_tail.installEventFilter(this);
}

TailPicker::~TailPicker() = default;

bool TailPicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_tail && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Returning true consumes the key, so the line edit itself never sees Enter or Esc.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
        if (key == Qt::Key_Escape) {
            m_tail.clear();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace commands
