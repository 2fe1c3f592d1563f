/*
 * Builds the tray's icons from the bundled SVGs: the template drawing recoloured to one colour at
 * several square sizes, and the full application icon as it is.
 */
#include "Outlayer/shell/TrayIcons.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace outlayer::TrayIcons {

QIcon templateIcon(const QColor& colour) {
    QSvgRenderer renderer(QStringLiteral(":/outlayer/icons/OutlayerMenuTemplate.svg"));
    QIcon icon;
    // Each size is drawn separately, so QIcon can give the panel the one nearest its size instead
    // of scaling one image.
    for (const int side : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        // Keep the drawing's shape, take the colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), colour);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon applicationIcon() {
    return QIcon(QStringLiteral(":/outlayer/icons/outlayer.svg"));
}

}  // namespace outlayer::TrayIcons
