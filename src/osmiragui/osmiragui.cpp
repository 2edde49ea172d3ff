#include "osmiragui.h"

#include "accesibilidad.h"
#include "arranque.h"
#include "dialogoarchivo.h"
#include "launch.h"
#include "mensajes.h"

#include <QFile>
#include <QFont>

#include <optional>

namespace {

// Both file dialogs offer the same filters and open on the last one.
const auto kFiltro = QStringLiteral("todos (*.*)|*.*|binario (*.bin)|*.bin|texto (*.txt)|*.txt");
constexpr int kIndiceFiltro = 3;

// The stored form asks for fonts that do not exist here. "Arial" is taken care
// of by fontconfig's metric-compatible alias; the two sans-serif system faces
// below would otherwise fall back to a much wider face, and the captions would
// no longer fit their buttons.
void substituteStoredFonts()
{
    for (const auto *family : {"MS Sans Serif", "Microsoft Sans Serif"})
        if (QFont::substitutes(QString::fromLatin1(family)).isEmpty())
            QFont::insertSubstitution(QString::fromLatin1(family), QStringLiteral("Liberation Sans"));
}

// The bytes the file system gets for a box's text, or nothing when the text
// cannot be passed on unchanged (a NUL, or characters with no encoding).
std::optional<std::string> fileNameBytes(const QString &text)
{
    const QByteArray bytes = QFile::encodeName(text);
    if (bytes.contains('\0') || QFile::decodeName(bytes) != text)
        return std::nullopt;
    return bytes.toStdString();
}

} // namespace

TForm1::TForm1(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint),
      DialogoEntrada(new DialogoArchivo(DialogoArchivo::Kind::Open, kFiltro, kIndiceFiltro, this)),
      DialogoSalida(new DialogoArchivo(DialogoArchivo::Kind::Save, kFiltro, kIndiceFiltro, this))
{
    substituteStoredFonts();
    instalarAccesibilidad();
    setupUi(this);
    // Where the form was designed to open; the stored layout keeps only its
    // size, since a top-level window's place is not part of it. Qt places the
    // frame's top-left corner here, as the form did.
    move(342, 160);
    // The first box gets the focus when the window shows; with its text
    // selected, typing replaces the placeholder.
    ArchivoEntrada->selectAll();
}

TForm1::~TForm1() = default;

void TForm1::SeleccionarEntradaClick()
{
    if (const auto ruta = DialogoEntrada->Execute(this))
        ArchivoEntrada->setText(*ruta);
}

void TForm1::SeleccionarSalidaClick()
{
    if (const auto ruta = DialogoSalida->Execute(this))
        ArchivoSalida->setText(*ruta);
}

void TForm1::SalirBotonClick()
{
    close();
}

void TForm1::BotonEjecutarClick()
{
    const auto entrada = fileNameBytes(ArchivoEntrada->text());
    std::string carpeta;
    if (const launch::StartResult fallo = launch::programDirectory(carpeta); !fallo) {
        mostrarFallo(this, fallo);
        return;
    }
    launch::Command command;
    if (entrada && launch::isInputPlaceholder(*entrada)) {
        if (!mensajes::confirmarArchivosPredeterminados(this))
            return;
        command = launch::defaultRun(carpeta);
    } else {
        const auto salida = fileNameBytes(ArchivoSalida->text());
        if (!entrada || !salida || !launch::canOpenInput(*entrada)) {
            mensajes::errorAlAbrirEntrada(this);
            return;
        }
        command = launch::pathRun(carpeta, *entrada, *salida);
    }

    // The calculator runs in a window of its own, which shows what it says.
    arrancarEnConsola(this, launch::consolePath(carpeta), command);
}
