/*
 * Keeps one pixmap already scaled to the widget and paints from it; a new path, size or screen
 * density makes the next paint load and scale the file again.
 */
#include "imagen.h"

#include <QFileInfo>
#include <QPainter>

Imagen::Imagen(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Imagen::setImagen(const QString &path)
{
    m_imagen = path;
    // A null pixmap fails the size test in paintEvent, which forces the reload.
    m_scaled = QPixmap();
    update();
}

void Imagen::paintEvent(QPaintEvent *)
{
    const qreal ratio = devicePixelRatioF();
    const QSize deviceSize = (QSizeF(size()) * ratio).toSize();
    if (m_scaled.size() != deviceSize || m_scaled.devicePixelRatio() != ratio) {
        QString source = m_imagen;
        if (ratio > 1) {
            const QFileInfo info(m_imagen);
            const QString twin = info.path() + u'/' + info.completeBaseName() + QStringLiteral("@2x.") + info.suffix();
            if (QFileInfo::exists(twin))
                source = twin;
        }
        m_scaled = QPixmap(source).scaled(deviceSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Without this a 300-pixel-wide pixmap at ratio 1.5 would be drawn 300 units wide, not
        // 200.
        m_scaled.setDevicePixelRatio(ratio);
    }
    QPainter(this).drawPixmap(0, 0, m_scaled);
}
