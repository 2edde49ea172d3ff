#include "dialogoarchivo.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QList>
#include <QStringList>

namespace {

struct FilterEntry {
    QString shown; // the text the user sees in the list of filters
    QString forQt; // the same text followed by the patterns Qt is to match
};

QString patternsForQt(const QString &patterns)
{
    // Picking a filter in Qt's save dialog renames the typed name's extension
    // after the filter's first pattern: "x.dat" would become "x.bin". A
    // leading "/" has no extension, so nothing is renamed, and no file name
    // can match it, so nothing more is listed.
    QStringList forQt{QStringLiteral("/")};
    for (const QString &pattern : patterns.split(u';', Qt::SkipEmptyParts)) {
        const QString trimmed = pattern.trimmed();
        if (trimmed.isEmpty())
            continue;
        // "*.*" means every file, README and Makefile included; Qt would
        // take its dot literally and hide them.
        forQt << (trimmed == u"*.*" ? QStringLiteral("*") : trimmed);
    }
    return forQt.join(u' ');
}

// "text|pattern|text|pattern...": a text left without a pattern is dropped.
QList<FilterEntry> filterEntries(const QString &filter)
{
    QList<FilterEntry> entries;
    const QStringList parts = filter.split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // Qt collapses runs of spaces in the filters it is given; so do we,
        // so that the filter it hands back compares equal to ours.
        const QString shown = parts.at(i).simplified();
        // With the details hidden, Qt shows a filter without its last
        // parenthesised list: the one we add here, never the user's text.
        const QString forQt = QStringLiteral("%1 (%2)").arg(shown, patternsForQt(parts.at(i + 1)));
        entries.append(FilterEntry{shown, forQt});
    }
    return entries;
}

} // namespace

DialogoArchivo::DialogoArchivo(Kind kind, const QString &filter, int filterIndex, QObject *parent)
    : QObject(parent), m_kind(kind), m_filter(filter), m_filterIndex(filterIndex)
{
}

std::optional<QString> DialogoArchivo::Execute(QWidget *owner)
{
    const QList<FilterEntry> entries = filterEntries(m_filter);
    QStringList qtFilters;
    for (const FilterEntry &entry : entries)
        qtFilters << entry.forQt;

    QFileDialog dialog(owner);
    // Qt's own dialog: the desktop's would match "*.*" literally. Nothing
    // is written when the save dialog closes (the calculator writes the file
    // later), so there is nothing to ask about an existing one.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails
                      | QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(m_kind == Kind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // The open dialog also takes a name that does not exist: "Ejecutar"
    // reports it, with the path in the box where the user can correct it.
    dialog.setFileMode(QFileDialog::AnyFile);

    dialog.setNameFilters(qtFilters);
    if (!entries.isEmpty()) {
        const bool inRange = m_filterIndex >= 1 && m_filterIndex <= entries.size();
        dialog.selectNameFilter(qtFilters.at(inRange ? m_filterIndex - 1 : 0));
    }
    const QFileInfo last(m_fileName);
    if (!m_fileName.isEmpty() && last.absoluteDir().exists()) {
        dialog.selectFile(m_fileName);
    } else {
        // Qt would open where any of its dialogs last went, the other one's
        // included; with nothing of its own to go back to, a dialog starts in
        // the current directory, as relative paths in the boxes do.
        dialog.setDirectory(QDir::currentPath());
        // Given a path whose folder has been removed, Qt offers the path
        // relative to that directory, which names a folder that does not
        // exist either. The bare name does better there.
        if (!m_fileName.isEmpty())
            dialog.selectFile(last.fileName());
    }

    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;

    m_fileName = chosen.first();
    // Depending on the Qt version, a hidden-details filter comes back as
    // shown or whole; either way it is the first entry that reads so.
    const QString selected = dialog.selectedNameFilter();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (selected == entries.at(i).shown || selected == entries.at(i).forQt) {
            m_filterIndex = int(i) + 1;
            break;
        }
    }
    return m_fileName;
}
