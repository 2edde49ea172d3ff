// The open and save dialogs, driven as a user drives them: the real Qt
// dialog on screen, its name box filled in, its filter list moved with the
// keyboard, Enter, Esc, its buttons and its close box.

#include "dialogoarchivo.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

using Kind = DialogoArchivo::Kind;
using Step = std::function<void(QFileDialog &)>;

namespace {

// DialogoArchivo takes label and pattern in turn, split by "|". Its filterIndex counts these
// entries from 1, so 3 means "texto (*.txt)".
const QString kFilter = QStringLiteral("todos (*.*)|*.*|binario (*.bin)|*.bin|texto (*.txt)|*.txt");
// The labels alone, in list order: the patterns after each "|" must not reach the user's list as
// entries of their own.
const QStringList kShownFilters{"todos (*.*)", "binario (*.bin)", "texto (*.txt)"};
// Rows of the list widget count from 0, while filterIndex() counts from 1. Picking Binario, row 1,
// must therefore read back as filterIndex() 2.
enum FilterRow { Todos = 0, Binario = 1, Texto = 2 };

// A run's result as text, so that a failed comparison shows it.
const QString kCancelled = QStringLiteral("<cancelled>");
// A cancelled run and an empty path stay apart: no value becomes "<cancelled>", while an empty
// string would show as empty and fail the comparison.
QString outcome(const std::optional<QString> &chosen)
{
    return chosen.value_or(kCancelled);
}

// Gives remembersPathAndFilter() a second dialog of the opposite kind, to show that the two share
// nothing.
Kind otherKind(Kind kind)
{
    return kind == Kind::Open ? Kind::Save : Kind::Open;
}

// Found by the object name Qt gives the widget inside its own dialog. The result is null when
// there is no such child, for instance with a native dialog, so callers test it first.
QComboBox *filterList(QFileDialog &dialog)
{
    return dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
}

QLineEdit *nameBox(QFileDialog &dialog)
{
    return dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
}

QStringList shownFilters(QFileDialog &dialog)
{
    QStringList shown;
    QComboBox *filters = filterList(dialog);
    // The null test in the loop condition makes a missing list come out as no filters at all,
    // which fails the comparison with kShownFilters instead of crashing.
    for (int i = 0; filters && i < filters->count(); ++i)
        shown << filters->itemText(i);
    return shown;
}

QString currentFilter(QFileDialog &dialog)
{
    QComboBox *filters = filterList(dialog);
    return filters ? filters->currentText() : QString();
}

QString typedName(QFileDialog &dialog)
{
    QLineEdit *name = nameBox(dialog);
    // An empty string here would pass the tests that expect an empty name box, so a missing box
    // gets a text that no test expects.
    return name ? name->text() : QStringLiteral("<no name box>");
}

// The view the dialog shows its folder in: a list or a table, by the user's
// last choice. Both show the same model.
QAbstractItemView *folderView(QFileDialog &dialog)
{
    // Both views exist in the dialog at once, so being found is not enough: the visible one is the
    // one in use.
    for (const char *name : {"listView", "treeView"}) {
        auto *view = dialog.findChild<QAbstractItemView *>(QString::fromLatin1(name));
        if (view && view->isVisible())
            return view;
    }
    return nullptr;
}

// The files the dialog's view shows (and lets the user pick) in its folder.
QStringList listedFiles(QFileDialog &dialog)
{
    QAbstractItemView *view = folderView(dialog);
    // An empty list could be taken for an empty folder; this text shows in the failed comparison
    // what was really missing.
    if (!view)
        return {QStringLiteral("<no view>")};
    QStringList files;
    const QAbstractItemModel *model = view->model();
    // Rows are counted under the view's root, not the model's, because the model covers the whole
    // file system. It loads folders in the background, so callers retry with QTRY_COMPARE until
    // the rows are there.
    const QModelIndex folder = view->rootIndex();
    for (int row = 0; row < model->rowCount(folder); ++row) {
        const QModelIndex item = model->index(row, 0, folder);
        const QFileInfo file(item.data(QFileSystemModel::FilePathRole).toString());
        // A file must be enabled as well as present, since a filtered-out file may still be shown
        // greyed. isFile() drops folders such as "sub".
        if (file.isFile() && (model->flags(item) & Qt::ItemIsEnabled))
            files << file.fileName();
    }
    // Plain string order, whatever the view sorts by: capitals come first, so "README" stands
    // before "a.txt".
    files.sort();
    return files;
}

// Moves the filter list to `row` with the arrow keys.
void pickFilter(QFileDialog &dialog, int row)
{
    QComboBox *filters = filterList(dialog);
    QVERIFY(filters);
    filters->setFocus();
    while (filters->currentIndex() > row)
        QTest::keyClick(filters, Qt::Key_Up);
    while (filters->currentIndex() < row)
        QTest::keyClick(filters, Qt::Key_Down);
    QCOMPARE(filters->currentIndex(), row);
}

void typeName(QFileDialog &dialog, const QString &name)
{
    QLineEdit *box = nameBox(dialog);
    QVERIFY(box);
    box->setFocus();
    // Replaces the whole content of the box, so a remembered name does not mix with the new one.
    box->setText(name);
}

// Enter in the name box. Should the dialog stop to ask or warn about
// anything, its message box is answered "no" and the test fails.
void pressEnter(QFileDialog &dialog)
{
    QLineEdit *box = nameBox(dialog);
    QVERIFY(box);
    // Queued before the key is sent, because a message box would hold keyClick() in its own event
    // loop, where this timer still fires. With no box up, the cast gives null and nothing happens.
    // The dialog as context drops the timer if the dialog is destroyed first.
    QTimer::singleShot(0, &dialog, [] {
        if (auto *message = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            // The text is read while the box is still there, and the box is rejected before QFAIL,
            // which returns from the lambda at once.
            const QString text = message->text();
            message->reject();
            QFAIL(qPrintable(QStringLiteral("The dialog stopped to say: ") + text));
        }
    });
    QTest::keyClick(box, Qt::Key_Return);
    // Accepting hides the dialog straight away, even though Execute() has not returned yet, so a
    // visible dialog here means Enter was refused.
    QVERIFY2(!dialog.isVisible(), "the dialog did not take the name");
}

Step confirmIn(const QString &folder, const QString &name, std::optional<int> filterRow = {})
{
    // Captures by value: the step runs later, inside the dialog's loop, when the arguments of
    // confirmIn() are gone. The name is typed after the filter is moved, so it is what Enter
    // confirms. Without a filterRow the filter stays as the dialog opened it.
    return [=](QFileDialog &dialog) {
        dialog.setDirectory(folder);
        if (filterRow)
            pickFilter(dialog, *filterRow);
        typeName(dialog, name);
        pressEnter(dialog);
    };
}

// Checks what the dialog opens with, then leaves it with Esc.
Step expectOpenWith(const QString &filter, const QString &name)
{
    // A failed comparison returns before Esc is sent; run() then rejects the dialog that was left
    // open.
    return [=](QFileDialog &dialog) {
        QCOMPARE(currentFilter(dialog), filter);
        QCOMPARE(typedName(dialog), name);
        QTest::keyClick(&dialog, Qt::Key_Escape);
    };
}

} // namespace

// Qt Test calls init() and cleanup() around each data row, so a row gets fresh files and a fresh
// owner window. The tests hand a step to run(), which plays it inside Execute(), and then check
// the result and what the DialogoArchivo remembers.
class TestDialogoArchivo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensWithItsSettings_data();
    void opensWithItsSettings();
    void confirmGivesTheFullPath_data();
    void confirmGivesTheFullPath();
    void confirmFromTheList_data();
    void confirmFromTheList();
    void cancelChangesNothing_data();
    void cancelChangesNothing();
    void remembersPathAndFilter_data();
    void remembersPathAndFilter();
    void filterListsItsFiles_data();
    void filterListsItsFiles();
    void filterChangeKeepsTypedExtension_data();
    void filterChangeKeepsTypedExtension();
    void rememberedFolderRemoved_data();
    void rememberedFolderRemoved();

private:
    // Only joins the paths: the file need not exist, which the tests with missing files rely on.
    QString inFolder(const QString &name) const { return QDir(folder_->path()).filePath(name); }
    std::optional<QString> run(DialogoArchivo &dialogo, Step step);

    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<QWidget> owner_;
    // Taken once before any test, so that cleanup() compares every row with the same folder.
    QString startDir_;
};

// Runs `step` inside the dialog's own modal loop, as a user acting on it.
// Whatever `step` leaves open is closed after it, so that a failed check
// ends the test instead of leaving it waiting in the dialog.
std::optional<QString> TestDialogoArchivo::run(DialogoArchivo &dialogo, Step step)
{
    QObject thisRunOnly; // a dialog that never showed must not take the next run's step
    // Queued before Execute(), which blocks until the dialog closes; the dialog's own event loop
    // is what fires this timer.
    QTimer::singleShot(0, &thisRunOnly, [step = std::move(step)] {
        // The step may close the dialog, and the dialog may then be destroyed. QPointer turns null
        // in that case, so the check after the step does not touch a dead object.
        QPointer<QFileDialog> dialog;
        // The timer can fire before the dialog is up, so this keeps processing events until a file
        // dialog is the active modal widget, or fails after Qt Test's default wait.
        QTRY_VERIFY((dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())));
        step(*dialog);
        if (dialog && dialog->isVisible())
            dialog->reject();
    });
    return dialogo.Execute(owner_.get());
}

// Every step that fails inside the dialog has already said why.
#define RUN(result, dialogo, step)                                  \
    const std::optional<QString> result = run((dialogo), (step));   \
    if (QTest::currentTestFailed())                                 \
    return

void TestDialogoArchivo::initTestCase()
{
    startDir_ = QDir::currentPath();
}

void TestDialogoArchivo::init()
{
    // A folder of its own per test, with names with and without a dot.
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    for (const char *name : {"a.txt", "b.bin", "c.dat", "README", "Makefile"}) {
        // Opening for writing creates the file, and the destructor closes it at the end of the
        // pass, leaving it at zero bytes. confirmGivesTheFullPath() counts on that size.
        QFile file(inFolder(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir(folder_->path()).mkdir(QStringLiteral("sub")));

    owner_ = std::make_unique<QWidget>();
    owner_->show();
    // The owner is on screen before any dialog is opened over it.
    QVERIFY(QTest::qWaitForWindowExposed(owner_.get()));
}

// No dialog may move the process's current directory.
void TestDialogoArchivo::cleanup()
{
    // The folder is put back before the comparison, because a failed QCOMPARE returns at once and
    // the next test would start in the wrong place. The two resets may then be skipped, but the
    // next init() replaces both objects.
    const QString now = QDir::currentPath();
    QDir::setCurrent(startDir_);
    QCOMPARE(now, startDir_);
    owner_.reset();
    folder_.reset();
}

void TestDialogoArchivo::opensWithItsSettings_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("filterIndex");
    QTest::addColumn<QString>("shownFilter");

    QTest::newRow("open") << Kind::Open << 3 << "texto (*.txt)";
    QTest::newRow("save") << Kind::Save << 3 << "texto (*.txt)";
    QTest::newRow("first entry") << Kind::Open << 1 << "todos (*.*)";
    // Indexes run from 1 to 3 here. With 0 or 4 the list falls back to its first entry, while
    // filterIndex() must still return the number that was given.
    QTest::newRow("index 0 is out of range") << Kind::Save << 0 << "todos (*.*)";
    QTest::newRow("index 4 is out of range") << Kind::Open << 4 << "todos (*.*)";
}

void TestDialogoArchivo::opensWithItsSettings()
{
    QFETCH(Kind, kind);
    QFETCH(int, filterIndex);
    QFETCH(QString, shownFilter);

    DialogoArchivo dialogo(kind, kFilter, filterIndex);
    // Copied to a local so that the lambda captures the pointer itself rather than reaching
    // through the test object.
    QWidget *owner = owner_.get();
    RUN(chosen, dialogo, [=](QFileDialog &dialog) {
        QCOMPARE(dialog.acceptMode(),
                 kind == Kind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        QCOMPARE(dialog.parentWidget(), owner);
        QCOMPARE(shownFilters(dialog), kShownFilters);
        QCOMPARE(currentFilter(dialog), shownFilter);
        QCOMPARE(typedName(dialog), QString());

        // Growing by 120 by 80 pixels and reading the size back shows that the dialog can be
        // resized; a fixed size would refuse the change.
        const QSize larger = dialog.size() + QSize(120, 80);
        dialog.resize(larger);
        QCOMPARE(dialog.size(), larger);

        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    QCOMPARE(outcome(chosen), kCancelled);
    QCOMPARE(dialogo.fileName(), QString());
    // Esc must not write the filter back: after a start with 0 this is still 0, although the list
    // showed entry 1.
    QCOMPARE(dialogo.filterIndex(), filterIndex);
}

void TestDialogoArchivo::confirmGivesTheFullPath_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("typed"); // %1 stands for the dialog's folder
    QTest::addColumn<QString>("expected");

    QTest::newRow("open: existing file") << Kind::Open << "a.txt" << "a.txt";
    QTest::newRow("open: name without a dot") << Kind::Open << "README" << "README";
    // The open dialog takes a name that is not there and leaves the check to its caller, so no
    // "file not found" box may appear; pressEnter() would fail on one.
    QTest::newRow("open: file that does not exist") << Kind::Open << "falta.txt" << "falta.txt";
    QTest::newRow("open: full path elsewhere") << Kind::Open << "%1/sub/nada.bin" << "sub/nada.bin";
    QTest::newRow("save: existing file, no question") << Kind::Save << "b.bin" << "b.bin";
    QTest::newRow("save: no extension added") << Kind::Save << "salida" << "salida";
    QTest::newRow("save: another filter's extension kept")
        << Kind::Save << "nuevo.dat" << "nuevo.dat";
    QTest::newRow("save: full path elsewhere") << Kind::Save << "%1/sub/z.txt" << "sub/z.txt";
}

void TestDialogoArchivo::confirmGivesTheFullPath()
{
    QFETCH(Kind, kind);
    QFETCH(QString, typed);
    QFETCH(QString, expected);

    // With "texto" active, names such as "b.bin" and "nuevo.dat" do not match the filter, so a
    // dialog that forced the extension would be caught.
    DialogoArchivo dialogo(kind, kFilter, 3);
    // Data rows are built before init() makes the folder, so its path is filled in here:
    // "%1/sub/z.txt" becomes a full path, which overrides the folder the dialog is in.
    typed.replace(QStringLiteral("%1"), folder_->path());
    RUN(chosen, dialogo, confirmIn(folder_->path(), typed));
    QCOMPARE(outcome(chosen), inFolder(expected));
    QCOMPARE(dialogo.fileName(), inFolder(expected));
    QCOMPARE(dialogo.filterIndex(), 3);
    // QFileInfo gives size 0 for an empty file and also for a missing one, so one check covers
    // rows of both sorts.
    QVERIFY2(QFileInfo(inFolder(expected)).size() == 0, "the dialog wrote to the file");
}

void TestDialogoArchivo::confirmFromTheList_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("open") << Kind::Open;
    QTest::newRow("save") << Kind::Save;
}

void TestDialogoArchivo::confirmFromTheList()
{
    QFETCH(Kind, kind);

    DialogoArchivo dialogo(kind, kFilter, 3);
    const QString folder = folder_->path();
    RUN(chosen, dialogo, [folder](QFileDialog &dialog) {
        dialog.setDirectory(folder);
        // The folder is read in the background; the click position below is only valid once the
        // row is in the view.
        QTRY_COMPARE(listedFiles(dialog), QStringList{"a.txt"});
        QAbstractItemView *view = folderView(dialog);
        const QAbstractItemModel *model = view->model();
        // Starts at the first row of the shown folder and stops after one hit. The index is the
        // view's own, as visualRect() requires.
        const QModelIndexList found = model->match(model->index(0, 0, view->rootIndex()),
                                                   Qt::DisplayRole, "a.txt", 1, Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        const QPoint where = view->visualRect(found.first()).center();
        // visualRect() is in viewport coordinates, so the clicks go to the viewport and not to the
        // view. The single click must fill the name box; the double click then confirms.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, where);
        QCOMPARE(typedName(dialog), QStringLiteral("a.txt"));
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, where);
        QVERIFY2(!dialog.isVisible(), "a double click did not take the file");
    });
    QCOMPARE(outcome(chosen), inFolder("a.txt"));
}

enum class CancelBy { Escape, CancelButton, CloseBox };
Q_DECLARE_METATYPE(CancelBy)

void TestDialogoArchivo::cancelChangesNothing_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<CancelBy>("by");

    // Two kinds by three ways of cancelling give six rows, named like "open: Esc".
    for (Kind kind : {Kind::Open, Kind::Save}) {
        const char *k = kind == Kind::Open ? "open" : "save";
        QTest::addRow("%s: Esc", k) << kind << CancelBy::Escape;
        QTest::addRow("%s: cancel button", k) << kind << CancelBy::CancelButton;
        QTest::addRow("%s: close box", k) << kind << CancelBy::CloseBox;
    }
}

void TestDialogoArchivo::cancelChangesNothing()
{
    QFETCH(Kind, kind);
    QFETCH(CancelBy, by);

    DialogoArchivo dialogo(kind, kFilter, 3);
    // Gives the dialog something to lose: folder, name and filter 2 are confirmed before the run
    // that is cancelled.
    RUN(first, dialogo, confirmIn(folder_->path(), "b.bin", Binario));
    QCOMPARE(outcome(first), inFolder("b.bin"));

    // Another folder, filter and name, then cancelled.
    const QString sub = inFolder("sub");
    RUN(cancelled, dialogo, [=](QFileDialog &dialog) {
        dialog.setDirectory(sub);
        pickFilter(dialog, Todos);
        typeName(dialog, "otro.txt");
        switch (by) {
        case CancelBy::Escape:
            QTest::keyClick(nameBox(dialog), Qt::Key_Escape);
            break;
        case CancelBy::CancelButton: {
            // The button is asked for by its standard role, so the test does not depend on the
            // language of its caption.
            auto *buttons = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
            QVERIFY(buttons && buttons->button(QDialogButtonBox::Cancel));
            QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
            break;
        }
        case CancelBy::CloseBox:
            QVERIFY(dialog.close());
            break;
        }
        QVERIFY2(!dialog.isVisible(), "the dialog is still open");
    });
    QCOMPARE(outcome(cancelled), kCancelled);
    QCOMPARE(dialogo.fileName(), inFolder("b.bin"));
    QCOMPARE(dialogo.filterIndex(), 2);

    // The getters alone do not show what the next dialog starts from, so a third run looks at the
    // opened dialog itself.
    RUN(again, dialogo, expectOpenWith("binario (*.bin)", "b.bin"));
    QCOMPARE(outcome(again), kCancelled);
}

void TestDialogoArchivo::remembersPathAndFilter_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("open") << Kind::Open;
    QTest::newRow("save") << Kind::Save;
}

void TestDialogoArchivo::remembersPathAndFilter()
{
    QFETCH(Kind, kind);

    DialogoArchivo dialogo(kind, kFilter, 3);
    // Same filter and start index as the first, so any difference it shows can only have leaked
    // from the first dialog's run.
    DialogoArchivo other(otherKind(kind), kFilter, 3);

    RUN(first, dialogo, confirmIn(inFolder("sub"), "nuevo.dat", Binario));
    QCOMPARE(outcome(first), inFolder("sub/nuevo.dat"));
    QCOMPARE(dialogo.filterIndex(), 2);

    // The other dialog shares none of it, not even the folder.
    RUN(fromOther, other, [](QFileDialog &dialog) {
        // Qt's file dialog keeps the last visited folder for the whole process, so the folder
        // needs a check of its own besides name and filter.
        QCOMPARE(dialog.directory().absolutePath(), QDir::currentPath());
        // expectOpenWith() returns a step; it is called on the spot, and its Esc ends this run.
        expectOpenWith("texto (*.txt)", QString())(dialog);
    });
    QCOMPARE(outcome(fromOther), kCancelled);

    // Back in the same folder, filter and name: Enter alone takes them again.
    const QString sub = inFolder("sub");
    RUN(again, dialogo, [sub](QFileDialog &dialog) {
        QCOMPARE(currentFilter(dialog), QStringLiteral("binario (*.bin)"));
        QCOMPARE(typedName(dialog), QStringLiteral("nuevo.dat"));
        QCOMPARE(dialog.directory().absolutePath(), sub);
        pressEnter(dialog);
    });
    QCOMPARE(outcome(again), inFolder("sub/nuevo.dat"));
    QCOMPARE(dialogo.filterIndex(), 2);
}

void TestDialogoArchivo::filterListsItsFiles_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("filterIndex");
    QTest::addColumn<QStringList>("listed");

    // In the sorted order of listedFiles(), capitals first. Read as a plain wildcard, "*.*" would
    // need a dot and lose Makefile and README.
    const QStringList all{"Makefile", "README", "a.txt", "b.bin", "c.dat"};
    QTest::newRow("todos: names without a dot too") << Kind::Open << kFilter << 1 << all;
    QTest::newRow("todos in the save dialog") << Kind::Save << kFilter << 1 << all;
    QTest::newRow("binario") << Kind::Open << kFilter << 2 << QStringList{"b.bin"};
    QTest::newRow("texto") << Kind::Save << kFilter << 3 << QStringList{"a.txt"};
    // Patterns within one entry are split by ";", and a file is listed when it matches either of
    // them.
    QTest::newRow("several patterns in one entry")
        << Kind::Open << "texto o binario|*.txt;*.bin" << 1 << QStringList{"a.txt", "b.bin"};
}

void TestDialogoArchivo::filterListsItsFiles()
{
    QFETCH(Kind, kind);
    QFETCH(QString, filter);
    QFETCH(int, filterIndex);
    QFETCH(QStringList, listed);

    DialogoArchivo dialogo(kind, filter, filterIndex);
    const QString folder = folder_->path();
    RUN(chosen, dialogo, [=](QFileDialog &dialog) {
        dialog.setDirectory(folder);
        // The step ends with the dialog still open, so run() rejects it; that is why the outcome
        // below is a cancelled one.
        QTRY_COMPARE(listedFiles(dialog), listed);
    });
    QCOMPARE(outcome(chosen), kCancelled);
}

void TestDialogoArchivo::filterChangeKeepsTypedExtension_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("save") << Kind::Save;
    QTest::newRow("open") << Kind::Open;
}

void TestDialogoArchivo::filterChangeKeepsTypedExtension()
{
    QFETCH(Kind, kind);

    DialogoArchivo dialogo(kind, kFilter, 3);
    const QString folder = folder_->path();
    RUN(chosen, dialogo, [folder](QFileDialog &dialog) {
        dialog.setDirectory(folder);
        typeName(dialog, "x.dat");
        // Starts from Texto, row 2, and ends on Binario, row 1, hence filterIndex() 2 below. Qt's
        // own save dialog swaps a typed extension for the new filter's when the filter changes, so
        // the name is checked after each move.
        for (int row : {Binario, Todos, Texto, Binario}) {
            pickFilter(dialog, row);
            QCOMPARE(typedName(dialog), QStringLiteral("x.dat"));
        }
        pressEnter(dialog);
    });
    QCOMPARE(outcome(chosen), inFolder("x.dat"));
    QCOMPARE(dialogo.filterIndex(), 2);
}

void TestDialogoArchivo::rememberedFolderRemoved_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("open") << Kind::Open;
    QTest::newRow("save") << Kind::Save;
}

void TestDialogoArchivo::rememberedFolderRemoved()
{
    QFETCH(Kind, kind);

    const QString gone = inFolder("borrada");
    QVERIFY(QDir().mkdir(gone));
    DialogoArchivo dialogo(kind, kFilter, 3);
    RUN(first, dialogo, confirmIn(gone, "a.bin", Binario));
    QCOMPARE(outcome(first), gone + "/a.bin");
    // Removed between the two runs, so the dialog finds out only when it opens again.
    QVERIFY(QDir(gone).removeRecursively());

    // The name and filter come back; the folder is one that exists.
    QString openedIn;
    // Capturing by reference is sound because run() does not return until the dialog has closed.
    // The folder it fell back to is kept for the last comparison, which leaves open which existing
    // folder that is.
    RUN(again, dialogo, [&openedIn](QFileDialog &dialog) {
        QCOMPARE(currentFilter(dialog), QStringLiteral("binario (*.bin)"));
        QCOMPARE(typedName(dialog), QStringLiteral("a.bin"));
        openedIn = dialog.directory().absolutePath();
        QVERIFY2(QFileInfo(openedIn).isDir(), qPrintable(openedIn));
        pressEnter(dialog);
    });
    QCOMPARE(outcome(again), QDir(openedIn).filePath("a.bin"));
}

int main(int argc, char *argv[])
{
    // Qt's dialog keeps a history under the user's home: not the real one.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    // Set before QApplication exists, so that Qt finds its settings here from the start.
    // XDG_CONFIG_HOME takes precedence over HOME for them, so both are pointed at the temporary
    // folder, which lives until main() returns.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));

    QApplication app(argc, argv);
    TestDialogoArchivo test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dialogoarchivo.moc"
