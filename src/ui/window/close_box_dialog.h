#pragma once

#include <QDialog>

class QKeyEvent;

namespace ui {

// A window without buttons of its own: it closes by its close box (or Alt+F4) only. A Qt
// dialog would also close on Esc, which such a window does not.
class CloseBoxDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace ui
