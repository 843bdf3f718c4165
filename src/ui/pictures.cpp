/*
 * Draws an SVG resource at its default size onto a white pixmap; an invalid resource gives a null
 * pixmap.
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

}  // namespace ui
