// The launcher's window, shown for real (offscreen) and driven through its
// widgets, its real message boxes and its real file dialogs. The recording
// stand-in calculator sits beside this test program as osmira.exe, where the
// window looks for the calculator, and the console program beside it, which
// every run opens.

#include "children.h"
#include "modals.h"
#include "osmiragui.h"
#include "recording.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>

namespace {

// What a message box showed, and how it can be answered.
struct Box {
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    QStringList buttons;  // in the order shown
    // Empty when the box has no such button; the same holds for the escape button.
    QString defaultButton;
    QString escapeButton;
};

// Describes the message box that `act` brings up and answers it: "Enter",
// "Esc", "close" (its close button), or a click on the button of that text.
std::optional<Box> answerBox(const std::function<void()> &act, const QString &answer)
{
    // Stays empty when no message box appeared, so callers check the result before they read it.
    std::optional<Box> seen;
    // Put in place before act() runs, because a click that opens a box may not return until that
    // box is closed.
    onNextModal([&seen, answer](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        // Some other modal window is closed unseen, so the caller gets no value and fails, rather
        // than hanging.
        if (!box) {
            modal->close();
            return;
        }
        Box b{box->windowTitle(), box->icon(), box->text(), {}, {}, {}};
        auto shown = box->buttons();
        // QMessageBox does not promise its buttons in the order they are laid out, which varies by
        // platform; sorting by x gives the order the user sees, left to right.
        std::sort(shown.begin(), shown.end(), [](auto *l, auto *r) { return l->x() < r->x(); });
        for (auto *button : shown)
            b.buttons << button->text();
        if (box->defaultButton())
            b.defaultButton = box->defaultButton()->text();
        if (box->escapeButton())
            b.escapeButton = box->escapeButton()->text();
        // Stored before the answer is given, while the box and its buttons are sure to exist.
        seen = b;
        // "Enter" and "Esc" go to the box itself, so they test its default and escape buttons.
        // Another text is looked for among the captions; if none matches, nothing is clicked and
        // the box is closed further down.
        if (answer == u"Enter")
            QTest::keyClick(box, Qt::Key_Return);
        else if (answer == u"Esc")
            QTest::keyClick(box, Qt::Key_Escape);
        else if (answer == u"close")
            box->close();
        else
            for (auto *button : shown)
                if (button->text() == answer)
                    QTest::mouseClick(button, Qt::LeftButton);
        // An answer that did not close it must not leave the test waiting.
        if (box->isVisible())
            box->done(-1);
    });
    // For a box shown within the click, the handler has already run when this returns. For one
    // that comes later, the wait below allows 12 seconds, more than the 10 the launcher gives a
    // console that says nothing.
    act();
    // A failed start is told once the console has answered, after the click.
    [[maybe_unused]] const bool answered = QTest::qWaitFor([&] { return seen.has_value(); }, 12000);
    return seen;
}

// Describes the modal window that is up, then closes it as its close box
// would: a message box by its title, a file dialog by its kind.
QString describeAndClose(QWidget *modal)
{
    // Title and mode are read before close(), after which the window may be gone. The title serves
    // for message boxes, while a file dialog gets a fixed text in its place.
    QString seen = modal->windowTitle();
    if (auto *dialog = qobject_cast<QFileDialog *>(modal))
        seen = dialog->acceptMode() == QFileDialog::AcceptOpen ? QStringLiteral("open dialog")
                                                                : QStringLiteral("save dialog");
    modal->close();
    return seen;
}

// The files a file dialog lists, and lets the user pick, in its folder.
QStringList listedFiles(QFileDialog *dialog)
{
    // Qt's dialog holds both views and shows one of them; the hidden one is passed over.
    for (const char *name : {"listView", "treeView"}) {
        auto *view = dialog->findChild<QAbstractItemView *>(QString::fromLatin1(name));
        if (!view || !view->isVisible())
            continue;
        QStringList listed;
        const QAbstractItemModel *model = view->model();
        // The rows present so far, which may be none while the folder is still loading, so callers
        // have to retry.
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
            const QModelIndex item = model->index(row, 0, view->rootIndex());
            const QFileInfo file(item.data(QFileSystemModel::FilePathRole).toString());
            // Drops folders, and files that the current filter leaves visible but greyed out.
            if (file.isFile() && (model->flags(item) & Qt::ItemIsEnabled))
                listed << file.fileName();
        }
        listed.sort();
        return listed;
    }
    // Not an empty list, which would read as a folder with no matching files.
    return {QStringLiteral("<no view>")};
}

// A drop as the window system delivers it: to the window, at a point in it,
// with the actions a file manager offers.
struct Dropped {
    // These defaults are also what dropOn() returns when the window turned the drag away before
    // any drop was sent.
    bool accepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// Plays a whole drag: enter, move, drop. The events go to the native window handle, not to the
// text box, so Qt's own routing from the window to the widget under the point is tested too.
Dropped dropOn(QWidget *window, const QPoint &at, const QByteArray &uriList, const QString &plainText)
{
    // One object on the stack serves all three events; sendEvent() returns only when an event has
    // been handled, so it outlives their use.
    QMimeData data;
    // Null means that the format is not offered at all, which differs from offering it empty.
    if (!uriList.isNull())
        data.setData(QStringLiteral("text/uri-list"), uriList);
    if (!plainText.isNull())
        data.setText(plainText);
    // Move is offered as well, so that droppedOnABox() can check that the window still settles for
    // a copy.
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window->windowHandle(), &enter);
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window->windowHandle(), &move);
    // The platform would not send a drop to a window that accepted neither the enter nor the move,
    // so none is sent here.
    if (!enter.isAccepted() && !move.isAccepted())
        return {};
    QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window->windowHandle(), &drop);
    return {drop.isAccepted(), drop.dropAction()};
}

QByteArray uriListOf(const QStringList &urls)
{
    QByteArray list;
    // Lines of a text/uri-list end in CR LF, the last one included.
    for (const QString &url : urls)
        list += url.toUtf8() + "\r\n";
    return list;
}

// A colour scheme of the kind dark desktops set.
QPalette darkPalette()
{
    // The arguments are window text, button, light, dark, mid, text, bright text, base and window,
    // in that order. The roles set below have no place among them.
    QPalette dark(Qt::white, QColor(53, 53, 53), QColor(90, 90, 90), QColor(25, 25, 25), QColor(40, 40, 40),
                  Qt::white, Qt::red, QColor(30, 30, 30), QColor(53, 53, 53));
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::black);
    return dark;
}

// WCAG's relative luminance and contrast ratio.
double luminance(QRgb colour)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        // Undoes the sRGB curve. Near black it is a straight line: a value of 10 is 0.0392 and is
        // divided, while 11 is 0.0431 and goes through the power.
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so white gives 1 and black gives 0.
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Black on
    // white gives 1.05 / 0.05 = 21, equal colours give 1, and the added 0.05 keeps black from
    // dividing by zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The window as it paints itself on screen, at the screen's density.
QImage grabbed(QWidget *window)
{
    // One fixed format without alpha, so that two grabs can be compared as images and pixel by
    // pixel.
    return window->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The lowest contrast of a control's text against its own background on
// screen: every pixel the text changes, against that same pixel drawn with
// the text's colours made transparent.
double textContrast(QWidget *window, QWidget *control, const QList<QPalette::ColorRole> &textRoles)
{
    // Taken before the palette is touched. The second grab, with the text hidden, must have the
    // same size and layout, as the two are compared at the same coordinates.
    const QImage shown = grabbed(window);
    const QPalette own = control->palette();
    QPalette hidden = own;
    for (QPalette::ColorRole role : textRoles)
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            hidden.setColor(group, role, Qt::transparent);
    control->setPalette(hidden);
    const QImage background = grabbed(window);
    // Put back before anything is measured, so that the control is left as it was for the next
    // grab.
    control->setPalette(own);

    const qreal ratio = shown.devicePixelRatio();
    // The images are in device pixels, so the control's place and size are scaled: at a ratio of
    // 2, a box at x 16 starts at pixel 32.
    const QRect area(control->mapTo(window, QPoint()) * ratio, control->size() * ratio);
    // Behind the text lie one or a few colours (a gradient, a selection):
    // the text must read against each of them. Against each, its ink is the
    // pixel that stands out most; edge pixels, blended, stand out less.
    struct Behind {
        QRgb colour;
        double best = 0;
        int pixels = 0;
    };
    QList<Behind> behind;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb a = shown.pixel(x, y), b = background.pixel(x, y);
            // Text does not touch this pixel, so it says nothing about contrast.
            if (a == b)
                continue;
            // Backgrounds that differ by a contrast under 1.15 count as one colour. A gentle
            // gradient thus stays in a few groups, while a selection gets a group of its own.
            auto near = std::find_if(behind.begin(), behind.end(), [b](const Behind &c) { return contrast(c.colour, b) < 1.15; });
            if (near == behind.end())
                near = behind.insert(behind.end(), Behind{b});
            // Keeps the pixel that stands out most, which is solid ink. Averaging would let the
            // blended edge pixels drag the value down.
            near->best = std::max(near->best, contrast(a, b));
            ++near->pixels;
        }
    // Zero stands for "nothing measured yet". If the text changes too few pixels to count, zero is
    // returned and fails the caller's minimum of 4.5.
    double lowest = 0;
    for (const Behind &c : behind)
        if (c.pixels >= 10 * ratio * ratio)
            lowest = lowest == 0 ? c.best : std::min(lowest, c.best);
    return lowest;
}

QString recordPath()
{
    // The process id in the name keeps two runs of this test at the same time from reading each
    // other's record.
    return QDir::temp().filePath(QStringLiteral("tst_osmiragui-record-%1").arg(QCoreApplication::applicationPid()));
}

} // namespace

class TestOsmiragui : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void window();
    void controls_data();
    void controls();
    void captionsFitTheirButtons();
    void backgroundIsTheStoredPicture();

    void startsInTheInputBoxWithItsTextSelected();
    void tabOrder_data();
    void tabOrder();
    void tabSelectsTheTextOfTheBoxItEnters();
    void clickDoesNotSelectAll();
    void enterAndEscapeDoNothing();
    void keysOnAFocusedButton_data();
    void keysOnAFocusedButton();
    void salirClosesTheWindow();

    void pathRunStartsTheCalculator_data();
    void pathRunStartsTheCalculator();
    void placeholderInOtherCaseIsAPath();
    void unopenableInputShowsTheErrorBox_data();
    void unopenableInputShowsTheErrorBox();
    void placeholderAsksFirst_data();
    void placeholderAsksFirst();
    void failedStartIsShown_data();
    void failedStartIsShown();
    void windowThatDiesIsShown();
    void silentConsoleIsAFailure();
    void ejecutarStaysUsableWhileCalculatorsRun();

    void fileDialogsFillTheBoxes_data();
    void fileDialogsFillTheBoxes();
    void fileDialogsAsTheFormSetsThem_data();
    void fileDialogsAsTheFormSetsThem();

    void droppedOnABox_data();
    void droppedOnABox();
    void droppedFileReadsAsTheDialogGivesIt();

    void keepsItsColoursUnderADarkPalette();

private:
    void click(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    void expectNoStart();

    // One folder for the whole run, so files made by one test are still there for the next. The
    // data functions can use its path, as it exists before they are called.
    QTemporaryDir files;
    std::unique_ptr<TForm1> form;
};

void TestOsmiragui::initTestCase()
{
    QVERIFY(files.isValid());
    // Checked once here; otherwise each test that starts the calculator would fail later with a
    // less clear message.
    QVERIFY2(QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/osmira.exe")),
             "the recorder must sit beside the test as osmira.exe");
    qputenv("OSMIRA_RECORD", QFile::encodeName(recordPath()));
}

void TestOsmiragui::init()
{
    // A record found later in the test must come from that test, so an old one is removed before
    // the window exists.
    QFile::remove(recordPath());
    form = std::make_unique<TForm1>();
    form->show();
    // Being active is needed, not just visible: focusWidget() and the selection made on focus
    // depend on it.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
}

void TestOsmiragui::cleanup()
{
    // Every run opened its own window; once each has said so, close them.
    QTRY_VERIFY_WITH_TIMEOUT(form->findChildren<QObject *>(QStringLiteral("ArranqueEnCurso")).isEmpty(), 15000);
    // Before the window goes, and after the wait above, so that no console is still being opened
    // while they are ended.
    endConsoles();
    form.reset();
    QFile::remove(recordPath());
}

// Looks in three places, since one alone can miss a start: child processes, starts the window
// still has pending, and the record.
void TestOsmiragui::expectNoStart()
{
    // A start spawns its console within the click, before the click
    // returns: nothing of ours running, and none on its way, means none.
    QCOMPARE(childrenOf(getpid()).size(), 0);
    QVERIFY(form->findChildren<QObject *>(QStringLiteral("ArranqueEnCurso")).isEmpty());
    // A calculator in a session of its own is not among our children, but its record would give it
    // away.
    QVERIFY(!QFile::exists(recordPath()));
}

void TestOsmiragui::window()
{
    QCOMPARE(form->windowTitle(), QStringLiteral("QUERNA - Osmira RIV-K VNTX"));
    // Minimum and maximum equal to the size are what keep the user from resizing the window.
    QCOMPARE(form->size(), QSize(401, 401));
    QCOMPARE(form->minimumSize(), QSize(401, 401));
    QCOMPARE(form->maximumSize(), QSize(401, 401));
    // The position is that of the frame, title bar included, not of the area inside it.
    QCOMPARE(form->frameGeometry().topLeft(), QPoint(342, 160));

    const auto flags = form->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

    QVERIFY(!form->windowIcon().isNull());
    // QIcon does not enlarge its pictures, so getting the full 48 by 48 shows that the icon holds
    // one at least that large.
    QCOMPARE(form->windowIcon().pixmap(QSize(48, 48), 1.0).size(), QSize(48, 48));

    // The form's own font: 11 pixels of a sans-serif face that exists here.
    QCOMPARE(QFontInfo(form->font()).family(), QStringLiteral("Liberation Sans"));
    // QFontInfo tells the font really used after matching, where QFont would only repeat what was
    // asked for.
    QCOMPARE(QFontInfo(form->font()).pixelSize(), 11);
}

void TestOsmiragui::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QColor>("textColour");  // invalid: the platform's
    // The box covers x 16 to 256 (16 + 241 - 1), and its button starts at 256, so the two share
    // one column of pixels.
    QTest::newRow("input box") << "ArchivoEntrada" << QRect(16, 112, 241, 24) << "ArchivoDeEntrada" << false << QColor();
    QTest::newRow("output box") << "ArchivoSalida" << QRect(16, 152, 241, 24) << "ArchivoDeSalida" << false << QColor();
    QTest::newRow("input button") << "SeleccionarEntrada" << QRect(256, 112, 129, 25) << "Seleccionar Entrada" << false << QColor();
    QTest::newRow("output button") << "SeleccionarSalida" << QRect(256, 152, 129, 25) << "Seleccionar Salida" << false << QColor();
    // Only the run and quit rows carry a valid colour; for the others, controls() skips the colour
    // check.
    QTest::newRow("run") << "BotonEjecutar" << QRect(312, 216, 73, 25) << "Ejecutar" << true << QColor(0, 128, 0);
    QTest::newRow("quit") << "SalirBoton" << QRect(312, 272, 73, 25) << "Salir" << true << QColor(128, 0, 0);
}

void TestOsmiragui::controls()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(bool, bold);
    QFETCH(QColor, textColour);

    auto *widget = form->findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(widget->geometry(), geometry);
    // Read as a property because text boxes and buttons both have "text" but share no base class
    // that declares it.
    QCOMPARE(widget->property("text").toString(), text);

    const QFontInfo font(widget->font());
    QCOMPARE(font.family(), QStringLiteral("Liberation Sans"));
    QCOMPARE(font.pixelSize(), 13);
    QCOMPARE(font.bold(), bold);

    if (auto *button = qobject_cast<QPushButton *>(widget)) {
        // In a dialog-like window, a default button would take an Enter typed in a text box and
        // start a run; enterAndEscapeDoNothing() checks the effect.
        QVERIFY(!button->isDefault());
        QVERIFY(!button->autoDefault());
        if (textColour.isValid()) {
            QCOMPARE(button->palette().color(QPalette::Active, QPalette::ButtonText), textColour);
            // Both groups, so that the caption keeps its colour when the window loses the focus.
            QCOMPARE(button->palette().color(QPalette::Inactive, QPalette::ButtonText), textColour);
        }
    } else {
        QVERIFY(!qobject_cast<QLineEdit *>(widget)->isReadOnly());
    }
}

void TestOsmiragui::captionsFitTheirButtons()
{
    for (QPushButton *button : {form->SeleccionarEntrada, form->SeleccionarSalida, form->BotonEjecutar, form->SalirBoton}) {
        const int needed = button->fontMetrics().horizontalAdvance(button->text());
        // Leaves 8 pixels for the button's edges: a button 73 wide has room for a caption of 65,
        // one of 129 for 121.
        QVERIFY2(needed + 8 <= button->width(), qPrintable(button->text()));
    }
}

void TestOsmiragui::backgroundIsTheStoredPicture()
{
    QCOMPARE(form->Fondo->geometry(), QRect(0, 0, 401, 401));
    // The picture must not take a place in the Tab order.
    QCOMPARE(form->Fondo->focusPolicy(), Qt::NoFocus);

    // Stretched over the whole form, at the screen's density, from the
    // picture drawn for that density.
    const qreal ratio = form->devicePixelRatioF();
    const QImage shown = form->Fondo->grab().toImage();
    // At a ratio of 2, the grab has to be 802 by 802 device pixels, not 401 enlarged.
    QCOMPARE(shown.size(), (QSizeF(401, 401) * ratio).toSize());
    const QImage source(ratio > 1 ? QStringLiteral(":/fondo@2x.jpg") : QStringLiteral(":/fondo.jpg"));
    QVERIFY(!source.isNull());
    // Scaled to the size of the grab without keeping proportions, as the form stretches it, and
    // brought to the same format.
    const QImage expected = source.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(shown.format());
    qint64 difference = 0;
    // Every seventh pixel in both directions is enough for an average and keeps the slow
    // pixelColor() calls few.
    for (int y = 0; y < shown.height(); y += 7)
        for (int x = 0; x < shown.width(); x += 7) {
            const QColor a = shown.pixelColor(x, y), b = expected.pixelColor(x, y);
            difference += qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
        }
    // Rounds up, because pixel 0 counts: 401 pixels give (401 + 6) / 7 = 58 per line, so 58 * 58 =
    // 3364 samples at a ratio of 1.
    const qint64 samples = qint64((shown.height() + 6) / 7) * ((shown.width() + 6) / 7);
    // The limit is on red, green and blue added together, averaged over the samples. It leaves
    // room for small scaling differences, so the images need not be identical.
    QVERIFY2(difference / samples < 4, qPrintable(QString::number(double(difference) / double(samples))));
}

void TestOsmiragui::startsInTheInputBoxWithItsTextSelected()
{
    // Nothing is clicked first: this is the focus as the window opens.
    QCOMPARE(QApplication::focusWidget(), form->ArchivoEntrada);
    QCOMPARE(form->ArchivoEntrada->selectedText(), QStringLiteral("ArchivoDeEntrada"));

    // Typing replaces the placeholder.
    QTest::keyClicks(form->ArchivoEntrada, QStringLiteral("datos.txt"));
    QCOMPARE(form->ArchivoEntrada->text(), QStringLiteral("datos.txt"));
}

void TestOsmiragui::tabOrder_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QStringList>("order");
    // Starts from the input box, where the window opens, and ends there again, so the whole circle
    // is covered.
    const QStringList forward{"ArchivoSalida", "SeleccionarEntrada", "SeleccionarSalida",
                              "BotonEjecutar", "SalirBoton", "ArchivoEntrada"};
    QTest::newRow("Tab") << Qt::KeyboardModifiers(Qt::NoModifier) << forward;
    QStringList backward{"SalirBoton", "BotonEjecutar", "SeleccionarSalida",
                         "SeleccionarEntrada", "ArchivoSalida", "ArchivoEntrada"};
    QTest::newRow("Shift+Tab") << Qt::KeyboardModifiers(Qt::ShiftModifier) << backward;
}

void TestOsmiragui::tabOrder()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QStringList, order);
    for (const QString &next : order) {
        // Qt delivers Shift+Tab as a key of its own, Backtab, with the Shift modifier still set.
        const Qt::Key key = modifiers ? Qt::Key_Backtab : Qt::Key_Tab;
        // Sent to whichever widget has the focus now, so each step goes on from where the last one
        // landed.
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        QCOMPARE(QApplication::focusWidget()->objectName(), next);
    }
}

void TestOsmiragui::tabSelectsTheTextOfTheBoxItEnters()
{
    // A text other than the original one, so that the selection is seen to cover what the box
    // holds now.
    form->ArchivoSalida->setText(QStringLiteral("resultado.txt"));
    QTest::keyClick(form->ArchivoEntrada, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form->ArchivoSalida);
    QCOMPARE(form->ArchivoSalida->selectedText(), QStringLiteral("resultado.txt"));

    QTest::keyClick(form->ArchivoSalida, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), form->ArchivoEntrada);
    QCOMPARE(form->ArchivoEntrada->selectedText(), QStringLiteral("ArchivoDeEntrada"));
}

void TestOsmiragui::clickDoesNotSelectAll()
{
    // Halfway down the 24-pixel box and over its text. The box selects its text when Tab enters
    // it, but a click must only place the cursor.
    QTest::mouseClick(form->ArchivoSalida, Qt::LeftButton, {}, QPoint(30, 12));
    QCOMPARE(QApplication::focusWidget(), form->ArchivoSalida);
    QVERIFY(!form->ArchivoSalida->hasSelectedText());
}

void TestOsmiragui::enterAndEscapeDoNothing()
{
    // A real input file, so that a start would happen if Enter ran anything.
    const QString input = files.filePath(QStringLiteral("entrada.txt"));
    // The temporary QFile closes at the end of the statement, which leaves an empty file in place.
    QFile(input).open(QIODevice::WriteOnly);
    form->ArchivoEntrada->setText(input);

    for (QLineEdit *box : {form->ArchivoEntrada, form->ArchivoSalida}) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Return);
        // The keypad's Enter is a separate key in Qt and could be handled differently, so both are
        // tried.
        QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(box, Qt::Key_Escape);
    }
    // Also sent to the window itself, since a dialog would close on it.
    QTest::keyClick(form.get(), Qt::Key_Escape);
    QVERIFY(form->isVisible());
    QVERIFY(!QApplication::activeModalWidget());
    expectNoStart();
}

void TestOsmiragui::keysOnAFocusedButton_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("effect");  // what came up, or "closed", or "nothing"
    // BotonEjecutar leads to "Warning" because a new window still has the placeholder in its input
    // box, so it asks before it runs.
    const struct {
        const char *name, *effect;
    } buttons[] = {{"SeleccionarEntrada", "open dialog"}, {"SeleccionarSalida", "save dialog"},
                   {"BotonEjecutar", "Warning"}, {"SalirBoton", "closed"}};
    const struct {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool presses;
    } keys[] = {{"Enter", Qt::Key_Return, Qt::NoModifier, true},
                {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, true},
                {"Space", Qt::Key_Space, Qt::NoModifier, true},
                {"Esc", Qt::Key_Escape, Qt::NoModifier, false}};
    // Four buttons by four keys give sixteen rows. Those for Esc expect "nothing" on each button.
    for (const auto &button : buttons)
        for (const auto &key : keys)
            QTest::addRow("%s, %s", button.name, key.name)
                << QString::fromLatin1(button.name) << int(key.key) << key.modifiers
                << QString::fromLatin1(key.presses ? button.effect : "nothing");
}

void TestOsmiragui::keysOnAFocusedButton()
{
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, effect);
    auto *target = form->findChild<QPushButton *>(button);
    QVERIFY(target);
    target->setFocus();
    QCOMPARE(QApplication::focusWidget(), target);

    // Whatever comes up is described and closed (a message box's close box
    // means Cancel), so that nothing is started.
    QString seen = QStringLiteral("nothing");
    QTimer watch;
    // The key press blocks while a dialog is up, but the dialog's own event loop still fires this
    // timer, which can then describe and close it.
    watch.callOnTimeout([&seen] {
        if (QWidget *modal = QApplication::activeModalWidget())
            seen = describeAndClose(modal);
    });
    watch.start(10);
    // A box or a dialog is modal: it came and went within the key's handling.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
    watch.stop();

    // Only when no modal came up: a window that is gone without one means the button closed it.
    if (seen == u"nothing" && !form->isVisible())
        seen = QStringLiteral("closed");
    QCOMPARE(seen, effect);
    expectNoStart();
}

void TestOsmiragui::salirClosesTheWindow()
{
    // Closing the last window ends the program: the end-to-end test sees
    // the process go; here, the window closes and is the kind that quits.
    QVERIFY(QApplication::quitOnLastWindowClosed());
    // Without this attribute, Qt would not count the window when it decides whether the last one
    // has closed.
    QVERIFY(form->testAttribute(Qt::WA_QuitOnClose));
    click(form->SalirBoton);
    QVERIFY(!form->isVisible());
}

void TestOsmiragui::pathRunStartsTheCalculator_data()
{
    QTest::addColumn<QString>("input");   // a file made under the test's folder
    QTest::addColumn<QString>("output");
    QTest::newRow("plain") << "entrada.txt" << "salida.txt";
    QTest::newRow("untouched output") << "entrada.txt" << "ArchivoDeSalida";
    // Each name must arrive as a single argument. The output text would turn into an extra "-i"
    // option if the line were joined and split again at its quotes.
    QTest::newRow("spaces and quotes") << "mi \"entrada\".txt" << "x\" -i \"otro";
    QTest::newRow("non-ASCII") << "ángulos ñ.txt" << "salida €.txt";
    // An empty output is still passed, as an empty fourth argument, and not left out.
    QTest::newRow("empty output") << "entrada.txt" << "";
}

void TestOsmiragui::pathRunStartsTheCalculator()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    const QString path = files.filePath(input);
    QVERIFY(QFile(path).open(QIODevice::WriteOnly));
    form->ArchivoEntrada->setText(path);
    form->ArchivoSalida->setText(output);

    click(form->BotonEjecutar);

    const auto record = waitForRecording(recordPath());
    QVERIFY(record);
    QCOMPARE(record->arguments, (QList<QByteArray>{"-i", QFile::encodeName(path), "-o", output.toUtf8()}));
    // An explicit input runs in the calculator's own folder, unlike the default run in
    // placeholderAsksFirst(), which stays in the current directory.
    QCOMPARE(QFile::decodeName(record->workingDirectory), QCoreApplication::applicationDirPath());
    // A run leaves the two boxes as the user filled them.
    QCOMPARE(form->ArchivoEntrada->text(), path);
    QCOMPARE(form->ArchivoSalida->text(), output);
}

void TestOsmiragui::placeholderInOtherCaseIsAPath()
{
    // Only the placeholder exactly is the default-file run: a file of that
    // name in other letters, typed as it is, is an input like any other,
    // found in the current directory.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(files.path()));
    // A guard, because a failed check returns early and later tests would otherwise run in this
    // folder.
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    QVERIFY(QFile(QStringLiteral("archivodeentrada")).open(QIODevice::WriteOnly));

    // The placeholder is selected at the start, so typing replaces it and does not add to it.
    QTest::keyClicks(form->ArchivoEntrada, QStringLiteral("archivodeentrada"));
    QCOMPARE(form->ArchivoEntrada->text(), QStringLiteral("archivodeentrada"));
    click(form->BotonEjecutar);

    const auto record = waitForRecording(recordPath());
    QVERIFY2(record, "no calculator started, or a box came up");
    // The name was typed without a folder but is passed as a full path; the calculator runs in
    // another directory and would not find it otherwise.
    QCOMPARE(record->arguments, (QList<QByteArray>{"-i", QFile::encodeName(files.filePath(QStringLiteral("archivodeentrada"))),
                                                   "-o", "ArchivoDeSalida"}));
}

void TestOsmiragui::unopenableInputShowsTheErrorBox_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("answer");
    QTest::newRow("missing, Enter") << files.filePath(QStringLiteral("no-existe.txt")) << "salida" << "Enter";
    QTest::newRow("missing, Esc") << files.filePath(QStringLiteral("no-existe.txt")) << "salida" << "Esc";
    QTest::newRow("missing, Cancel clicked") << files.filePath(QStringLiteral("no-existe.txt")) << "salida" << "Cancel";
    QTest::newRow("empty") << "" << "salida" << "Enter";
    // A folder exists and may even be opened for reading, but it is no input file.
    QTest::newRow("a folder") << files.path() << "salida" << "Enter";
    // One leading space is enough to stop it being the placeholder, so it is treated as a path,
    // and no such file exists.
    QTest::newRow("placeholder with a space") << " ArchivoDeEntrada" << "salida" << "Enter";
    // Here the current directory is not the test's folder, so the file that
    // placeholderInOtherCaseIsAPath() makes is not found.
    QTest::newRow("placeholder in lower case") << "archivodeentrada" << "salida" << "Enter";
    // The part before the NUL is a file that exists, so code that cut the text there would open it
    // and start a run.
    QTest::newRow("a NUL in the input") << files.filePath(QStringLiteral("entrada.txt")) + QChar(0) + u'x'
                                        << "salida" << "Enter";
    // An output that cannot be passed byte for byte is refused, not changed.
    QTest::newRow("a NUL in the output") << files.filePath(QStringLiteral("entrada.txt"))
                                         << QStringLiteral("sal") + QChar(0) + u'x' << "Enter";
    // Half of a UTF-16 pair has no UTF-8 form; converting it would put some other character in the
    // name.
    QTest::newRow("a lone surrogate in the output") << files.filePath(QStringLiteral("entrada.txt"))
                                                    << QStringLiteral("sal") + QChar(0xD800) << "Enter";
}

void TestOsmiragui::unopenableInputShowsTheErrorBox()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(QString, answer);
    // Made for all rows, so that in the output rows the input is fine and the output is the only
    // ground for refusal.
    QVERIFY(QFile(files.filePath(QStringLiteral("entrada.txt"))).open(QIODevice::WriteOnly));
    form->ArchivoEntrada->setText(input);
    form->ArchivoSalida->setText(output);

    const auto box = answerBox([&] { click(form->BotonEjecutar); }, answer);

    QVERIFY(box);
    QCOMPARE(box->title, QStringLiteral("Error"));
    QCOMPARE(box->icon, QMessageBox::Critical);
    QCOMPARE(box->text, QStringLiteral("ERROR: tratando de abrir el archivo de entrada indicado."));
    QCOMPARE(box->buttons, QStringList{QStringLiteral("Cancel")});
    QCOMPARE(box->defaultButton, QStringLiteral("Cancel"));
    // With a single button, Enter, Esc and a click all have to end in Cancel.
    QCOMPARE(box->escapeButton, QStringLiteral("Cancel"));
    QVERIFY(!QApplication::activeModalWidget());
    expectNoStart();
    // The refused texts stay in the boxes, so the user can correct them.
    QCOMPARE(form->ArchivoEntrada->text(), input);
    QCOMPARE(form->ArchivoSalida->text(), output);
}

void TestOsmiragui::placeholderAsksFirst_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("starts");
    QTest::newRow("Enter: OK") << "Enter" << true;
    QTest::newRow("OK clicked") << "OK" << true;
    QTest::newRow("Cancel clicked") << "Cancel" << false;
    QTest::newRow("Esc: Cancel") << "Esc" << false;
    QTest::newRow("closed") << "close" << false;
}

void TestOsmiragui::placeholderAsksFirst()
{
    QFETCH(QString, answer);
    QFETCH(bool, starts);
    // A text that must have no effect: the default run ignores the output box, and the arguments
    // below come out empty.
    form->ArchivoSalida->setText(QStringLiteral("no cuenta"));

    const auto box = answerBox([&] { click(form->BotonEjecutar); }, answer);

    QVERIFY(box);
    QCOMPARE(box->title, QStringLiteral("Warning"));
    QCOMPARE(box->icon, QMessageBox::Warning);
    QCOMPARE(box->text, QStringLiteral("Desea ejecutar el programa con el archivo de entrada predeterminado "
                                       "[egeo_loc.txt], y con el archivo de salida [egeo_loc_ang.txt]?"));
    QCOMPARE(box->buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")}));
    QCOMPARE(box->defaultButton, QStringLiteral("OK"));
    QCOMPARE(box->escapeButton, QStringLiteral("Cancel"));

    if (starts) {
        const auto record = waitForRecording(recordPath());
        QVERIFY(record);
        QVERIFY(record->arguments.isEmpty());
        QCOMPARE(QFile::decodeName(record->workingDirectory), QDir::currentPath());
    } else {
        expectNoStart();
    }
    // Checked for both outcomes, as neither OK nor Cancel may change the boxes.
    QCOMPARE(form->ArchivoEntrada->text(), QStringLiteral("ArchivoDeEntrada"));
    QCOMPARE(form->ArchivoSalida->text(), QStringLiteral("no cuenta"));
}

void TestOsmiragui::failedStartIsShown_data()
{
    QTest::addColumn<QString>("missing");  // which program, and what the box names
    // Joined to the program's folder, this gives a path with "/./" in it, and the box is expected
    // to show it in just that form.
    QTest::newRow("calculator") << "./osmira.exe";
    QTest::newRow("its window") << "osmiraconsola";
}

void TestOsmiragui::failedStartIsShown()
{
    QFETCH(QString, missing);
    // Take the program away for a moment.
    const QString program = QCoreApplication::applicationDirPath() + u'/' + missing;
    const QString aside = program + QStringLiteral(".aside");
    QVERIFY(QFile::rename(program, aside));
    // Set up right after the rename has succeeded: the later tests need the program back even if a
    // check below fails.
    const auto restore = qScopeGuard([&] { QFile::rename(aside, program); });

    const QString input = files.filePath(QStringLiteral("entrada.txt"));
    QVERIFY(QFile(input).open(QIODevice::WriteOnly));
    form->ArchivoEntrada->setText(input);

    const auto box = answerBox([&] { click(form->BotonEjecutar); }, QStringLiteral("Enter"));

    QVERIFY(box);
    QCOMPARE(box->title, QStringLiteral("Error"));
    QCOMPARE(box->icon, QMessageBox::Critical);
    // The system's own message for a missing file, in the locale's encoding, after the full path
    // of the program that could not be started.
    QCOMPARE(box->text, program + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(ENOENT)));
    QVERIFY(!QApplication::activeModalWidget());
    // No window is left open for a run that never started.
    QTRY_COMPARE(childrenOf(getpid()).size(), 0);
}

void TestOsmiragui::windowThatDiesIsShown()
{
    // A console beside the test, and beside it a window program that dies
    // before it shows, saying why, as one whose libraries are missing does.
    const QString console = QCoreApplication::applicationDirPath() + QStringLiteral("/osmiraconsola");
    const QString window = QCoreApplication::applicationDirPath() + QStringLiteral("/osmiraventana");
    const QString aside = console + QStringLiteral(".aside");
    QVERIFY(QFile::rename(console, aside));
    const auto restore = qScopeGuard([&] {
        QFile::remove(console);
        QFile::remove(window);
        QFile::rename(aside, console);
    });
    // OSMIRA_CONSOLE is the path of a console program given by the build; the copy is used so that
    // it looks for its window program here, beside itself.
    QVERIFY(QFile::copy(QStringLiteral(OSMIRA_CONSOLE), console));
    QFile dying(window);
    QVERIFY(dying.open(QIODevice::WriteOnly));
    // It dies once the calculator, started before it, has written its record,
    // so that the record names the process that must not outlive the window.
    dying.write("#!/bin/sh\nwhile [ ! -e \"$OSMIRA_RECORD\" ]; do sleep 0.05; done\n"
                "echo 'osmiraventana: error while loading shared libraries: libQt6Widgets.so.6' >&2\n"
                "exit 127\n");
    // Closed before it is run: the text has to be on disk, and Linux refuses to execute a file
    // that is still open for writing.
    dying.close();
    QVERIFY(dying.setPermissions(dying.permissions() | QFile::ExeOwner));

    const QString input = files.filePath(QStringLiteral("entrada.txt"));
    QVERIFY(QFile(input).open(QIODevice::WriteOnly));
    form->ArchivoEntrada->setText(input);
    qputenv("OSMIRA_RECORD_SLEEP", "60");
    const auto box = answerBox([&] { click(form->BotonEjecutar); }, QStringLiteral("Enter"));
    // Cleared as soon as the box is answered, so that later runs do not inherit the delay.
    qunsetenv("OSMIRA_RECORD_SLEEP");
    QVERIFY(box);
    QCOMPARE(box->title, QStringLiteral("Error"));
    QCOMPARE(box->icon, QMessageBox::Critical);
    // The box passes on what the script wrote to its error output, after the path of the window
    // program and not that of the console.
    QCOMPARE(box->text, window + QStringLiteral(": osmiraventana: error while loading shared libraries: libQt6Widgets.so.6"));
    // The calculator had started; it did not outlive its window: gone, or a
    // zombie with no command line left. Its record names it: in a session of
    // its own under the console, it is no child of ours to be seen.
    const auto record = Recording::read(recordPath());
    QVERIFY2(record, "the calculator had not started");
    // Gives an empty result in both good cases: /proc has no entry for a process that is gone, and
    // an empty command line for a zombie.
    const auto commandLine = [&] {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(record->pid));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Retried, since the process may take a moment to end after the box has appeared.
    QTRY_VERIFY(commandLine().isEmpty());
    QTRY_COMPARE(childrenOf(getpid()).size(), 0);
}

void TestOsmiragui::silentConsoleIsAFailure()
{
    // A console that never says a word: the window stays usable meanwhile,
    // and after the time allowed the start is told as a failure.
    const QString console = QCoreApplication::applicationDirPath() + QStringLiteral("/osmiraconsola");
    const QString aside = console + QStringLiteral(".aside");
    QVERIFY(QFile::rename(console, aside));
    const auto restore = qScopeGuard([&] {
        QFile::remove(console);
        QFile::rename(aside, console);
    });
    QFile silent(console);
    QVERIFY(silent.open(QIODevice::WriteOnly));
    // exec puts sleep in the shell's place, so there is one process to stop and no orphan left
    // behind by a killed shell.
    silent.write("#!/bin/sh\nexec sleep 60\n");
    silent.close();
    QVERIFY(silent.setPermissions(silent.permissions() | QFile::ExeOwner));

    const QString input = files.filePath(QStringLiteral("entrada.txt"));
    QVERIFY(QFile(input).open(QIODevice::WriteOnly));
    form->ArchivoEntrada->setText(input);
    // Started before the click, so that the limit inside the lambda covers the click itself.
    QElapsedTimer waited;
    waited.start();
    const auto box = answerBox([&] {
        click(form->BotonEjecutar);
        // Back at once, and the window answers while the console is silent.
        QVERIFY(!QApplication::activeModalWidget());
        form->ArchivoSalida->setFocus();
        QTest::keyClicks(form->ArchivoSalida, QStringLiteral("otra"));
        // setFocus() does not select the text as Tab does, so the typed letters go after the ones
        // already there.
        QCOMPARE(form->ArchivoSalida->text(), QStringLiteral("ArchivoDeSalidaotra"));
        // Well under the 10 seconds allowed to the console, so the click cannot have waited for
        // it.
        QVERIFY(waited.elapsed() < 5000);
    }, QStringLiteral("Enter"));
    QVERIFY(box);
    QCOMPARE(box->title, QStringLiteral("Error"));
    // Only the start of the message is compared; what follows it is left free.
    QVERIFY2(box->text.startsWith(console + QStringLiteral(": no ha dicho en 10 segundos")), qPrintable(box->text));
    // It was stopped: nothing of it is left.
    QTRY_COMPARE(childrenOf(getpid()).size(), 0);
}

void TestOsmiragui::ejecutarStaysUsableWhileCalculatorsRun()
{
    const QString input = files.filePath(QStringLiteral("entrada.txt"));
    QVERIFY(QFile(input).open(QIODevice::WriteOnly));
    form->ArchivoEntrada->setText(input);
    // Keeps the three calculators alive long enough to overlap.
    qputenv("OSMIRA_RECORD_SLEEP", "30");
    const auto awake = qScopeGuard([] { qunsetenv("OSMIRA_RECORD_SLEEP"); });

    QList<qint64> running;
    for (int i = 0; i < 3; ++i) {
        QVERIFY(form->BotonEjecutar->isEnabled());
        click(form->BotonEjecutar);
        const auto record = waitForRecording(recordPath());
        QVERIFY(record);
        // A repeated process id would mean that an old record was read and not that of a new
        // calculator.
        QVERIFY(!running.contains(record->pid));
        running << record->pid;
        // Removed before the next click, so that waitForRecording() waits for the next
        // calculator's own record.
        QFile::remove(recordPath());
    }
    for (qint64 pid : running) {
        // Signal 0 delivers nothing and only tells whether the process exists. All three must
        // still be there, and each is then ended so that none outlives the test.
        QCOMPARE(::kill(pid_t(pid), 0), 0);
        ::kill(pid_t(pid), SIGTERM);
    }
}

void TestOsmiragui::fileDialogsFillTheBoxes_data()
{
    QTest::addColumn<bool>("output");  // which of the two buttons
    QTest::addColumn<bool>("confirm");
    QTest::newRow("input, confirmed") << false << true;
    QTest::newRow("input, cancelled") << false << false;
    QTest::newRow("output, confirmed") << true << true;
    QTest::newRow("output, cancelled") << true << false;
}

void TestOsmiragui::fileDialogsFillTheBoxes()
{
    QFETCH(bool, output);
    QFETCH(bool, confirm);
    QLineEdit *box = output ? form->ArchivoSalida : form->ArchivoEntrada;
    QPushButton *button = output ? form->SeleccionarSalida : form->SeleccionarEntrada;
    // Neither placeholder nor path, so it shows whether a confirmed dialog replaces the text and a
    // cancelled one leaves it.
    box->setText(QStringLiteral("escrito a mano"));
    const QString chosen = files.filePath(QStringLiteral("elegido.txt"));

    // Without this, a click that opened no dialog would pass the cancelled rows, where the text
    // stays the same anyway.
    bool answered = false;
    onNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        answered = true;
        QCOMPARE(dialog->parentWidget(), form.get());
        if (!confirm) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        // A full path, so the result does not depend on the folder the dialog opened in. The file
        // need not exist.
        name->setText(chosen);
        QTest::keyClick(name, Qt::Key_Return);
    });
    click(button);

    QVERIFY(answered);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(box->text(), confirm ? chosen : QStringLiteral("escrito a mano"));
}

void TestOsmiragui::fileDialogsAsTheFormSetsThem_data()
{
    QTest::addColumn<bool>("output");
    QTest::addColumn<int>("mode");
    // The mode is carried as an int, so the enum needs no registration for the data table.
    QTest::newRow("Seleccionar Entrada") << false << int(QFileDialog::AcceptOpen);
    QTest::newRow("Seleccionar Salida") << true << int(QFileDialog::AcceptSave);
}

void TestOsmiragui::fileDialogsAsTheFormSetsThem()
{
    QFETCH(bool, output);
    QFETCH(int, mode);
    // The dialogs open in the current directory, here one file of each kind.
    QTemporaryDir folder;
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder.path()));
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    for (const char *name : {"a.txt", "b.bin", "Makefile"})
        QVERIFY(QFile(folder.filePath(QString::fromLatin1(name))).open(QIODevice::WriteOnly));
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("carpeta.txt")));  // folders are not files to pick

    bool seen = false;
    onNextModal([&](QWidget *modal) {
        // Closes the dialog on each way out, including a failed check; otherwise the click that
        // opened it would not return.
        const auto closeIt = qScopeGuard([modal] { modal->close(); });
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        seen = true;
        QCOMPARE(int(dialog->acceptMode()), mode);
        auto *filters = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        QVERIFY(filters);
        QStringList shown;
        for (int i = 0; i < filters->count(); ++i)
            shown << filters->itemText(i);
        QCOMPARE(shown, (QStringList{"todos (*.*)", "binario (*.bin)", "texto (*.txt)"}));
        // The form starts on its third filter, "texto", counted from 0 here.
        QCOMPARE(filters->currentIndex(), 2);
        // Each filter lists what its pattern matches, moved to as a user does.
        const QStringList listed[] = {{"Makefile", "a.txt", "b.bin"}, {"b.bin"}, {"a.txt"}};
        filters->setFocus();
        // From the last row up, so only the Up key is needed. Under "texto" the folder named
        // carpeta.txt matches the pattern but must not be listed.
        for (int row : {2, 1, 0}) {
            while (filters->currentIndex() > row)
                QTest::keyClick(filters, Qt::Key_Up);
            QTRY_COMPARE(listedFiles(dialog), listed[row]);
        }
    });
    click(output ? form->SeleccionarSalida : form->SeleccionarEntrada);
    // Checks inside the handler do not end this function, so this also catches a click that
    // brought up nothing.
    QVERIFY(seen);
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

void TestOsmiragui::droppedOnABox_data()
{
    QTest::addColumn<bool>("output");
    QTest::addColumn<QByteArray>("uriList");   // null: not offered
    QTest::addColumn<QString>("plainText");    // null: not offered
    QTest::addColumn<QString>("path");         // empty: taken as text

    const QString dir = files.path();
    const QString spaced = dir + QStringLiteral("/my file ñ.txt");
    const QString escaped = dir + QStringLiteral("/100% listo #1 ü.txt");
    // Encoded as a file manager sends it: spaces, non-ASCII letters and signs such as "#" become
    // %-escapes of their UTF-8 bytes.
    const QString spacedUrl = QString::fromLatin1(QUrl::fromLocalFile(spaced).toEncoded());
    const QString escapedUrl = QString::fromLatin1(QUrl::fromLocalFile(escaped).toEncoded());
    // Makes sure the data really holds escapes, or the rows would pass without testing that they
    // are decoded.
    QVERIFY(spacedUrl.contains(QStringLiteral("my%20file%20%C3%B1.txt")));
    // "%" itself becomes %25 and "#" becomes %23. Left as it is, "#" would start a fragment and
    // cut the path short.
    QVERIFY(escapedUrl.contains(QStringLiteral("100%25%20listo%20%231%20%C3%BC.txt")));

    // The first three rows offer the same file in different ways, and the box must end up with the
    // same plain path, whatever text comes along.
    QTest::newRow("a file, uri-list only") << false << uriListOf({spacedUrl}) << QString() << spaced;
    QTest::newRow("a file, uri-list and its URL as text") << false << uriListOf({spacedUrl}) << spacedUrl << spaced;
    QTest::newRow("a file, uri-list and its path as text") << false << uriListOf({spacedUrl}) << spaced << spaced;
    QTest::newRow("%-escapes") << false << uriListOf({escapedUrl}) << escapedUrl << escaped;
    QTest::newRow("onto the output box") << true << uriListOf({escapedUrl}) << QString() << escaped;
    // The host "localhost" means this machine, just as an empty host does, so the path is taken.
    QTest::newRow("file://localhost") << false
        << uriListOf({QStringLiteral("file://localhost") + QUrl::fromLocalFile(escaped).path(QUrl::FullyEncoded)})
        << QString() << escaped;

    const QString two = spacedUrl + u'\n' + escapedUrl;
    // Two files do not fit in one box, so this is not taken as a path and goes the way of ordinary
    // text.
    QTest::newRow("two files, uri-list only") << false << uriListOf({spacedUrl, escapedUrl}) << QString() << QString();
    QTest::newRow("two files and text") << false << uriListOf({spacedUrl, escapedUrl}) << two << QString();
    const QString remote = QStringLiteral("https://example.org/datos.txt");
    QTest::newRow("a remote URL only") << false << uriListOf({remote}) << QString() << QString();
    QTest::newRow("a remote URL and text") << true << uriListOf({remote}) << remote << QString();
    const QString otherHost = QStringLiteral("file://otra/home/u/datos.txt");
    // The host is another machine, so the path part alone would name a wrong local file.
    QTest::newRow("a file on another host, and text") << false << uriListOf({otherHost}) << otherHost << QString();
    QTest::newRow("plain text") << false << QByteArray() << QStringLiteral("datos.txt") << QString();
}

void TestOsmiragui::droppedOnABox()
{
    QFETCH(bool, output);
    QFETCH(QByteArray, uriList);
    QFETCH(QString, plainText);
    QFETCH(QString, path);
    QLineEdit *box = output ? form->ArchivoSalida : form->ArchivoEntrada;
    box->setText(QStringLiteral("escrito"));
    // 10 pixels from the right edge and halfway down: 241 - 10 = 231 and 24 / 2 = 12, past the end
    // of the short text already there.
    const QPoint at(box->width() - 10, box->height() / 2);

    // The point is turned from the box's coordinates into the window's, because dropOn() sends the
    // events to the window.
    const Dropped dropped = dropOn(form.get(), box->mapTo(form.get(), at), uriList, plainText);

    if (!path.isEmpty()) {
        QVERIFY(dropped.accepted);
        QCOMPARE(dropped.action, Qt::CopyAction);  // never a move: the file stays where it is
        // The path replaces the old text, where dropped plain text would be inserted into it.
        QCOMPARE(box->text(), path);
        return;
    }
    // Anything else goes as it goes into any text box.
    QLineEdit plain;
    plain.setFont(box->font());
    // Same font, size and text as the real box, so that the same point falls on the same place in
    // the text and both insert alike.
    plain.resize(box->size());
    plain.setText(QStringLiteral("escrito"));
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
    const Dropped expected = dropOn(&plain, at, uriList, plainText);
    QCOMPARE(dropped.accepted, expected.accepted);
    QCOMPARE(box->text(), plain.text());
    // Two boxes that both ignored the drop would also be equal, so text that was accepted must
    // have left a change.
    if (!plainText.isNull() && expected.accepted)
        QVERIFY(box->text() != QStringLiteral("escrito"));
}

void TestOsmiragui::droppedFileReadsAsTheDialogGivesIt()
{
    // A space, a non-ASCII letter and a "%" are where the encoded URL and the plain path differ.
    const QString name = QStringLiteral("mi archivo ñ 100%.txt");
    QVERIFY(QFile(files.filePath(name)).open(QIODevice::WriteOnly));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(files.path()));
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });

    // Picked by its name in the dialog, which opens in the current directory.
    onNextModal([&](QWidget *modal) {
        const auto closeIt = qScopeGuard([modal] { modal->close(); });
        auto *edit = modal->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(edit);
        edit->setText(name);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    click(form->SeleccionarEntrada);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    const QString fromDialog = form->ArchivoEntrada->text();
    // Shows that the dialog did fill the box, before its text is used as the model for the drop.
    QVERIFY(fromDialog.endsWith(name));

    const QUrl url = QUrl::fromLocalFile(files.filePath(name));
    // The centre in the window's coordinates: (136, 163) for a box at 16, 152 that is 241 by 24.
    const Dropped dropped = dropOn(form.get(), form->ArchivoSalida->geometry().center(),
                                   uriListOf({QString::fromLatin1(url.toEncoded())}), QString());
    QVERIFY(dropped.accepted);
    QCOMPARE(form->ArchivoSalida->text(), fromDialog);
}

void TestOsmiragui::keepsItsColoursUnderADarkPalette()
{
    // As designed, whatever the desktop's colours: the very same pixels.
    const QImage designed = grabbed(form.get());
    const QPalette desktop = QApplication::palette();
    // The palette belongs to the whole application, so it is put back even when a check fails.
    const auto restore = qScopeGuard([&] { QApplication::setPalette(desktop); });
    QApplication::setPalette(darkPalette());
    QCoreApplication::processEvents();  // the change reaches the widgets as posted events
    QVERIFY2(grabbed(form.get()) == designed, "the window changed with the desktop's colours");

    // And every text readable (the input box's text selected, as at start).
    QVERIFY(form->ArchivoEntrada->hasSelectedText());
    // The input box shows its text selected, painted in the highlighted colour, and the output box
    // in the normal one. Hiding both roles covers either case.
    const QList<QPalette::ColorRole> boxText{QPalette::Text, QPalette::HighlightedText};
    const QList<QPalette::ColorRole> caption{QPalette::ButtonText};
    const std::pair<QWidget *, QList<QPalette::ColorRole>> texts[] = {
        {form->ArchivoEntrada, boxText}, {form->ArchivoSalida, boxText},
        {form->SeleccionarEntrada, caption}, {form->SeleccionarSalida, caption},
        {form->BotonEjecutar, caption}, {form->SalirBoton, caption}};
    for (const auto &[control, roles] : texts) {
        const double ratio = textContrast(form.get(), control, roles);
        // 4.5 to 1 is the WCAG minimum for text of normal size. The message gives the control and
        // its measured ratio.
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: %2:1").arg(control->objectName()).arg(ratio)));
    }

    // The dialogs and message boxes follow the desktop.
    const QColor darkWindow = darkPalette().color(QPalette::Window);
    // One button brings up a file dialog and the other, with the placeholder still in the input
    // box, the warning box.
    for (QPushButton *button : {form->SeleccionarEntrada, form->BotonEjecutar}) {
        // Invalid until the handler sets it, so a click that opens nothing fails the comparison.
        QColor seen;
        onNextModal([&seen](QWidget *modal) {
            seen = modal->palette().color(QPalette::Window);
            modal->close();
        });
        click(button);
        QCOMPARE(seen, darkWindow);
    }
    expectNoStart();
}

int main(int argc, char *argv[])
{
    // Qt's file dialog keeps its history under the home folder: not ours to touch.
    QTemporaryDir home;
    // Before QApplication is made, so that Qt does not look in the real home first. The folder is
    // removed when main() returns.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    QApplication application(argc, argv);
    // A blinking cursor would make two grabs of an unchanged window differ.
    QApplication::setCursorFlashTime(0);
    TestOsmiragui test;
    // The number of failed tests becomes the exit code, so zero means that all of them passed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_osmiragui.moc"
