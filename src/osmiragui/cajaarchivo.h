#pragma once

#include <QLineEdit>

class QMimeData;

// A text box for a path that also takes a file dropped from a file manager:
// the file's local path replaces the whole text, as if it had been chosen in
// a file dialog. Anything else dropped on it (several files, a remote
// address, plain text) is taken as text, as any text box takes it.
class CajaArchivo : public QLineEdit
{
    Q_OBJECT

public:
    explicit CajaArchivo(QWidget *parent = nullptr);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The local path of the one file `data` carries, or an empty string when
    // it does not carry exactly one local file.
    static QString droppedFile(const QMimeData *data);
};
