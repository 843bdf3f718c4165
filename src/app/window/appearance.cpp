#include "appearance.h"

#include <QLabel>

#include "ui/window/widgets.h"

namespace app {

Appearance::Appearance(const std::array<QWidget*, 6>& tinted, const std::array<QLabel*, 2>& pickArrows,
                       QWidget& log, QWidget& frozenLog, QLabel& sizeText)
    : m_tinted(tinted), m_pickArrows(pickArrows), m_log(log), m_frozenLog(frozenLog), m_sizeText(sizeText) {}

void Appearance::BTPalitraClick() {
    const ColorScheme s = colorScheme(m_colorPosition);
    setColors(s.background, s.text);
    m_colorPosition = nextColorPosition(m_colorPosition);
}

void Appearance::setColors(ui::WinColor background, ui::WinColor text) {
    for (QWidget* w : m_tinted) {
        ui::setBackground(*w, background);
        ui::setTextColor(*w, text);
    }
    // An arrow has no background of its own: it is drawn on its edit line, so it takes the
    // line's text colour to stay visible on the line's background.
    for (QLabel* arrow : m_pickArrows) ui::setTextColor(*arrow, text);
}

void Appearance::SriftClick(ui::UpDown::Button button) {
    setLogFontSize(stepLogFontSize(m_logFontSize, button == ui::UpDown::Button::Up));
    showLogFontSize();
}

void Appearance::setLogFontSize(int size) {
    m_logFontSize = size;
    for (QWidget* memo : {&m_log, &m_frozenLog}) {
        QFont f = memo->font();
        f.setPixelSize(ui::pointsToPixels(size));
        memo->setFont(f);
    }
}

void Appearance::showLogFontSize() { m_sizeText.setText(QString::number(m_logFontSize)); }

}  // namespace app
