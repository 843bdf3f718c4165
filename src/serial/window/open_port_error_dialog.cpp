#include "open_port_error_dialog.h"

#include <QLabel>

#include "ui/window/pictures.h"

static void initSerialResources() { Q_INIT_RESOURCE(serial_art); }

namespace serial {

TOpenPortError::TOpenPortError(QWidget* parent)
    : ui::CloseBoxDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    initSerialResources();
    setObjectName(QStringLiteral("OpenPortError"));
    setWindowTitle(QStringLiteral("OpenPortError"));
    setModal(true);
    setFixedSize(kClientWidth, kClientHeight);
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picture->setPixmap(ui::renderPicture(QStringLiteral(":/serial/open_port_error.svg")));
    // The picture is a few pixels larger than the window; the window clips it.
    picture->setGeometry(0, 0, 599, 499);
    // The picture says it all, so a screen reader is told what it says.
    picture->setAccessibleName(QStringLiteral("Откройте порт!"));
}

}  // namespace serial
