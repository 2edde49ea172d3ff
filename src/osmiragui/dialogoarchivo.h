#pragma once

// The window's open and save dialogs: Qt's own file dialog, set up afresh on
// every run from what we keep between runs, so that a cancelled run leaves
// nothing behind.

#include <QObject>
#include <QString>

#include <optional>

class QWidget;

class DialogoArchivo : public QObject
{
    Q_OBJECT

public:
    enum class Kind { Open, Save };
    Q_ENUM(Kind)

    // `filter` holds description|pattern pairs, e.g. "texto (*.txt)|*.txt",
    // with ';' between the patterns of one entry. `filterIndex` counts from 1;
    // out of range means the first entry.
    DialogoArchivo(Kind kind, const QString &filter, int filterIndex, QObject *parent = nullptr);

    // Runs the dialog modally over `owner`. On confirmation returns the full
    // path and remembers it, with the filter then selected, for the next run;
    // on cancel returns nothing and remembers nothing.
    std::optional<QString> Execute(QWidget *owner);

    // What the next run opens with: the filter, counting from 1, and the full
    // path last confirmed (empty until then).
    int filterIndex() const { return m_filterIndex; }
    QString fileName() const { return m_fileName; }

private:
    const Kind m_kind;
    const QString m_filter;
    int m_filterIndex;
    QString m_fileName;
};
