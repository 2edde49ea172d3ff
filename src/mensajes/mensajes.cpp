/*
 * Reports errors and asks yes-or-no questions through modal Qt message boxes. Each public function
 * builds its box on the stack with its standard buttons, has englishButtons relabel them, then
 * blocks in exec() until the user answers. The two questions compare the result with the one
 * button that means yes, so every other way out counts as no.
 */
#include "mensajes.h"

#include <QMessageBox>
#include <QPushButton>

namespace mensajes {

namespace {

// The buttons keep the class library's English names in every language:
// Qt's would follow the translations loaded for the file dialogs, and a
// desktop theme may add its own mnemonics.
void englishButtons(QMessageBox &box)
{
    // button() gives null for a standard button the box lacks, so one table serves every box: with
    // Ok | Cancel, the Yes and No entries are skipped.
    for (auto [button, text] : {std::pair{QMessageBox::Ok, "OK"}, std::pair{QMessageBox::Cancel, "Cancel"},
                                std::pair{QMessageBox::Yes, "&Yes"}, std::pair{QMessageBox::No, "&No"}})
        if (QAbstractButton *shown = box.button(button))
            shown->setText(QString::fromLatin1(text));
}

} // namespace

void errorAlAbrirEntrada(QWidget *owner)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"),
                    QStringLiteral("ERROR: tratando de abrir el archivo de entrada indicado."),
                    QMessageBox::Cancel, owner);
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    englishButtons(box);
    // The result is dropped: with Cancel alone there is nothing to choose.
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
    box.setEscapeButton(QMessageBox::Cancel);
    // Relabelling changes only the text; the button keeps its standard identity, so the comparison
    // with Ok below still holds.
    englishButtons(box);
    return box.exec() == QMessageBox::Ok;
}

void errorAlIniciar(QWidget *owner, const QString &program, const QString &reason)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), program + QStringLiteral(": ") + reason,
                    QMessageBox::Ok, owner);
    // No default or escape button is set here: Qt lets a box's only button answer Esc.
    englishButtons(box);
    box.exec();
}

bool confirmarTerminar(QWidget *owner)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"),
                    QStringLiteral("El programa todavía se está ejecutando. "
                                   "¿Desea terminarlo y cerrar la ventana?"),
                    QMessageBox::Yes | QMessageBox::No, owner);
    // Enter must not end a run by accident.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    englishButtons(box);
    return box.exec() == QMessageBox::Yes;
}

} // namespace mensajes
