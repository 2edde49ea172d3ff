#pragma once

#include <QPixmap>
#include <QWidget>

// A stored picture stretched to the widget's size, like a picture control with
// stretching on. On a high-density screen it draws from the picture's "@2x"
// twin when there is one, so that it stays sharp.
class Imagen : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString imagen READ imagen WRITE setImagen)

public:
    explicit Imagen(QWidget *parent = nullptr);

    QString imagen() const { return m_imagen; }
    void setImagen(const QString &path);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_imagen;
    QPixmap m_scaled;  // the picture at the size last painted, in device pixels
};
