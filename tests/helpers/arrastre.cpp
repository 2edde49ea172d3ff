// An X drag source, for the drop tests of the Windows window under Wine: a
// small window that, once pressed, drags what its command line names, as a
// file manager drags files or an editor drags text. Exits 0 when the drop was
// taken (as a copy), 1 when it was refused or dropped nowhere.
//
// Usage: arrastre --files PATH... | --text TEXT
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class Origen : public QWidget
{
public:
    explicit Origen(QMimeData *(*make)()) : m_make(make) {}

protected:
    void mousePressEvent(QMouseEvent *) override
    {
        auto *drag = new QDrag(this);
        drag->setMimeData(m_make());
        const Qt::DropAction done = drag->exec(Qt::CopyAction);
        std::printf("%s\n", done == Qt::CopyAction ? "copied" : "refused");
        QApplication::exit(done == Qt::CopyAction ? 0 : 1);
    }

private:
    QMimeData *(*m_make)();
};

QStringList arguments;

QMimeData *files()
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : arguments)
        urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return data;
}

QMimeData *text()
{
    auto *data = new QMimeData;
    data->setText(arguments.value(0));
    return data;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    arguments = QApplication::arguments().mid(2);
    const QString mode = QApplication::arguments().value(1);
    if ((mode != u"--files" && mode != u"--text") || arguments.isEmpty()) {
        std::fputs("usage: arrastre --files PATH... | --text TEXT\n", stderr);
        return 2;
    }
    Origen origin(mode == u"--files" ? files : text);
    origin.setWindowTitle(QStringLiteral("arrastre"));
    origin.setGeometry(20, 20, 120, 80);
    origin.show();
    return QApplication::exec();
}
