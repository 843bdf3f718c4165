/*
 * Records the line into a pcap file from a checkable button. A click while capturing stops;
 * otherwise `fileName` asks for a path, and `start` opens the recorder, hands it to the engine and
 * presses the button in only once that has worked. `stop` detaches the recorder from the engine
 * before closing it, and the destructor calls it too. `checkCapture`, called from outside, reads
 * the recorder's write error and ends the capture with a message when there is one.
 */
#include "capture_control.h"

#include <QFile>
#include <QFileDialog>
#include <cstring>

#include "serial/link_engine.h"

namespace serial {

CaptureControl::CaptureControl(QPushButton& button, LinkEngine& engine, const ui::Clock& clock,
                               ui::Dialogs& dialogs, QWidget& owner)
    : m_button(button), m_engine(engine), m_clock(clock), m_dialogs(dialogs), m_owner(owner) {
    m_button.setCheckable(true);
    m_button.setAccessibleName(QStringLiteral("Захват"));
    // The default asks with a save dialog; an empty path, as a cancel gives, becomes nullopt, so
    // `BTCaptureClick` starts nothing.
    fileName = [this]() -> std::optional<QString> {
        const QString path = QFileDialog::getSaveFileName(&m_owner, QStringLiteral("Захват линии"), QString(),
                                                          QStringLiteral("pcap (*.pcap)"));
        if (path.isEmpty()) return std::nullopt;
        return path;
    };
}

CaptureControl::~CaptureControl() {
    stop();
}

void CaptureControl::BTCaptureClick() {
    if (m_capturing) {
        stop();
        return;
    }
    // A cancelled choice leaves the button as it was, not pressed in by the click.
    m_button.setChecked(false);
    // The button is pressed in again only by `start`, and only after the recorder has opened.
    if (const std::optional<QString> path = fileName()) start(*path);
}

void CaptureControl::start(const QString& path) {
    const std::optional<std::string> error =
        m_recorder.createAt(QFile::encodeName(path).toStdString(), captureWallClockUs(), m_clock.steadyMs());
    if (error) {
        m_dialogs.message(&m_owner, path + QStringLiteral(": ") + QString::fromStdString(*error));
        return;
    }
    m_path = path;
    m_capturing = true;
    // The engine gets the recorder only once it is open, so no bytes are handed to a file that
    // failed to open.
    m_engine.setCapture(&m_recorder);
    m_button.setChecked(true);
}

void CaptureControl::stop() {
    // The engine is detached before `close`, so it no longer hands bytes to the closing recorder.
    if (m_capturing) m_engine.setCapture(nullptr);
    m_recorder.close();
    m_capturing = false;
    m_button.setChecked(false);
}

void CaptureControl::checkCapture() {
    if (!m_capturing || m_recorder.writeError() == 0) return;
    // The error number is kept before `stop` closes the recorder, and `strerror` turns it into
    // text.
    const int error = m_recorder.writeError();
    stop();
    m_dialogs.message(&m_owner, QStringLiteral("Захват остановлен: ") + m_path + QStringLiteral(": ") +
                                    QString::fromLocal8Bit(std::strerror(error)));
}

}  // namespace serial
