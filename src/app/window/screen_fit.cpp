#include "screen_fit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "app/main_form_table.h"
#include "ui/clock.h"

namespace app {
namespace {

// A window system tells the frame it puts around a window only once the window is on the
// screen. Until then the window is taken to have the frame it was designed with: a border as
// thick below as on the sides, and the rest of the designed height is the title bar.
constexpr int kDesignBorder = kDesignFrameWidth / 2;
constexpr FrameMargins kAssumedFrame{kDesignBorder, kDesignFrameHeight - kDesignBorder, kDesignBorder,
                                     kDesignBorder};

Bounds boundsOf(const QRect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}

bool cutShort(const WindowPlacement& p, int designWidth, int designHeight) {
    return p.client.width < designWidth || p.client.height < designHeight;
}

}  // namespace

ScreenFit::ScreenFit(QWidget& window, const ui::Clock& clock, int designWidth, int designHeight)
    : m_window(window), m_clock(clock), m_designWidth(designWidth), m_designHeight(designHeight) {}

QScreen* ScreenFit::screenUnderPointer() const {
    const ui::ScreenPoint p = m_clock.pointerPos();
    if (QScreen* screen = QGuiApplication::screenAt(QPoint(p.x, p.y))) return screen;
    return QGuiApplication::primaryScreen();
}

void ScreenFit::show() {
    QScreen* screen = screenUnderPointer();
    if (screen == nullptr) {
        m_window.show();
        return;
    }
    m_window.setScreen(screen);
    m_area = boundsOf(screen->availableGeometry());
    m_scale = screen->devicePixelRatio();
    const WindowPlacement p = placeWindow(m_area, m_scale, kAssumedFrame, m_designWidth, m_designHeight);
    m_cut = cutShort(p, m_designWidth, m_designHeight);
    m_window.resize(p.client.width, p.client.height);
    // Until the window is shown, a move places the corner of its frame, however thick the
    // frame turns out to be.
    m_window.move(p.frame.left, p.frame.top);
    m_window.show();

    QWindow* handle = m_window.windowHandle();
    if (handle == nullptr) return;
    if (handle->isExposed()) {
        fitRealFrame();
    } else {
        handle->installEventFilter(this);
    }
}

bool ScreenFit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && watched == m_window.windowHandle() &&
        m_window.windowHandle()->isExposed()) {
        watched->removeEventFilter(this);
        fitRealFrame();
    }
    return false;
}

void ScreenFit::fitRealFrame() {
    const QWindow& handle = *m_window.windowHandle();
    const QMargins m = handle.frameMargins();
    const FrameMargins real{m.left(), m.top(), m.right(), m.bottom()};
    if (real == kAssumedFrame) return;
    const WindowPlacement p = placeWindow(m_area, m_scale, real, m_designWidth, m_designHeight);
    const bool cut = cutShort(p, m_designWidth, m_designHeight);
    // A window that opened whole at its designed size stays exactly where it opened.
    if (!m_cut && !cut && liesWithin(boundsOf(handle.frameGeometry()), safeArea(m_area, m_scale))) return;
    m_window.setGeometry(p.client.left, p.client.top, p.client.width, p.client.height);
}

}  // namespace app
