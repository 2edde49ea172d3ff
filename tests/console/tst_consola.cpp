// The calculator's own window, shown for real (offscreen), with real programs
// on real terminals: a printer that writes known bytes, and the real
// calculator.

#include "children.h"
#include "consola.h"
#include "modals.h"
#include "terminal.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The window's closing line for a normal exit with status 0. The expected texts put a blank line
// before it when the program wrote something, and nothing before it when it did not.
const QString kEnd0 = QStringLiteral("El programa terminó con el estado 0.");

// A printer step that writes `bytes` to stdout.
QByteArray out(const QByteArray &bytes)
{
    // Hex lets newlines, escape characters and invalid UTF-8 travel unharmed inside a program
    // argument: "a\n" becomes "hex:610a".
    return "hex:" + bytes.toHex();
}

// Each step becomes one argument, in order. With no steps the printer writes nothing and exits
// with status 0, which several tests use as the shortest run.
launch::Command printing(const QList<QByteArray> &steps)
{
    launch::Command command {OSMIRA_PRINTER, {}, std::nullopt};
    for (const auto &step : steps)
        command.arguments.push_back(step.toStdString());
    return command;
}

// A program started on its terminal, and its window.
struct Run {
    // The terminal gets its size from the window's own constants before the window exists. A
    // failed start is only recorded, because a QVERIFY in here would leave the constructor and not
    // the test; tests therefore check ok themselves.
    explicit Run(const launch::Command &command)
    {
        const auto started = run.start(command, TConsola::kColumns, TConsola::kRows);
        ok = bool(started);
        if (!ok)
            qWarning("%s: %s", started.program.c_str(), started.reason.c_str());
        window = std::make_unique<TConsola>(run, QStringLiteral("prueba"));
        window->show();
    }

    QString text() const { return window->Salida->toPlainText(); }
    // Asks the window and not the run, so it turns true once the window itself has dealt with the
    // end. Tests compare the text right after waiting for it, so the closing line has to be in
    // place by then.
    bool ended() const { return window->windowTitle().endsWith(QStringLiteral("[terminado]")); }

    // Declared before the window so that it is destroyed after it: members go in reverse order,
    // and the window was built on this run.
    launch::TerminalRun run;
    std::unique_ptr<TConsola> window;
    bool ok = false;
};

// Sorted because the order of a message box's buttons varies with platform and style. The "&" of
// the shortcut stays in the text.
QStringList buttonTexts(const QMessageBox *box)
{
    QStringList texts;
    for (const auto *button : box->buttons())
        texts << button->text();
    texts.sort();
    return texts;
}

// A process that has ended keeps its /proc entry until its parent collects it, so this is true
// only after both. A signal 0 sent with kill would still succeed in between.
bool programGone(pid_t pid)
{
    return !QFile::exists(QStringLiteral("/proc/%1").arg(pid));
}

} // namespace

// Tests the calculator's window in layers: first the terminal text alone, fed with bytes, then the
// window over a printer program that follows scripted steps, and last the real calculator. Most
// window tests build a Run, wait for its title to show the end, and compare the text. Tests that
// need a program still running make it wait for a file in a temporary folder, and create that file
// to let it go. No test may leave a child process behind, since a later one counts them.
class TestConsola : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    // Qt Test pairs the slots by name: the one ending in _data fills the table, then its partner
    // runs once for each row.
    void terminalText_data();
    void terminalText();
    void scrollbackIsBounded();

    void showsWhatTheProgramWrites_data();
    void showsWhatTheProgramWrites();
    void burstIsShownWhileItRuns();
    void opensAtEightyByTwentyFiveCharacters();
    void screenReadersMeetAFrameAndItsText();
    void title_data();
    void title();

    void enterAndEscapeCloseNothing();
    void closingWhileRunningAsks_data();
    void closingWhileRunningAsks();
    void closingAfterTheEndAsksNothing();
    void closingHangsUpOnTheRealCalculator();
};

// Qt Test calls this after each test and each row, when the test's Run is already destroyed. A
// leftover child would also upset closingWhileRunningAsks, which expects exactly one.
void TestConsola::cleanup()
{
    // Every program a test started has ended and been collected.
    QTRY_COMPARE(childrenOf(getpid()).size(), 0);
}

// "finished" holds the lines closed by a newline or by the length limit, "current" the line still
// being written. Rows describe the state after all their bytes.
void TestConsola::terminalText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("finished");
    QTest::addColumn<QString>("current");
    QTest::newRow("lines, as a terminal sends them") << QByteArray("uno\r\ndos\r\n") << QStringList{"uno", "dos"} << "";
    QTest::newRow("bare newlines") << QByteArray("uno\ndos\n") << QStringList{"uno", "dos"} << "";
    QTest::newRow("a line still open") << QByteArray("uno\r\nsin fin") << QStringList{"uno"} << "sin fin";
    QTest::newRow("progress rewritten in place") << QByteArray("10%\r20%\r30%\n") << QStringList{"30%"} << "";
    // Each return goes back to column 0 and ESC[K erases from the cursor to the end. The last pair
    // empties the line before the final text, so nothing of "100%" remains.
    QTest::newRow("progress erased at the end")
        << QByteArray("\rosmira.exe: a: 10%\x1b[K\rosmira.exe: a: 100%\x1b[K\r\x1b[Kosmira.exe: listo\r\n")
        << QStringList{"osmira.exe: listo"} << "";
    // The return erases nothing: "20%" covers three of the four columns and the old "%" stays in
    // the fourth.
    QTest::newRow("a shorter line overwrites only its length")
        << QByteArray("100%\r20%\n") << QStringList{"20%%"} << "";
    // ESC[2K clears the line but leaves the cursor at column 3; it is the return that makes "xy"
    // start at column 0.
    QTest::newRow("erase the whole line") << QByteArray("abc\x1b[2K\rxy\n") << QStringList{"xy"} << "";
    // After the second "ab" the cursor stands on "c". ESC[1K clears up to and including that cell,
    // so three blanks precede the "d".
    QTest::newRow("erase up to the cursor") << QByteArray("abcd\rab\x1b[1K\n") << QStringList{"   d"} << "";
    // Backspace only moves the cursor left; it is the "c" written next that replaces the "b".
    QTest::newRow("backspace") << QByteArray("ab\bc\n") << QStringList{"ac"} << "";
    // Stops lie every eight columns: "a" fills column 0, so seven blanks follow and "b" lands in
    // column 8.
    QTest::newRow("tab to the next stop") << QByteArray("a\tb\n") << QStringList{"a       b"} << "";
    QTest::newRow("colours dropped") << QByteArray("\x1b[1;31mrojo\x1b[0m\n") << QStringList{"rojo"} << "";
    // The sequence has to be consumed with its numbers and final letter, and the move itself
    // ignored: the text still starts at column 0.
    QTest::newRow("cursor moves dropped") << QByteArray("\x1b[2A\x1b[10Carriba\n") << QStringList{"arriba"} << "";
    QTest::newRow("title ended by BEL") << QByteArray("\x1b]0;título\atexto\n") << QStringList{"texto"} << "";
    QTest::newRow("title ended by ST") << QByteArray("\x1b]2;t\x1b\\texto\n") << QStringList{"texto"} << "";
    // This sequence has three bytes, ESC ( B. Dropping only two would leave a "B" in the text.
    QTest::newRow("character set chosen") << QByteArray("\x1b(Bx\n") << QStringList{"x"} << "";
    QTest::newRow("bell and form feed") << QByteArray("a\ab\fc\n") << QStringList{"abc"} << "";
    QTest::newRow("UTF-8") << QByteArray("ángulo ñ €\n") << QStringList{u"ángulo ñ €"_qs} << "";
    // The newline cuts a three-byte character after two bytes; each of the two gives its own mark,
    // and the newline still ends the line.
    QTest::newRow("a character cut short") << QByteArray("a\xe2\x82\n") << QStringList{u"a\uFFFD\uFFFD"_qs} << "";
    QTest::newRow("bytes that are not UTF-8")
        << QByteArray("a\xff" "b\xc3\n") << QStringList{u"a\uFFFDb\uFFFD"_qs} << "";
    // The limit keeps a program that never sends a newline from growing one line without end: the
    // first kMaxLineLength characters become a finished line and the other ten stay open.
    QTest::newRow("a line that never ends is broken")
        << QByteArray(TextoTerminal::kMaxLineLength + 10, 'x')
        << QStringList{QString(TextoTerminal::kMaxLineLength, u'x')} << "xxxxxxxxxx";
}

void TestConsola::terminalText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, finished);
    QFETCH(QString, current);

    // Whole, and a byte at a time: output may be split anywhere, even inside
    // a character or a sequence.
    TextoTerminal whole(100);
    whole.write(bytes);
    QCOMPARE(whole.takeFinishedLines(), finished);
    QCOMPARE(whole.currentLine(), current);

    TextoTerminal piecemeal(100);
    QStringList lines;
    // Lines are taken after each byte, so the decoder and the sequence parser must carry their
    // state from one write to the next, and taking lines must not disturb the open one.
    for (const char byte : bytes) {
        piecemeal.write(QByteArrayView(&byte, 1));
        lines += piecemeal.takeFinishedLines();
    }
    QCOMPARE(lines, finished);
    QCOMPARE(piecemeal.currentLine(), current);
    // Taking the lines also removes them; a second call finds none, so the window never adds a
    // line twice.
    QCOMPARE(whole.takeFinishedLines(), QStringList());
}

void TestConsola::scrollbackIsBounded()
{
    // The argument limits how many finished lines wait to be taken. Of 10000 written in one go
    // only the newest three survive, which bounds the memory a fast program can use.
    TextoTerminal texto(3);
    QByteArray bytes;
    for (int i = 1; i <= 10000; ++i)
        bytes += "line " + QByteArray::number(i) + '\n';
    texto.write(bytes);
    QCOMPARE(texto.takeFinishedLines(), (QStringList{"line 9998", "line 9999", "line 10000"}));
}

void TestConsola::showsWhatTheProgramWrites_data()
{
    QTest::addColumn<QList<QByteArray>>("steps");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain lines") << QList<QByteArray>{out("uno\ndos\n")}
                                 << u"uno\ndos\n\n"_qs + kEnd0;
    QTest::newRow("progress line") << QList<QByteArray>{out("10%\r20%\r30%\n")} << u"30%\n\n"_qs + kEnd0;
    // Both streams lead to the same terminal, so the error line appears between the two output
    // lines, in the order written.
    QTest::newRow("stderr too") << QList<QByteArray>{out("a\n"), "err:" + QByteArray("b\n").toHex(), out("c\n")}
                                << u"a\nb\nc\n\n"_qs + kEnd0;
    QTest::newRow("not UTF-8, an escape sequence")
        << QList<QByteArray>{out("\x1b[32mbien\x1b[0m \xff\n")} << u"bien \uFFFD\n\n"_qs + kEnd0;
    // The window ends the open line itself before adding the blank one, so the result looks as if
    // the newline had been written.
    QTest::newRow("no newline at the end") << QList<QByteArray>{out("sin fin")} << u"sin fin\n\n"_qs + kEnd0;
    QTest::newRow("nothing written") << QList<QByteArray>{} << kEnd0;
    QTest::newRow("status 2") << QList<QByteArray>{"err:" + QByteArray("entrada.txt:3: mal\n").toHex(), "exit:2"}
                              << u"entrada.txt:3: mal\n\nEl programa terminó con el estado 2."_qs;
    // A death by signal gets its own sentence, with name and number, in place of an exit status.
    QTest::newRow("a signal") << QList<QByteArray>{"signal:" + QByteArray::number(SIGTERM)}
                              << u"El programa fue terminado por la señal SIGTERM (15)."_qs;
}

void TestConsola::showsWhatTheProgramWrites()
{
    QFETCH(QList<QByteArray>, steps);
    QFETCH(QString, shown);
    Run r(printing(steps));
    QVERIFY(r.ok);
    QTRY_VERIFY(r.ended());
    QCOMPARE(r.text(), shown);
    QCOMPARE(r.window->windowTitle(), QStringLiteral("prueba [terminado]"));
    QVERIFY(r.window->isVisible());  // it stays until closed
}

void TestConsola::burstIsShownWhileItRuns()
{
    // Far more than the window keeps, in one go; the program then waits, so
    // what is shown must have been read and drawn while it runs.
    QTemporaryDir dir;
    const QString go = dir.filePath(QStringLiteral("go"));
    constexpr int lines = 200000;
    // The printer stays in its "wait" step until the file exists, so its end cannot be what causes
    // the lines to be shown.
    Run r(printing({"lines:" + QByteArray::number(lines), "wait:" + QFile::encodeName(go)}));
    QVERIFY(r.ok);
    const QString last = QStringLiteral("line %1").arg(lines);
    // 200000 is the highest number written, so this text cannot match an earlier line. The time
    // allowed is far above QTRY_VERIFY's usual five seconds because of the volume.
    QTRY_VERIFY_WITH_TIMEOUT(r.text().contains(last), 60000);
    QVERIFY(!r.ended());

    const QTextDocument *document = r.window->Salida->document();
    // Two blocks beyond the limit are allowed. The check of the first block below shows that it is
    // the oldest lines that were dropped: mid(5) skips "line " and leaves the number.
    QVERIFY(document->blockCount() <= TConsola::kScrollback + 2);
    const QString first = document->firstBlock().text();
    QVERIFY2(first.startsWith(u"line ") && first.mid(5).toInt() > lines - TConsola::kScrollback - 2,
             qPrintable(first));
    // Following the end: the last line is in view.
    const auto *bar = r.window->Salida->verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());

    // Creating the file releases the printer; the temporary QFile closes it again at the end of
    // the statement.
    QFile(go).open(QIODevice::WriteOnly);
    QTRY_VERIFY(r.ended());
    QVERIFY(r.text().endsWith(last + QStringLiteral("\n\n") + kEnd0));
}

void TestConsola::opensAtEightyByTwentyFiveCharacters()
{
    Run r(printing({}));
    const QFontMetrics metrics(r.window->Salida->font());
    // Counting columns by the width of one "M" only makes sense in a fixed-pitch font.
    QVERIFY(QFontInfo(r.window->Salida->font()).fixedPitch());
    const int margin = int(r.window->Salida->document()->documentMargin());
    // The document keeps a margin on each side inside the viewport, and no text is drawn there, so
    // it is taken off before counting.
    const QRect text = r.window->Salida->viewport()->contentsRect().adjusted(margin, margin, -margin, -margin);
    const int columns = text.width() / metrics.horizontalAdvance(u'M');
    const int rows = text.height() / metrics.lineSpacing();
    QVERIFY2(columns >= 78 && columns <= 82, qPrintable(QString::number(columns)));
    QVERIFY2(rows >= 24 && rows <= 26, qPrintable(QString::number(rows)));
    // Resizable, unlike the launcher.
    QVERIFY(r.window->minimumSize() != r.window->maximumSize());
}

void TestConsola::screenReadersMeetAFrameAndItsText()
{
    Run r(printing({out("hola\n")}));
    // The accessible name follows the title, so the run must be over before the name is compared.
    QTRY_VERIFY(r.ended());
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(r.window.get());
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("prueba [terminado]"));
    QAccessibleInterface *text = QAccessible::queryAccessibleInterface(r.window->Salida);
    QVERIFY(text);
    // The role stays that of an editable text even though nothing can be typed; the read-only
    // state is what tells a screen reader so.
    QCOMPARE(text->role(), QAccessible::EditableText);
    QCOMPARE(text->text(QAccessible::Name), QStringLiteral("Salida del programa"));
    QVERIFY(text->state().readOnly);
    QVERIFY(text->textInterface());
    QVERIFY(text->textInterface()->text(0, text->textInterface()->characterCount()).startsWith(u"hola"));
}

void TestConsola::title_data()
{
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<QByteArray>("directory");
    QTest::addColumn<QString>("title");
    QTest::newRow("path run") << QByteArray("/opt/osmira/./osmira.exe")
                              << QList<QByteArray>{"-i", "/datos/entrada.txt", "-o", "salida.txt"} << QByteArray()
                              << "osmira.exe -i /datos/entrada.txt -o salida.txt";
    // Quoting follows the shell, and only where needed: "it's" closes the quotes, adds an escaped
    // quote and opens them again, giving 'it'\''s', while "-i" stays bare.
    QTest::newRow("spaces and quotes") << QByteArray("/o/./osmira.exe")
                                       << QList<QByteArray>{"-i", "/mis datos/a.txt", "-o", "it's"} << QByteArray()
                                       << "osmira.exe -i '/mis datos/a.txt' -o 'it'\\''s'";
    // An empty argument must show as '', or the title would look as if -o had no value.
    QTest::newRow("empty output") << QByteArray("/o/./osmira.exe") << QList<QByteArray>{"-i", "/a", "-o", ""}
                                  << QByteArray() << "osmira.exe -i /a -o ''";
    // A real newline would break the title, so the visible symbol U+240A stands for it.
    QTest::newRow("newline") << QByteArray("/o/./osmira.exe") << QList<QByteArray>{"-i", "a\nb", "-o", "c"}
                             << QByteArray() << u"osmira.exe -i a\u240Ab -o c"_qs;
    // Without arguments the command line does not tell which files are used, so the title adds the
    // folder in parentheses, unquoted even with a space in it.
    QTest::newRow("default files, in that folder")
        << QByteArray("/o/./osmira.exe") << QList<QByteArray>{} << QByteArray("/home/ana/imagen 3")
        << "osmira.exe (/home/ana/imagen 3)";
}

void TestConsola::title()
{
    QFETCH(QByteArray, program);
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(QByteArray, directory);
    QFETCH(QString, title);
    launch::Command command {program.toStdString(), {}, std::nullopt};
    for (const auto &argument : arguments)
        command.arguments.push_back(argument.toStdString());
    QCOMPARE(tituloDeEjecucion(command, directory.toStdString()), title);
}

void TestConsola::enterAndEscapeCloseNothing()
{
    QTemporaryDir dir;
    Run r(printing({"wait:" + QFile::encodeName(dir.filePath(QStringLiteral("go")))}));
    // Key presses are meant for the active window, so the test waits for that before sending them.
    QVERIFY(QTest::qWaitForWindowActive(r.window.get()));
    QTest::keyClick(r.window->Salida, Qt::Key_Return);
    QTest::keyClick(r.window->Salida, Qt::Key_Escape);
    // That nothing happens cannot be waited for, so the event loop gets a moment in which a dialog
    // or a close would show.
    QTest::qWait(100);
    QVERIFY(r.window->isVisible());
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(r.run.running());
    QFile(dir.filePath(QStringLiteral("go"))).open(QIODevice::WriteOnly);
    QTRY_VERIFY(r.ended());
    // Tried again after the end, when closing would need no question: Escape must still leave the
    // output on screen.
    QTest::keyClick(r.window->Salida, Qt::Key_Escape);
    QVERIFY(r.window->isVisible());
}

// "answer" is a button's text without its "&", or the key to press. Both keys must mean No, so
// that a hasty Enter does not kill a running program.
void TestConsola::closingWhileRunningAsks_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("ends");
    QTest::newRow("Yes") << "Yes" << true;
    QTest::newRow("No") << "No" << false;
    QTest::newRow("Enter") << "Enter" << false;
    QTest::newRow("Esc") << "Esc" << false;
}

void TestConsola::closingWhileRunningAsks()
{
    QFETCH(QString, answer);
    QFETCH(bool, ends);
    QTemporaryDir dir;
    Run r(printing({out("trabajando\n"), "wait:" + QFile::encodeName(dir.filePath(QStringLiteral("never")))}));
    // Seeing the output proves that the program runs and that the window reads it before the close
    // is tried.
    QTRY_VERIFY(r.text().startsWith(u"trabajando"));
    const auto pids = childrenOf(getpid());
    QCOMPARE(pids.size(), 1);
    // Noted before closing, while the program is certainly among our children, so that its fate
    // can be checked afterwards.
    const pid_t program = pids.front().pid;

    bool asked = false;
    // Has to be set up before close(), which shows the question and comes back only once it is
    // answered; that is why "asked" can be checked straight after it.
    onNextModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        asked = true;
        QCOMPARE(box->windowTitle(), QStringLiteral("Confirm"));
        QCOMPARE(box->icon(), QMessageBox::Question);
        QCOMPARE(box->text(), u"El programa todavía se está ejecutando. ¿Desea terminarlo y cerrar la ventana?"_qs);
        QCOMPARE(buttonTexts(box), (QStringList{"&No", "&Yes"}));
        QCOMPARE(box->defaultButton()->text(), QStringLiteral("&No"));
        if (answer == u"Enter")
            QTest::keyClick(box, Qt::Key_Return);
        else if (answer == u"Esc")
            QTest::keyClick(box, Qt::Key_Escape);
        else
            for (auto *button : box->buttons())
                if (button->text() == u'&' + answer)
                    QTest::mouseClick(button, Qt::LeftButton);
    });
    r.window->close();
    QVERIFY(asked);

    if (ends) {
        QVERIFY(!r.window->isVisible());
        QVERIFY(!r.run.running());
        const auto ending = r.run.end();
        QVERIFY(ending && ending->signalled);
        QCOMPARE(ending->signalName, std::string("SIGHUP"));
        // No waiting here: by the time close() returns, the program must have ended and been
        // collected.
        QVERIFY(programGone(program));
    } else {
        QVERIFY(r.window->isVisible());
        QVERIFY(r.run.running());
        // Signal 0 sends nothing and only tells whether the process still exists.
        QCOMPARE(kill(program, 0), 0);
        QVERIFY(r.window->Salida->toPlainText().startsWith(u"trabajando"));
        // Still shown, still read: ended as any run ends.
        QFile(dir.filePath(QStringLiteral("never"))).open(QIODevice::WriteOnly);
        QTRY_VERIFY(r.ended());
    }
}

void TestConsola::closingAfterTheEndAsksNothing()
{
    Run r(printing({out("listo\n")}));
    QTRY_VERIFY(r.ended());
    // No handler for a dialog is set up, since none may appear: the window must be hidden as soon
    // as close() returns.
    r.window->close();
    QVERIFY(!r.window->isVisible());
    QVERIFY(!QApplication::activeModalWidget());
}

void TestConsola::closingHangsUpOnTheRealCalculator()
{
    // The calculator reads from a pipe that we keep open, so it is surely
    // mid-run, with its temporary file beside the output, when the window is
    // closed.
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("entrada"));
    const QString output = dir.filePath(QStringLiteral("salida.txt"));
    // With a named pipe as its input the calculator cannot reach the end of the file while the
    // test holds the writing end.
    QCOMPARE(mkfifo(QFile::encodeName(input).constData(), 0600), 0);
    QFile earlier(output);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("resultados anteriores\n");
    earlier.close();

    launch::Command command {OSMIRA_CALCULATOR,
                             {"-i", input.toStdString(), "-o", output.toStdString()},
                             std::nullopt};
    Run r(command);
    QVERIFY(r.ok);
    // Opening a pipe for writing blocks until someone opens it for reading, so returning from here
    // shows that the calculator has reached its input. O_CLOEXEC keeps the writing end out of
    // programs started later, which could otherwise hold the pipe open.
    const int writer = open(QFile::encodeName(input).constData(), O_WRONLY | O_CLOEXEC);
    QVERIFY(writer >= 0);
    const QByteArray line = "2021-07-14T11:02:37.418Z 35.3060657 -1.6735740 327.8 5712385.72 -562117.55 4137592.60\n";
    QCOMPARE(write(writer, line.constData(), size_t(line.size())), ssize_t(line.size()));
    // Lists the folder afresh at each call, as the wait below needs. QDir::System is there for the
    // pipe, which is not a regular file, and Hidden covers a temporary name that starts with a
    // dot.
    const auto entries = [&] { return QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden).size(); };
    QTRY_COMPARE(entries(), 3);  // the pipe, the output, and the temporary file

    onNextModal([](QWidget *box) {
        QTest::mouseClick(qobject_cast<QMessageBox *>(box)->button(QMessageBox::Yes), Qt::LeftButton);
    });
    r.window->close();
    // Closed only after the window: an earlier close would give the calculator its end of input,
    // and it could finish normally instead of being hung up on.
    close(writer);

    QVERIFY(!r.run.running());
    const auto ending = r.run.end();
    // The calculator must remove its temporary file and still be reported as ended by SIGHUP, not
    // as a normal exit.
    QVERIFY(ending && ending->signalled);
    QCOMPARE(ending->signalName, std::string("SIGHUP"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden),
             (QStringList{"entrada", "salida.txt"}));
    // The earlier results must be intact, to the byte: an interrupted run may not touch the output
    // it was going to replace.
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("resultados anteriores\n"));
}

QTEST_MAIN(TestConsola)
#include "tst_consola.moc"
