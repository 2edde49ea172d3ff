// The window of a run, shown for real (offscreen), with real programs on
// real terminals: a printer that writes known bytes and reads what is typed,
// and the real calculator. What the terminal makes of given bytes is
// tst_terminalscreen's.

#include "children.h"
#include "console.h"
#include "modals.h"
#include "terminal.h"
#include "ventana.h"
#include "vistaterminal.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QClipboard>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kEnd0 = QStringLiteral("El programa terminó con el estado 0.");

// A printer step that writes `bytes` to stdout.
QByteArray out(const QByteArray &bytes)
{
    return "hex:" + bytes.toHex();
}

launch::Command printing(const QList<QByteArray> &steps)
{
    launch::Command command {OSMIRA_PRINTER, {}, std::nullopt};
    for (const auto &step : steps)
        command.arguments.push_back(step.toStdString());
    return command;
}

// A program started on its terminal, and its window.
struct Run {
    explicit Run(const launch::Command &command)
    {
        const auto started = run.start(command, launch::kTerminalColumns, launch::kTerminalRows);
        ok = bool(started);
        if (!ok)
            qWarning("%s: %s", started.program.c_str(), started.reason.c_str());
        window = std::make_unique<TVentana>(run, QStringLiteral("prueba"));
        window->show();
    }

    QString text() const { return window->Salida->text(); }
    bool ended() const { return window->windowTitle().endsWith(QStringLiteral("[terminado]")); }

    launch::TerminalRun run;
    std::unique_ptr<TVentana> window;
    bool ok = false;
};

QStringList buttonTexts(const QMessageBox *box)
{
    QStringList texts;
    for (const auto *button : box->buttons())
        texts << button->text();
    texts.sort();
    return texts;
}

// Typed as a keyboard sends it, a character a key (two UTF-16 halves for
// one past the Basic Multilingual Plane): QTest's own typing takes Latin-1
// only.
void type(QWidget *widget, const QString &text)
{
    for (const char32_t c : text.toUcs4()) {
        const QString typed = QString::fromUcs4(&c, 1);
        QKeyEvent press(QEvent::KeyPress, c < 0x80 && QChar::isLetterOrNumber(c) ? QChar::toUpper(c) : 0,
                        Qt::NoModifier, typed);
        QApplication::sendEvent(widget, &press);
    }
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool programGone(pid_t pid)
{
    return !QFile::exists(QStringLiteral("/proc/%1").arg(pid));
}

} // namespace

class TestVentana : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void showsWhatTheProgramWrites_data();
    void showsWhatTheProgramWrites();
    void burstIsShownWhileItRuns();
    void aLongLineStaysBounded();
    void programIsToldTheSizeShown();
    void typedLineReachesTheProgram();
    void controlKeysSendTheirBytes();
    void clearEmptiesTheWindow();
    void wheelOnTheAlternateScreenSendsArrows();
    void screenReadersHearWhatIsWritten();
    void doubleClickSetsThePrimarySelection();
    void controlCInterruptsOrCopies();
    void controlVPastesIntoTheProgram();
    void keysGoNowhereOnceEnded();
    void anEndThatCannotBeLearnt();
    void screenReadersMeetAFrameAndItsText();
    void screenReadersReadUntilTheWindowGoes();
    void title_data();
    void title();

    void enterAndEscapeCloseNothing();
    void closingWhileRunningAsks_data();
    void closingWhileRunningAsks();
    void closingAfterTheEndAsksNothing();
    void realCalculatorStoppedMidRun_data();
    void realCalculatorStoppedMidRun();
};

void TestVentana::cleanup()
{
    // Every program a test started has ended and been collected.
    QTRY_COMPARE(childrenOf(getpid()).size(), 0);
}

void TestVentana::showsWhatTheProgramWrites_data()
{
    QTest::addColumn<QList<QByteArray>>("steps");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain lines") << QList<QByteArray>{out("uno\ndos\n")}
                                 << u"uno\ndos\n\n"_qs + kEnd0;
    QTest::newRow("progress line") << QList<QByteArray>{out("10%\r20%\r30%\n")} << u"30%\n\n"_qs + kEnd0;
    QTest::newRow("stderr too") << QList<QByteArray>{out("a\n"), "err:" + QByteArray("b\n").toHex(), out("c\n")}
                                << u"a\nb\nc\n\n"_qs + kEnd0;
    QTest::newRow("not UTF-8, an escape sequence")
        << QList<QByteArray>{out("\x1b[32mbien\x1b[0m \xff\n")} << u"bien \uFFFD\n\n"_qs + kEnd0;
    QTest::newRow("no newline at the end") << QList<QByteArray>{out("sin fin")} << u"sin fin\n\n"_qs + kEnd0;
    QTest::newRow("nothing written") << QList<QByteArray>{} << kEnd0;
    QTest::newRow("status 2") << QList<QByteArray>{"err:" + QByteArray("entrada.txt:3: mal\n").toHex(), "exit:2"}
                              << u"entrada.txt:3: mal\n\nEl programa terminó con el estado 2."_qs;
    QTest::newRow("a signal") << QList<QByteArray>{"signal:" + QByteArray::number(SIGTERM)}
                              << u"El programa fue terminado por la señal SIGTERM (15)."_qs;
    QTest::newRow("the terminal's name") << QList<QByteArray>{"env:TERM"} << u"TERM=xterm-256color\n\n"_qs + kEnd0;
    // Whatever the program leaves on, the end line reads plainly.
    QTest::newRow("drawing characters left on") << QList<QByteArray>{out("uno\n\x1b(0")} << u"uno\n\n"_qs + kEnd0;
}

void TestVentana::showsWhatTheProgramWrites()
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

void TestVentana::burstIsShownWhileItRuns()
{
    // Far more than the window keeps, in one go; the program then waits, so
    // what is shown must have been read and drawn while it runs.
    QTemporaryDir dir;
    const QString go = dir.filePath(QStringLiteral("go"));
    constexpr int lines = 200000;
    Run r(printing({"lines:" + QByteArray::number(lines), "wait:" + QFile::encodeName(go)}));
    QVERIFY(r.ok);
    const QString last = QStringLiteral("line %1").arg(lines);
    QTRY_VERIFY_WITH_TIMEOUT(r.text().contains(last), 60000);
    QVERIFY(!r.ended());

    // The scrollback and the screen, and the first line kept follows on from
    // the ones dropped.
    const QStringList shown = r.text().split(u'\n');
    QVERIFY2(shown.size() <= TVentana::kScrollback + launch::kTerminalRows, qPrintable(QString::number(shown.size())));
    const QString first = shown.front();
    QVERIFY2(first.startsWith(u"line ") && first.mid(5).toInt() > lines - TVentana::kScrollback - launch::kTerminalRows,
             qPrintable(first));
    for (int i = 1; i < shown.size() && shown[i].startsWith(u"line "); ++i)
        QCOMPARE(shown[i].mid(5).toInt(), first.mid(5).toInt() + i);
    // Following the end: the last line is in view.
    const auto *bar = r.window->Salida->verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());

    QFile(go).open(QIODevice::WriteOnly);
    QTRY_VERIFY(r.ended());
    QVERIFY(r.text().endsWith(last + QStringLiteral("\n\n") + kEnd0));
}

void TestVentana::aLongLineStaysBounded()
{
    // 4 MB without a newline: it wraps into far more rows than are kept.
    constexpr int kBytes = 4 * 1000 * 1000;
    Run r(printing({out(QByteArray("inicio ")), "repeat:" + QByteArray::number(kBytes), out("\nfin\n")}));
    QVERIFY(r.ok);
    QTRY_VERIFY_WITH_TIMEOUT(r.ended(), 120000);
    const QString text = r.text();
    QVERIFY(text.endsWith(QStringLiteral("xxx\nfin\n\n") + kEnd0));
    QVERIFY2(text.size() < (TVentana::kScrollback + 30) * launch::kTerminalColumns, qPrintable(QString::number(text.size())));
}

void TestVentana::programIsToldTheSizeShown()
{
    // The program asks once the window is up, and again after a resize; each
    // time the answer must fit the view in whole cells.
    QTemporaryDir dir;
    const QString asked = dir.filePath(QStringLiteral("asked"));
    Run r(printing({"wait:" + QFile::encodeName(asked), "size", "resized", "size", "wait:" + QFile::encodeName(asked + u'2')}));
    QVERIFY(r.ok);
    QVERIFY(QTest::qWaitForWindowExposed(r.window.get()));
    QVERIFY(QFontInfo(r.window->Salida->font()).fixedPitch());

    const auto fits = [&] {
        const QSizeF cell = r.window->Salida->cellSize();
        const QSize view = r.window->Salida->viewport()->size();
        return QStringLiteral("size %1x%2").arg(int(view.width() / cell.width())).arg(int(view.height() / cell.height()));
    };
    QCOMPARE(fits(), QStringLiteral("size 80x25"));
    QFile(asked).open(QIODevice::WriteOnly);
    QTRY_VERIFY(r.text().contains(u"size "));
    QCOMPARE(r.text().split(u'\n').front(), fits());

    // Resizable, unlike the launcher; a size between two cells rounds down.
    QVERIFY(r.window->minimumSize() != r.window->maximumSize());
    const QSizeF cell = r.window->Salida->cellSize();
    r.window->resize(r.window->size() - QSize(int(cell.width() * 10.5), int(cell.height() * 5.5)));
    QTRY_COMPARE(r.text().count(u"size "), 2);
    QCOMPARE(r.text().split(u'\n').at(1), fits());
    QCOMPARE(fits(), QStringLiteral("size 69x19"));
    QFile(asked + u'2').open(QIODevice::WriteOnly);
    QTRY_VERIFY(r.ended());
}

void TestVentana::typedLineReachesTheProgram()
{
    // Through the terminal, which echoes it and hands the line over on Enter.
    Run r(printing({"read"}));
    QVERIFY(r.ok);
    QVERIFY(QTest::qWaitForWindowActive(r.window.get()));
    type(r.window->Salida, QStringLiteral("ángulo \U0001D6FC 1"));
    QTest::keyClick(r.window->Salida, Qt::Key_Backspace);
    QTest::keyClicks(r.window->Salida, QStringLiteral("2"));
    QTest::keyClick(r.window->Salida, Qt::Key_Return);
    QTRY_VERIFY(r.ended());
    QCOMPARE(r.text(), u"ángulo \U0001D6FC 2\nleído: ángulo \U0001D6FC 2\n\n"_qs + kEnd0);
}

void TestVentana::controlKeysSendTheirBytes()
{
    // Ctrl+I is a tab, Ctrl+J ends a line, and so does Ctrl+M, as the
    // terminal takes a carriage return.
    Run r(printing({"read", "read"}));
    QVERIFY(r.ok);
    QVERIFY(QTest::qWaitForWindowActive(r.window.get()));
    QTest::keyClicks(r.window->Salida, QStringLiteral("a"));
    QTest::keyClick(r.window->Salida, Qt::Key_I, Qt::ControlModifier);
    QTest::keyClicks(r.window->Salida, QStringLiteral("b"));
    QTest::keyClick(r.window->Salida, Qt::Key_J, Qt::ControlModifier);
    // The first line's answer before the next line is typed: the terminal
    // echoes what is typed at once, which could fall in front of it.
    // (The tab shows as the blanks to the next stop.)
    const QRegularExpression first(QStringLiteral("\nleído: a +b"));
    QTRY_VERIFY2(r.text().contains(first), qPrintable(r.text()));
    QTest::keyClicks(r.window->Salida, QStringLiteral("c"));
    QTest::keyClick(r.window->Salida, Qt::Key_M, Qt::ControlModifier);
    QTRY_VERIFY(r.ended());
    QVERIFY2(r.text().contains(QRegularExpression(first.pattern() + "\n")), qPrintable(r.text()));
    QVERIFY2(r.text().contains(u"leído: c\n"), qPrintable(r.text()));
}

void TestVentana::doubleClickSetsThePrimarySelection()
{
    if (!QApplication::clipboard()->supportsSelection())
        QSKIP("no primary selection here: run by x11.sh");
    Run r(printing({out("uno palabra tres\n")}));
    QVERIFY(r.ok);
    QTRY_VERIFY(r.ended());
    QApplication::clipboard()->clear(QClipboard::Selection);
    const QSizeF cell = r.window->Salida->cellSize();
    QTest::mouseDClick(r.window->Salida->viewport(), Qt::LeftButton, {},
                       QPoint(int(cell.width() * 6.5), int(cell.height() * 0.5)));
    QCOMPARE(r.window->Salida->selectedText(), QStringLiteral("palabra"));
    QTRY_COMPARE(QApplication::clipboard()->text(QClipboard::Selection), QStringLiteral("palabra"));
}

void TestVentana::clearEmptiesTheWindow()
{
    // clear(1) goes by TERM: with the window's, it empties the scrollback
    // too, as in xterm.
    Run r(launch::Command {"/bin/sh", {"-c", "i=0; while [ $i -lt 100 ]; do echo $i; i=$((i+1)); done; clear"}, std::nullopt});
    QVERIFY(r.ok);
    QTRY_VERIFY(r.ended());
    QCOMPARE(r.text(), kEnd0);
}

void TestVentana::wheelOnTheAlternateScreenSendsArrows()
{
    // The program reads a line on the alternate screen: the wheel turned
    // there is arrow keys, which the terminal echoes as it takes them.
    QTemporaryDir dir;
    Run r(printing({out("antes\n\x1b[?1049hlisto "), "read", "wait:" + QFile::encodeName(dir.filePath(QStringLiteral("fin")))}));
    QVERIFY(r.ok);
    QVERIFY(QTest::qWaitForWindowExposed(r.window.get()));
    QTRY_VERIFY(r.text().contains(u"listo"));
    QWidget *view = r.window->Salida->viewport();
    const QPoint middle = view->rect().center();
    QWheelEvent up(middle, view->mapToGlobal(middle), {}, {0, 120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &up);
    QWheelEvent down(middle, view->mapToGlobal(middle), {}, {0, -120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &down);
    const QString arrows = QStringLiteral("^[[A").repeated(QApplication::wheelScrollLines())
        + QStringLiteral("^[[B").repeated(QApplication::wheelScrollLines());
    QTRY_VERIFY2(r.text().contains(QStringLiteral("listo ") + arrows), qPrintable(r.text()));
    QFile(dir.filePath(QStringLiteral("fin"))).open(QIODevice::WriteOnly);
    QTest::keyClick(r.window->Salida, Qt::Key_Return);
    QTRY_VERIFY(r.ended());
}

void TestVentana::screenReadersHearWhatIsWritten()
{
    // What a screen reader is told, change by change, adds up to the text it
    // reads: lines written after the window is up, and lines that leave the
    // scrollback's top.
    // Only where screen readers are heard: tests/ventana/x11.sh runs it
    // with the accessibility bus.
    if (qEnvironmentVariableIsEmpty("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
        QSKIP("no accessibility bus: run by x11.sh");
    static QString heard;
    static QObject *view = nullptr;
    heard.clear();
    const auto previous = QAccessible::installUpdateHandler([](QAccessibleEvent *event) {
        if (event->object() != view)
            return;
        if (event->type() == QAccessible::TextInserted) {
            const auto *inserted = static_cast<QAccessibleTextInsertEvent *>(event);
            heard.insert(inserted->changePosition(), inserted->textInserted());
        } else if (event->type() == QAccessible::TextRemoved) {
            const auto *removed = static_cast<QAccessibleTextRemoveEvent *>(event);
            heard.remove(removed->changePosition(), removed->textRemoved().size());
        } else if (event->type() == QAccessible::TextUpdated) {
            const auto *updated = static_cast<QAccessibleTextUpdateEvent *>(event);
            heard.replace(updated->changePosition(), updated->textRemoved().size(), updated->textInserted());
        }
    });

    QTemporaryDir dir;
    const QString start = dir.filePath(QStringLiteral("start"));
    const QString go = dir.filePath(QStringLiteral("go"));
    const QString more = dir.filePath(QStringLiteral("more"));
    Run r(printing({"wait:" + QFile::encodeName(start), out("primera\n"), "wait:" + QFile::encodeName(go),
                    out("segunda\rSEG\n"), "wait:" + QFile::encodeName(more),
                    "lines:" + QByteArray::number(TVentana::kScrollback + 100)}));
    view = r.window->Salida;
    QVERIFY(r.ok);
    // The bridge to the bus comes up with the first window.
    QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 20000);
    QFile(start).open(QIODevice::WriteOnly);
    QTRY_COMPARE(heard, QStringLiteral("primera"));
    QFile(go).open(QIODevice::WriteOnly);
    QTRY_COMPARE(heard, QStringLiteral("primera\nSEGunda"));
    QFile(more).open(QIODevice::WriteOnly);
    QTRY_VERIFY_WITH_TIMEOUT(r.ended(), 60000);
    QTRY_COMPARE(heard, r.text());
    QVERIFY(heard.endsWith(kEnd0));
    QVERIFY(!heard.startsWith(u"primera"));

    view = nullptr;
    QAccessible::installUpdateHandler(previous);
}

void TestVentana::controlCInterruptsOrCopies()
{
    QTemporaryDir dir;
    Run r(printing({out("copiame\n"), "wait:" + QFile::encodeName(dir.filePath(QStringLiteral("never")))}));
    QVERIFY(r.ok);
    QVERIFY(QTest::qWaitForWindowActive(r.window.get()));
    QTRY_VERIFY(r.text().startsWith(u"copiame"));

    // With text selected, Ctrl+C copies it and the program goes on.
    QApplication::clipboard()->clear();
    QTest::keyClick(r.window->Salida, Qt::Key_A, Qt::ControlModifier);
    QVERIFY(r.window->Salida->hasSelection());
    QTest::keyClick(r.window->Salida, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("copiame"));
    QVERIFY(!r.window->Salida->hasSelection());
    QVERIFY(r.run.running());
    QVERIFY(!r.run.reap());

    // Ctrl+Shift+C always copies.
    QTest::keyClick(r.window->Salida, Qt::Key_A, Qt::ControlModifier);
    QApplication::clipboard()->clear();
    QTest::keyClick(r.window->Salida, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("copiame"));
    QVERIFY(r.run.running());

    // Without a selection, it interrupts the program, as a terminal does.
    QTest::mouseClick(r.window->Salida->viewport(), Qt::LeftButton);
    QVERIFY(!r.window->Salida->hasSelection());
    QTest::keyClick(r.window->Salida, Qt::Key_C, Qt::ControlModifier);
    QTRY_VERIFY(r.ended());
    QVERIFY(r.text().endsWith(u"El programa fue terminado por la señal SIGINT (2)."));
}

void TestVentana::controlVPastesIntoTheProgram()
{
    Run r(printing({"read", "read"}));
    QVERIFY(r.ok);
    QVERIFY(QTest::qWaitForWindowActive(r.window.get()));
    QApplication::clipboard()->setText(QStringLiteral("pegado\n"));
    QTest::keyClick(r.window->Salida, Qt::Key_V, Qt::ControlModifier);
    QApplication::clipboard()->setText(QStringLiteral("otra vez\n"));
    QTest::keyClick(r.window->Salida, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(r.ended());
    QVERIFY2(r.text().contains(u"leído: pegado\n") && r.text().contains(u"leído: otra vez\n"), qPrintable(r.text()));
}

void TestVentana::keysGoNowhereOnceEnded()
{
    // A child the program left on the terminal reads what reaches it; once
    // the program has ended, nothing typed or pasted does. What the test
    // writes itself afterwards shows that the child was listening.
    QTemporaryDir dir;
    const QString heard = dir.filePath(QStringLiteral("oído"));
    Run r(printing({"leave:" + QFile::encodeName(heard), out("fin\n")}));
    QVERIFY(r.ok);
    QTRY_VERIFY(r.ended());
    const QString before = r.text();
    QTest::keyClicks(r.window->Salida, QStringLiteral("abc"));
    QTest::keyClick(r.window->Salida, Qt::Key_Return);
    QTest::keyClick(r.window->Salida, Qt::Key_D, Qt::ControlModifier);
    QApplication::clipboard()->setText(QStringLiteral("pegado\n"));
    QTest::keyClick(r.window->Salida, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(r.window->Salida, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::mouseClick(r.window->Salida->viewport(), Qt::MiddleButton);
    QCOMPARE(r.run.writeInput("marca\n"), std::size_t(6));
    QTRY_VERIFY(contents(heard).contains("marca\n"));
    QCOMPARE(contents(heard), QByteArray("marca\n"));
    QCOMPARE(r.text(), before);
    QVERIFY(r.text().endsWith(kEnd0));
}

void TestVentana::anEndThatCannotBeLearnt()
{
    // With SIGCHLD ignored the system collects our children itself: a run's
    // end is then known, but not how it went, and that is no success.
    struct IgnoredChildren {
        IgnoredChildren() { std::signal(SIGCHLD, SIG_IGN); }
        ~IgnoredChildren() { std::signal(SIGCHLD, SIG_DFL); }
    } ignored;
    {
        Run r(printing({out("hecho\n")}));
        QVERIFY(r.ok);
        QTRY_VERIFY(r.ended());
        QVERIFY2(r.text().startsWith(u"hecho\n\nEl programa terminó, pero no se pudo saber cómo ("), qPrintable(r.text()));
    }
    QTemporaryDir dir;
    launch::TerminalRun run;
    QVERIFY(run.start(printing({"wait:" + QFile::encodeName(dir.filePath(QStringLiteral("never")))}),
                      launch::kTerminalColumns, launch::kTerminalRows));
    const launch::Ending ending = run.hangUpAndReap();
    QCOMPARE(ending.unknown, ECHILD);
    QVERIFY(launch::describeEnd(ending) != launch::describeEnd(launch::Ending {}));
}

void TestVentana::screenReadersMeetAFrameAndItsText()
{
    Run r(printing({out("hola\n")}));
    QTRY_VERIFY(r.ended());
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(r.window.get());
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("prueba [terminado]"));
    QAccessibleInterface *text = QAccessible::queryAccessibleInterface(r.window->Salida);
    QVERIFY(text);
    QCOMPARE(text->role(), QAccessible::Terminal);
    QCOMPARE(text->text(QAccessible::Name), QStringLiteral("Salida del programa"));
    QVERIFY(text->textInterface());
    QVERIFY(text->textInterface()->text(0, text->textInterface()->characterCount()).startsWith(u"hola"));
}

void TestVentana::screenReadersReadUntilTheWindowGoes()
{
    // A screen reader holds the view's accessible interface and may read
    // through it for as long as the view is there: down to the window's last
    // moment, when the view is hidden with it. What it reads then (the end
    // line, written since it last read) must still be there: the view, and
    // what screen readers hold of it, go before the screen they read. A read
    // of a screen already gone is what the AddressSanitizer build tells.
    struct Reader : QObject {
        QAccessibleInterface *view = nullptr;
        QStringList read;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Hide && view && view->isValid() && watched == view->object())
                read << view->textInterface()->text(0, view->textInterface()->characterCount());
            return false;
        }
    } reader;

    Run r(printing({out("adiós\n")}));
    QVERIFY(r.ok);
    reader.view = QAccessible::queryAccessibleInterface(r.window->Salida);
    QVERIFY(reader.view && reader.view->textInterface());
    r.window->Salida->installEventFilter(&reader);
    QTRY_VERIFY(r.ended());
    r.window.reset();
    for (const QString &text : std::as_const(reader.read))
        QVERIFY2(text == u"adiós\n\n"_qs + kEnd0, qPrintable(text));
}

void TestVentana::title_data()
{
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<QByteArray>("directory");
    QTest::addColumn<QString>("title");
    QTest::newRow("path run") << QByteArray("/opt/osmira/./osmira.exe")
                              << QList<QByteArray>{"-i", "/datos/entrada.txt", "-o", "salida.txt"} << QByteArray()
                              << "osmira.exe -i /datos/entrada.txt -o salida.txt";
    QTest::newRow("spaces and quotes") << QByteArray("/o/./osmira.exe")
                                       << QList<QByteArray>{"-i", "/mis datos/a.txt", "-o", "it's"} << QByteArray()
                                       << "osmira.exe -i '/mis datos/a.txt' -o 'it'\\''s'";
    QTest::newRow("empty output") << QByteArray("/o/./osmira.exe") << QList<QByteArray>{"-i", "/a", "-o", ""}
                                  << QByteArray() << "osmira.exe -i /a -o ''";
    QTest::newRow("newline") << QByteArray("/o/./osmira.exe") << QList<QByteArray>{"-i", "a\nb", "-o", "c"}
                             << QByteArray() << u"osmira.exe -i a\u240Ab -o c"_qs;
    QTest::newRow("default files, in that folder")
        << QByteArray("/o/./osmira.exe") << QList<QByteArray>{} << QByteArray("/home/ana/imagen 3")
        << "osmira.exe (/home/ana/imagen 3)";
}

void TestVentana::title()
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

void TestVentana::enterAndEscapeCloseNothing()
{
    QTemporaryDir dir;
    Run r(printing({"wait:" + QFile::encodeName(dir.filePath(QStringLiteral("go")))}));
    QVERIFY(QTest::qWaitForWindowActive(r.window.get()));
    QTest::keyClick(r.window->Salida, Qt::Key_Return);
    QTest::keyClick(r.window->Salida, Qt::Key_Escape);
    QCoreApplication::processEvents();
    QVERIFY(r.window->isVisible());
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(r.run.running());
    QFile(dir.filePath(QStringLiteral("go"))).open(QIODevice::WriteOnly);
    QTRY_VERIFY(r.ended());
    QTest::keyClick(r.window->Salida, Qt::Key_Escape);
    QVERIFY(r.window->isVisible());
}

void TestVentana::closingWhileRunningAsks_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("ends");
    QTest::newRow("Yes") << "Yes" << true;
    QTest::newRow("No") << "No" << false;
    QTest::newRow("Enter") << "Enter" << false;
    QTest::newRow("Esc") << "Esc" << false;
}

void TestVentana::closingWhileRunningAsks()
{
    QFETCH(QString, answer);
    QFETCH(bool, ends);
    QTemporaryDir dir;
    Run r(printing({out("trabajando\n"), "wait:" + QFile::encodeName(dir.filePath(QStringLiteral("never")))}));
    QTRY_VERIFY(r.text().startsWith(u"trabajando"));
    const auto pids = childrenOf(getpid());
    QCOMPARE(pids.size(), 1);
    const pid_t program = pids.front().pid;

    bool asked = false;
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
        // Gone at once; the program is collected as it goes.
        QVERIFY(!r.window->isVisible());
        QTRY_VERIFY(!r.run.running());
        const auto ending = r.run.reap();
        QVERIFY(ending && ending->signalled);
        QCOMPARE(ending->signalName, std::string("SIGHUP"));
        QVERIFY(programGone(program));
    } else {
        QVERIFY(r.window->isVisible());
        QVERIFY(r.run.running());
        QCOMPARE(kill(program, 0), 0);
        QVERIFY(r.text().startsWith(u"trabajando"));
        // Still shown, still read: ended as any run ends.
        QFile(dir.filePath(QStringLiteral("never"))).open(QIODevice::WriteOnly);
        QTRY_VERIFY(r.ended());
    }
}

void TestVentana::closingAfterTheEndAsksNothing()
{
    Run r(printing({out("listo\n")}));
    QTRY_VERIFY(r.ended());
    r.window->close();
    QVERIFY(!r.window->isVisible());
    QVERIFY(!QApplication::activeModalWidget());
}

void TestVentana::realCalculatorStoppedMidRun_data()
{
    QTest::addColumn<bool>("byClosing");  // else by Ctrl+C
    QTest::addColumn<QString>("signal");
    QTest::newRow("the window closed: hung up") << true << "SIGHUP";
    QTest::newRow("Ctrl+C: interrupted") << false << "SIGINT";
}

void TestVentana::realCalculatorStoppedMidRun()
{
    QFETCH(bool, byClosing);
    QFETCH(QString, signal);
    // The calculator reads from a pipe that we keep open, so it is surely
    // mid-run, with its temporary file beside the output, when the window is
    // closed.
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("entrada"));
    const QString output = dir.filePath(QStringLiteral("salida.txt"));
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
    const int writer = open(QFile::encodeName(input).constData(), O_WRONLY | O_CLOEXEC);
    QVERIFY(writer >= 0);
    const QByteArray line = "2021-07-14T11:02:37.418Z 35.3060657 -1.6735740 327.8 5712385.72 -562117.55 4137592.60\n";
    QCOMPARE(write(writer, line.constData(), size_t(line.size())), ssize_t(line.size()));
    // Its temporary file has no name: it shows among the calculator's open
    // files, in the output's folder, beside the pipe.
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    const auto writing = [&] {
        for (const Child &child : childrenOf(getpid())) {
            if (child.name != "osmira.exe")
                continue;
            for (const OpenFile &file : filesOpenIn(child.pid, folder)) {
                if (!file.path.endsWith("/entrada") && !file.path.endsWith("/salida.txt"))
                    return true;
            }
        }
        return false;
    };
    QTRY_VERIFY(writing());

    if (byClosing) {
        onNextModal([](QWidget *box) {
            QTest::mouseClick(qobject_cast<QMessageBox *>(box)->button(QMessageBox::Yes), Qt::LeftButton);
        });
        r.window->close();
    } else {
        QTest::keyClick(r.window->Salida, Qt::Key_C, Qt::ControlModifier);
        QTRY_VERIFY(r.ended());
        QVERIFY(r.text().endsWith(QStringLiteral("El programa fue terminado por la señal %1 (%2).")
                                      .arg(signal).arg(signal == u"SIGINT" ? SIGINT : SIGHUP)));
    }
    close(writer);

    QTRY_VERIFY(!r.run.running());
    const auto ending = r.run.reap();
    QVERIFY(ending && ending->signalled);
    QCOMPARE(QString::fromStdString(ending->signalName), signal);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden),
             (QStringList{"entrada", "salida.txt"}));
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("resultados anteriores\n"));
}

QTEST_MAIN(TestVentana)
#include "tst_ventana.moc"
