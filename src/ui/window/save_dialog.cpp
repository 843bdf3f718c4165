/*
 * Builds the fixed-size Yes, No and Cancel question box: a centred plain-text label above three
 * buttons. Each button records its answer and accepts the box, and a rejection records Cancel. The
 * answer starts as Cancel, so a box closed any other way also reads Cancel. Each time the box is
 * shown, it centres itself on its parent's screen, or on the primary screen when it has no parent.
 */
#include "save_dialog.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace ui {
namespace {

constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
// Buttons 75 wide at lefts 5, 86 and 167 leave 6-pixel gaps and end at 242, five pixels short of
// the 247-wide client area, just under the label that ends at 26.
constexpr int kButtonTop = 32;

}  // namespace

TSave::TSave(const QString& question, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("Save"));
    setWindowTitle(QStringLiteral("Sarvik"));
    setModal(true);
    setFixedSize(kClientWidth, kClientHeight);

    auto* label = new QLabel(question, this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(0, 6, kClientWidth, 20);

    QPushButton* yes = addButton("Yes", QStringLiteral("Да"), 5, Answer::Yes);
    addButton("No", QStringLiteral("Нет"), 86, Answer::No);
    addButton("Cancel", QStringLiteral("Отмена"), 167, Answer::Cancel);
    yes->setDefault(true);
    yes->setFocus(Qt::OtherFocusReason);
    // Esc and Alt+F4 reject the box: nothing is decided then.
    connect(this, &QDialog::rejected, this, [this] { m_answer = Answer::Cancel; });
}

QPushButton* TSave::addButton(const char* name, const QString& caption, int left, Answer answer) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(left, kButtonTop, kButtonWidth, kButtonHeight);
    connect(button, &QPushButton::clicked, this, [this, answer] {
        m_answer = answer;
        accept();
    });
    return button;
}

void TSave::showEvent(QShowEvent* event) {
    // The frame size, title bar included, is used so that the whole window is centred in the
    // screen's free area, not just its client part.
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        move(area.x() + (area.width() - frameGeometry().width()) / 2,
             area.y() + (area.height() - frameGeometry().height()) / 2);
    }
    QDialog::showEvent(event);
}

}  // namespace ui
