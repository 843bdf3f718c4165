/*
 * Accepts and drops the Cancel key sequence, so Esc never closes the dialog; other keys go to
 * QDialog.
 */
#include "close_box_dialog.h"

#include <QKeyEvent>

namespace ui {

void CloseBoxDialog::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace ui
