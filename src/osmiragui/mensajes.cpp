/*
 * Shows the launcher's message boxes, each run modally over its owner, so a call returns only once
 * the box is closed. Two of them just inform; the confirmation hands the user's choice back to its
 * caller.
 */
#include "mensajes.h"

#include <QMessageBox>

namespace mensajes {

void errorAlAbrirEntrada(QWidget *owner)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"),
                    QStringLiteral("ERROR: tratando de abrir el archivo de entrada indicado."),
                    QMessageBox::Cancel, owner);
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    box.exec();
}

bool confirmarArchivosPredeterminados(QWidget *owner)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"),
                    QStringLiteral("Desea ejecutar el programa con el archivo de entrada "
                                   "predeterminado [egeo_loc.txt], y con el archivo de salida "
                                   "[egeo_loc_ang.txt]?"),
                    QMessageBox::Ok | QMessageBox::Cancel, owner);
    box.setDefaultButton(QMessageBox::Ok);
    // Esc or the close box counts as Cancel and gives false, so only an explicit OK agrees to the
    // default files.
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

void errorAlIniciar(QWidget *owner, const QString &program, const QString &reason)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), program + QStringLiteral(": ") + reason,
                    QMessageBox::Ok, owner);
    box.exec();
}

} // namespace mensajes
