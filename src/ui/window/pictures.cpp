/*
 * Draws SVG resources with Qt's SVG renderer, either once at the drawing's own size on white or as
 * an icon in several square sizes on transparency; a resource that fails to load yields an empty
 * pixmap or icon.
 */
#include "pictures.h"

#include <QPainter>
#include <QSvgRenderer>

namespace ui {

QPixmap renderPicture(const QString& resource) {
    QSvgRenderer renderer(resource);
    if (!renderer.isValid()) return {};
    QPixmap pixmap(renderer.defaultSize());
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

QIcon renderIcon(const QString& resource) {
    QSvgRenderer renderer(resource);
    if (!renderer.isValid()) return {};
    QIcon icon;
    // Each size gets its own rendering, so the icon can offer a sharp pixmap wherever it is shown.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        // The painting must be finished before the pixmap is handed to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace ui
