// The window in the user's language, run once under a Spanish locale and once
// under C.UTF-8: Qt's own dialogs follow the language, the message boxes keep
// the English titles and buttons they have always had.

#include "mensajes.h"
#include "modals.h"
#include "osmiragui.h"
#include "traducciones.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Decides which rows fileDialogs_data() adds, so one run checks one language and the other needs a
// second run under the other locale.
bool spanish()
{
    return QLocale::system().language() == QLocale::Spanish;
}

// The captions of a dialog's buttons, left to right.
QStringList buttonTexts(QWidget *dialog)
{
    QList<QAbstractButton *> buttons;
    for (auto *box : dialog->findChildren<QDialogButtonBox *>())
        buttons << box->buttons();
    // The box lists its buttons in an order that need not match the screen, so position decides:
    // OK at x 10 and Cancel at x 90 give "OK", "Cancel".
    std::sort(buttons.begin(), buttons.end(), [](auto *l, auto *r) { return l->x() < r->x(); });
    QStringList texts;
    for (auto *button : buttons)
        texts << button->text();
    return texts;
}

} // namespace

class TestTraducciones : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fileDialogs_data();
    void fileDialogs();
    void messageBoxes_data();
    void messageBoxes();

private:
    std::unique_ptr<TForm1> form;
};

// QTest calls this before each data row, so every row gets a fresh window; if the window never
// becomes active, the row fails here and its test body is skipped.
void TestTraducciones::init()
{
    form = std::make_unique<TForm1>();
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
}

void TestTraducciones::cleanup()
{
    // Runs after a failed row too, and destroys the window while the QApplication in main() still
    // exists, which widgets require.
    form.reset();
}

void TestTraducciones::fileDialogs_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("lookIn");
    QTest::addColumn<QStringList>("buttons");
    // The ampersands belong to the expected values, because text() returns a button's mnemonic
    // marker along with its caption.
    if (spanish()) {
        QTest::newRow("open") << false << "Abrir" << "Ver en:" << QStringList{"&Abrir", "Cancelar"};
        QTest::newRow("save") << true << "Guardar como" << "Ver en:" << QStringList{"&Guardar", "Cancelar"};
    } else {
        QTest::newRow("open") << false << "Open" << "Look in:" << QStringList{"&Open", "Cancel"};
        QTest::newRow("save") << true << "Save As" << "Look in:" << QStringList{"&Save", "Cancel"};
    }
}

void TestTraducciones::fileDialogs()
{
    QFETCH(bool, save);
    QFETCH(QString, title);
    QFETCH(QString, lookIn);
    QFETCH(QStringList, buttons);

    QString seenTitle, seenLookIn;
    QStringList seenButtons;
    // Set up before the click, because the dialog has to be read and closed from inside its own
    // event loop. If no dialog comes, the seen values stay empty and the comparisons fail.
    onNextModal([&](QWidget *modal) {
        seenTitle = modal->windowTitle();
        // This is the object name inside Qt's own widget dialog; a dialog without such a label
        // leaves seenLookIn empty and fails the row.
        if (auto *label = modal->findChild<QLabel *>(QStringLiteral("lookInLabel")))
            seenLookIn = label->text();
        seenButtons = buttonTexts(modal);
        modal->close();
    });
    QTest::mouseClick(save ? form->SeleccionarSalida : form->SeleccionarEntrada, Qt::LeftButton);

    QCOMPARE(seenTitle, title);
    QCOMPARE(seenLookIn, lookIn);
    QCOMPARE(seenButtons, buttons);
}

void TestTraducciones::messageBoxes_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("input cannot be opened") << "error" << "Error" << QStringList{"Cancel"};
    QTest::newRow("default files") << "warning" << "Warning" << QStringList{"OK", "Cancel"};
    QTest::newRow("calculator cannot start") << "start" << "Error" << QStringList{"OK"};
    // The ampersands are expected here, while the OK and Cancel captions above carry none.
    QTest::newRow("calculator's window closed while it runs") << "question" << "Confirm"
                                                            << QStringList{"&Yes", "&No"};
}

void TestTraducciones::messageBoxes()
{
    QFETCH(QString, box);
    QFETCH(QString, title);
    QFETCH(QStringList, buttons);

    QString seenTitle;
    QStringList seenButtons;
    // QMessageBox obeys close() only if it can tell which button means escape. Each row has one: a
    // lone button, Cancel, or the No beside Yes.
    onNextModal([&](QWidget *modal) {
        seenTitle = modal->windowTitle();
        seenButtons = buttonTexts(modal);
        modal->close();
    });
    // The row's key picks the call, and any key not named here falls through to
    // confirmarTerminar(), as "question" does.
    if (box == u"error")
        mensajes::errorAlAbrirEntrada(form.get());
    else if (box == u"warning")
        mensajes::confirmarArchivosPredeterminados(form.get());
    else if (box == u"start")
        mensajes::errorAlIniciar(form.get(), QStringLiteral("/opt/osmira/./osmira.exe"), QStringLiteral("x"));
    else
        mensajes::confirmarTerminar(form.get());

    QCOMPARE(seenTitle, title);
    QCOMPARE(seenButtons, buttons);
}

int main(int argc, char *argv[])
{
    // Qt's file dialog keeps its history under the home folder: not ours to touch.
    QTemporaryDir home;
    // Both variables are set before QApplication exists, so that Qt finds the temporary folder
    // whenever it first looks up its settings paths. The folder is declared first and so removed
    // last, after the application is gone.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    QApplication application(argc, argv);
    // Comes before qExec(), since init() builds the windows there and text translated during
    // construction would miss a translator installed later.
    cargarTraducciones(application);
    TestTraducciones test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_traducciones.moc"
