#pragma once

#include <QWidget>
#include <array>

#include "app/appearance_rules.h"
#include "ui/window/updown.h"

class QLabel;

namespace app {

// The colours of the log and the entry fields, and the log's font size.
class Appearance {
public:
    // The six controls that share one background and one text colour, the down arrows of
    // the two pick lists that stand on them, the two log memos whose font size follows the
    // arrows, and the label that shows that size.
    Appearance(const std::array<QWidget*, 6>& tinted, const std::array<QLabel*, 2>& pickArrows,
               QWidget& log, QWidget& frozenLog, QLabel& sizeText);

    void BTPalitraClick();
    void SriftClick(ui::UpDown::Button button);

    int colorPosition() const { return m_colorPosition; }
    int logFontSize() const { return m_logFontSize; }

    // Start-up: the size comes from the settings, or stays at the design's.
    void setLogFontSize(int size);
    void showLogFontSize();
    void setColors(ui::WinColor background, ui::WinColor text);

private:
    std::array<QWidget*, 6> m_tinted;
    std::array<QLabel*, 2> m_pickArrows;
    QWidget& m_log;
    QWidget& m_frozenLog;
    QLabel& m_sizeText;
    int m_colorPosition = 0;
    int m_logFontSize = kDesignLogFontSize;
};

}  // namespace app
