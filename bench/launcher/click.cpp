// How long "Ejecutar" takes to get the calculator running: from just before a
// click on the real button of the real window to the first line of the
// calculator's main(), which the console window of the run starts before it
// builds its window. The recording stand-in sits beside this program as
// osmira.exe, where the window looks for the calculator, with the console
// beside it, and writes down when it started; both times are CLOCK_MONOTONIC.
//
// Next to it, the floor: the same program started by a bare posix_spawn() from
// this process, with no window and no click, which is what the machine itself
// needs to get it to main().
//
//   clickbench [--rounds N]

#include "children.h"
#include "osmiragui.h"
#include "recording.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

qint64 now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

int fail(const char *why)
{
    std::fprintf(stderr, "clickbench: %s\n", why);
    return 1;
}

// Milliseconds from the click to the calculator's start, or nothing if it did
// not start, or its console did not say that it had.
std::optional<double> clickOnce(TForm1 &form, const QString &recordPath)
{
    QFile::remove(recordPath);
    // A start that fails is told in the error box, whose own event loop would
    // hold the bench: the box is closed here, and the round has failed.
    bool failed = false;
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            std::fprintf(stderr, "clickbench: %s\n", qPrintable(box->text()));
            failed = true;
            box->reject();
        }
    });
    boxes.start(10);

    const qint64 clicked = now();
    QTest::mouseClick(form.BotonEjecutar, Qt::LeftButton);
    const auto record = waitForRecording(recordPath);
    // Each click opened a console: once its window has said so, close it
    // before the next round. The console's own time is 10 s.
    const bool concluded = QTest::qWaitFor(
        [&] { return form.findChildren<QObject *>(QStringLiteral("ArranqueEnCurso")).isEmpty(); }, 15000);
    boxes.stop();
    endConsoles();
    if (!record || !concluded || failed)
        return std::nullopt;
    return static_cast<double>(record->startedNs - clicked) / 1e6;
}

std::optional<double> spawnOnce(const QByteArray &calculator, const QString &recordPath)
{
    QFile::remove(recordPath);
    char *argv[] = {const_cast<char *>(calculator.constData()), nullptr};
    pid_t pid = 0;
    const qint64 spawned = now();
    if (posix_spawn(&pid, calculator.constData(), nullptr, nullptr, argv, environ) != 0)
        return std::nullopt;
    const auto record = waitForRecording(recordPath);
    waitpid(pid, nullptr, 0);
    if (!record)
        return std::nullopt;
    return static_cast<double>(record->startedNs - spawned) / 1e6;
}

// The value below which `fraction` of the sorted `values` lie (nearest rank).
double rank(const std::vector<double> &sorted, double fraction)
{
    const auto at = static_cast<size_t>(fraction * static_cast<double>(sorted.size()) + 0.999999);
    return sorted[std::clamp<size_t>(at, 1, sorted.size()) - 1];
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    int rounds = 200;
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() == 3 && arguments[1] == QStringLiteral("--rounds"))
        rounds = arguments[2].toInt();
    else if (arguments.size() != 1)
        return fail("usage: clickbench [--rounds N]");
    if (rounds < 1)
        return fail("the number of rounds must be positive");

    // A click that cannot start the calculator would wait in a message box.
    const QString calculator = QApplication::applicationDirPath() + QStringLiteral("/osmira.exe");
    if (!QFileInfo(calculator).isExecutable())
        return fail("the recorder must sit beside this program as osmira.exe");

    QTemporaryDir files;
    const QString input = files.filePath(QStringLiteral("entrada.txt"));
    // The window only checks that the input opens; the stand-in never reads it.
    if (QFile inputFile(input); !files.isValid() || !inputFile.open(QIODevice::WriteOnly))
        return fail("cannot write the input file");
    const QString recordPath = files.filePath(QStringLiteral("record"));
    qputenv("OSMIRA_RECORD", QFile::encodeName(recordPath));

    TForm1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return fail("the window was not shown");
    form.ArchivoEntrada->setText(input);
    form.ArchivoSalida->setText(files.filePath(QStringLiteral("salida.txt")));

    // The first click pays for what is done only once (pages of the handler,
    // the recorder's first load); it is shown apart. Clicks and bare starts
    // take turns, so that whatever else the machine does falls on both.
    const auto first = clickOnce(form, recordPath);
    if (!first)
        return fail("a click did not start the calculator, or its console did not say it had");
    std::vector<double> clicks, spawns;
    for (int round = 0; round < rounds; ++round) {
        const auto click = clickOnce(form, recordPath);
        const auto spawn = spawnOnce(QFile::encodeName(calculator), recordPath);
        if (!click)
            return fail("a click did not start the calculator, or its console did not say it had");
        if (!spawn)
            return fail("the calculator did not start");
        clicks.push_back(*click);
        spawns.push_back(*spawn);
    }

    std::printf("start of the calculator's main(), %d rounds after a first click\n", rounds);
    std::printf("%-16s %8s %8s %8s %8s\n", "ms from", "median", "p90", "max", "first");
    for (auto *samples : {&clicks, &spawns})
        std::sort(samples->begin(), samples->end());
    std::printf("%-16s %8.2f %8.2f %8.2f %8.2f\n", "click", rank(clicks, 0.5), rank(clicks, 0.9),
                clicks.back(), *first);
    std::printf("%-16s %8.2f %8.2f %8.2f\n", "posix_spawn", rank(spawns, 0.5), rank(spawns, 0.9),
                spawns.back());
    return 0;
}
