#include "traducciones.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void cargarTraducciones(QCoreApplication &aplicacion)
{
    auto *qt = new QTranslator(&aplicacion);
    // "qt_<language>" gathers the translations of every Qt module; the
    // locale's list of languages (LANGUAGE first, then LC_MESSAGES and LANG)
    // picks the first one Debian ships.
    if (qt->load(QLocale(), QStringLiteral("qt"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
}
