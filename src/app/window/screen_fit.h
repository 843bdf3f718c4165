#pragma once

#include <QObject>

#include "app/window_placement.h"

class QScreen;
class QWidget;

namespace ui {
class Clock;
}

namespace app {

// Opens a window whole inside the available area of the screen it opens on: the one under
// the pointer, or the primary one when the pointer is on none. Where the designed size fits,
// the window opens at it, centred, as it always has; where it does not, as large as fits.
class ScreenFit final : public QObject {
public:
    ScreenFit(QWidget& window, const ui::Clock& clock, int designWidth, int designHeight);

    // Places the window and shows it. Once it is on the screen, with the frame that the
    // window system really gave it, it is placed again if that frame does not fit.
    void show();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QScreen* screenUnderPointer() const;
    void fitRealFrame();

    QWidget& m_window;
    const ui::Clock& m_clock;
    int m_designWidth;
    int m_designHeight;
    Bounds m_area;
    double m_scale = 1;
    // The window opened smaller than designed, with a frame only guessed at.
    bool m_cut = false;
};

}  // namespace app
