#include "cajaarchivo.h"

#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace {

// The box only reads the path: it asks for a copy, never a move, so that the
// file manager that sent the file never takes it away.
void acceptAsCopy(QDropEvent *event)
{
    if (event->possibleActions() & Qt::CopyAction) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
}

} // namespace

CajaArchivo::CajaArchivo(QWidget *parent) : QLineEdit(parent)
{
}

QString CajaArchivo::droppedFile(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1)
        return {};
    const QUrl &url = urls.first();
    // "file://otherhost/..." names a file on another machine.
    if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == u"localhost"))
        return {};
    const QString path = url.path(QUrl::FullyDecoded);
    if (path.isEmpty())
        return {};
    // The dialogs give a clean absolute path: no "//", no "./", no trailing "/".
    return QDir::cleanPath(path);
}

void CajaArchivo::dragEnterEvent(QDragEnterEvent *event)
{
    if (isReadOnly() || droppedFile(event->mimeData()).isEmpty())
        QLineEdit::dragEnterEvent(event);
    else
        acceptAsCopy(event);
}

void CajaArchivo::dragMoveEvent(QDragMoveEvent *event)
{
    if (isReadOnly() || droppedFile(event->mimeData()).isEmpty())
        QLineEdit::dragMoveEvent(event);
    else
        acceptAsCopy(event);
}

void CajaArchivo::dropEvent(QDropEvent *event)
{
    const QString path = isReadOnly() ? QString() : droppedFile(event->mimeData());
    if (path.isEmpty()) {
        QLineEdit::dropEvent(event);
        return;
    }
    acceptAsCopy(event);
    setText(path);
}
