#pragma once

#include <QDialog>

#include "dialogs.h"

class QPushButton;

namespace ui {

// The small question box with "Да", "Нет" and "Отмена": a fixed frame with no buttons in
// its title bar, centred on the screen. Esc answers "Отмена".
class TSave final : public QDialog {
    Q_OBJECT
public:
    explicit TSave(const QString& question, QWidget* parent = nullptr);

    static constexpr int kClientWidth = 247;
    static constexpr int kClientHeight = 63;

    Answer answer() const { return m_answer; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* addButton(const char* name, const QString& caption, int left, Answer answer);

    Answer m_answer = Answer::Cancel;
};

}  // namespace ui
