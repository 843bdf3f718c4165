#pragma once

#include <QWidget>

class QToolButton;

namespace ui {

// A pair of small arrow buttons, up above down, that report which one was pressed.
// It holds no position of its own: the owner decides what a step means.
class UpDown final : public QWidget {
    Q_OBJECT
public:
    enum class Button { Up, Down };

    explicit UpDown(QWidget* parent = nullptr);

    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

signals:
    void clicked(ui::UpDown::Button button);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* m_up;
    QToolButton* m_down;
};

}  // namespace ui
