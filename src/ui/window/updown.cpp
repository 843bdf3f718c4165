/*
 * Two auto-repeating arrow buttons that never take the focus, each click reported through one
 * signal that names the button. On every resize the widget splits its height between them.
 */
#include "updown.h"

#include <QToolButton>

namespace ui {

UpDown::UpDown(QWidget* parent) : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this)) {
    m_up->setObjectName(QStringLiteral("up"));
    m_down->setObjectName(QStringLiteral("down"));
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {m_up, m_down}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { emit clicked(Button::Up); });
    connect(m_down, &QToolButton::clicked, this, [this] { emit clicked(Button::Down); });
}

void UpDown::resizeEvent(QResizeEvent*) {
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    // The lower button takes the height less the half, so an odd height gives it the extra pixel:
    // a height of 21 splits into 10 and 11.
    m_down->setGeometry(0, half, width(), height() - half);
}

}  // namespace ui
