// The launch logic against real files and a real program: the recording
// stand-in calculator, copied where the launcher looks for the calculator.
// Every start is tried both ways: directly, and through the console program,
// which runs the calculator on a terminal of its own in the run's window; the
// latter started and watched as the launcher does it (osmiragui's
// arrancarEnConsola).

#include "arranque.h"
#include "children.h"
#include "launch.h"
#include "recording.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::string_literals;

namespace {

std::string bytes(const QByteArray &b) { return b.toStdString(); }
std::string bytes(const QString &s) { return QFile::encodeName(s).toStdString(); }

// Gone, or ended and waiting for a parent that is not us to collect it.
bool processEnded(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

// The process named `name` whose command line mentions `word`; 0 if none.
pid_t processRunning(const QByteArray &name, const QString &word)
{
    const auto pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name && cmdline.open(QIODevice::ReadOnly)
            && cmdline.readAll().contains(QFile::encodeName(word)) && !processEnded(pid_t(pid.toInt())))
            return pid_t(pid.toInt());
    }
    return 0;
}

int openDescriptorCount()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

// The calculator's folder, with the recorder standing in for it, and a
// separate current directory for the launcher, as when it is started from
// elsewhere.
class Fixture
{
public:
    Fixture()
    {
        QVERIFY(programDir.isValid() && workDir.isValid());
        QVERIFY(installRecorder(programDir.path(), recordPath()));
        QVERIFY(QDir::setCurrent(workDir.path()));
    }
    ~Fixture() { QDir::setCurrent(previous); }

    QString recordPath() const { return programDir.filePath(QStringLiteral("record")); }
    std::string program() const { return bytes(programDir.path()) + "/"; }
    std::string here() const { return bytes(workDir.path()); }

    QTemporaryDir programDir;
    QTemporaryDir workDir;
    QString previous = QDir::currentPath();
};

bool touch(const std::string &path)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd >= 0 && close(fd) == 0;
}

// A start through the console `console` as the launcher makes it, watched
// from the event loop, which runs here until the start is concluded.
launch::StartResult startAsTheLauncher(const std::string &console, const launch::Command &command)
{
    QObject owner;
    std::optional<launch::StartResult> result;
    arrancarEnConsola(&owner, console, command, [&](const launch::StartResult &started) { result = started; });
    // The console's own time comes first: one more is only for a machine
    // under load.
    const int limit = 2 * int(launch::kConsoleAnswerTime.count());
    if (!QTest::qWaitFor([&] { return result.has_value(); }, limit))
        return {ETIMEDOUT, "no end to the start in twice the console's time", console};
    return *result;
}

// How a test starts the command: as the launcher did before it had a console
// window, or as it does now.
enum class Through { Directly, Console };

launch::StartResult start(Through through, const std::string &programDir, const launch::Command &command)
{
    if (through == Through::Console)
        return startAsTheLauncher(launch::consolePath(programDir), command);
    return launch::startDetached(command);
}

// Adds the columns and two rows for each case that `rows` adds: one started
// directly, one through the console.
void bothWays(const std::function<void(const char *, Through)> &rows)
{
    rows("directly", Through::Directly);
    rows("console", Through::Console);
}

} // namespace

Q_DECLARE_METATYPE(Through)

class TestLaunch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void placeholder_data();
    void placeholder();

    void inputCheck_data();
    void inputCheck();
    void inputCheckNeverBlocksOnAFifo();
    void unreadableInputIsRefused();

    void calculatorBesideTheLauncherRuns();

    void pathRunPassesPathsByteForByte_data();
    void pathRunPassesPathsByteForByte();
    void argumentHoldingNulIsRefused_data();
    void argumentHoldingNulIsRefused();
    void defaultRunHasNoArgumentsAndOurDirectory_data();
    void defaultRunHasNoArgumentsAndOurDirectory();

    void failedStartIsReported_data();
    void failedStartIsReported();

    void windowThatDiesBeforeShowingIsTold_data();
    void windowThatDiesBeforeShowingIsTold();
    void windowWithoutADisplayIsTold();
    void runGoesOnWhenTheLauncherIsGone_data();
    void runGoesOnWhenTheLauncherIsGone();
    void launcherStartedWithoutAStreamGetsDevNull_data();
    void launcherStartedWithoutAStreamGetsDevNull();
    void childInheritsNothingOfOurs_data();
    void childInheritsNothingOfOurs();
    void neverWaitsForTheProgram_data();
    void neverWaitsForTheProgram();
    void manyStartsLeaveNoZombie();
    void manyConsolesLeaveNoZombie();
};

void TestLaunch::initTestCase()
{
    QVERIFY(QFile::exists(QStringLiteral(OSMIRA_RECORDER)));
    QVERIFY(QFile::exists(QStringLiteral(OSMIRA_CONSOLE)));
}

void TestLaunch::cleanup()
{
    endConsoles();
}

void TestLaunch::placeholder_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("isPlaceholder");
    QTest::newRow("as shown") << QByteArray("ArchivoDeEntrada") << true;
    QTest::newRow("lower case") << QByteArray("archivodeentrada") << false;
    QTest::newRow("leading space") << QByteArray(" ArchivoDeEntrada") << false;
    QTest::newRow("trailing space") << QByteArray("ArchivoDeEntrada ") << false;
    QTest::newRow("output's placeholder") << QByteArray("ArchivoDeSalida") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestLaunch::placeholder()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, isPlaceholder);
    QCOMPARE(launch::isInputPlaceholder(bytes(text)), isPlaceholder);
}

void TestLaunch::inputCheck_data()
{
    // Each row names a path relative to a folder that holds: a file "datos.txt",
    // a folder "carpeta", links to both, a dangling link and a socket.
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("regular file") << QByteArray("datos.txt") << true;
    QTest::newRow("link to a file") << QByteArray("enlace-datos") << true;
    QTest::newRow("through a folder") << QByteArray("carpeta/../datos.txt") << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("missing") << QByteArray("no-existe.txt") << false;
    QTest::newRow("folder") << QByteArray("carpeta") << false;
    QTest::newRow("link to a folder") << QByteArray("enlace-carpeta") << false;
    QTest::newRow("dangling link") << QByteArray("enlace-roto") << false;
    QTest::newRow("socket") << QByteArray("socket") << false;
    QTest::newRow("device") << QByteArray("/dev/null") << false;
    QTest::newRow("file name cut by a NUL") << QByteArray("datos.txt\0x", 11) << false;
}

void TestLaunch::inputCheck()
{
    QFETCH(QByteArray, path);
    QFETCH(bool, accepted);
    Fixture f;
    QVERIFY(touch("datos.txt"));
    QVERIFY(QDir().mkdir(QStringLiteral("carpeta")));
    QVERIFY(QFile::link(QStringLiteral("datos.txt"), QStringLiteral("enlace-datos")));
    QVERIFY(QFile::link(QStringLiteral("carpeta"), QStringLiteral("enlace-carpeta")));
    QVERIFY(QFile::link(QStringLiteral("falta"), QStringLiteral("enlace-roto")));
    const int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "socket");
    QCOMPARE(bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);

    const int descriptors = openDescriptorCount();
    QCOMPARE(launch::canOpenInput(bytes(path)), accepted);
    QCOMPARE(openDescriptorCount(), descriptors);
    close(sock);
}

void TestLaunch::inputCheckNeverBlocksOnAFifo()
{
    // With no writer, opening a FIFO for reading would wait forever; if the
    // check did, this test would hang until its time-out.
    Fixture f;
    QCOMPARE(mkfifo("tuberia", 0644), 0);
    QVERIFY(!launch::canOpenInput("tuberia"));
}

void TestLaunch::unreadableInputIsRefused()
{
    Fixture f;
    QVERIFY(touch("secreto.txt"));
    QVERIFY(touch("publico.txt"));
    QCOMPARE(chmod("secreto.txt", 0), 0);
    QCOMPARE(chmod(".", 0755), 0);

    // Root reads any file, so ask as an ordinary user, from a child of ours:
    // the readable file must pass and the other one must not.
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(4);
        _exit((launch::canOpenInput("publico.txt") ? 0 : 1) | (launch::canOpenInput("secreto.txt") ? 2 : 0));
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

void TestLaunch::calculatorBesideTheLauncherRuns()
{
    // Whatever our current directory, the program that runs is the one in
    // the folder of the running executable (the recorder sits beside this
    // test as osmira.exe), and runs there.
    Fixture f;
    std::string ours;
    QVERIFY(launch::programDirectory(ours));
    const auto started = launch::startDetached(launch::pathRun(ours, "/dev/null", "x"));
    QVERIFY2(started, started.reason.c_str());
    const auto record = waitForRecording(f.recordPath());
    QVERIFY(record);
    const QString besideUs = QCoreApplication::applicationDirPath();
    QCOMPARE(QFile::decodeName(record->executable), besideUs + QStringLiteral("/osmira.exe"));
    QCOMPARE(QFile::decodeName(record->workingDirectory), besideUs);
}

void TestLaunch::pathRunPassesPathsByteForByte_data()
{
    // The input is a file of that name created in the launcher's current
    // directory; the output goes as typed.
    QTest::addColumn<Through>("through");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");
    const QByteArray longName = QByteArray(200, 'n');
    bothWays([&](const char *way, Through through) {
        const auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s, %s", name, way) << through; };
        row("plain") << QByteArray("entrada.txt") << QByteArray("salida.txt");
        row("spaces") << QByteArray("mi entrada.txt") << QByteArray("mi salida.txt");
        row("quotes") << QByteArray("dice \"hola\" y 'adios'") << QByteArray("x\" -i \"otro");
        row("leading dash") << QByteArray("-o") << QByteArray("-x");
        row("looks like the console's options") << QByteArray("--cwd") << QByteArray("--");
        row("command substitution") << QByteArray("$(touch canary)") << QByteArray("$(touch canary)`touch canary`");
        row("shell operators") << QByteArray("a;touch canary") << QByteArray("b|touch canary&");
        row("backslash") << QByteArray("a\\b\\") << QByteArray("c:\\salida\\");
        row("newline") << QByteArray("linea\nnueva") << QByteArray("otra\nlinea");
        row("tab") << QByteArray("a\tb") << QByteArray("c\td");
        row("non-ASCII UTF-8") << QByteArray("ángulos ñ €.txt") << QByteArray("salida-ü.txt");
        row("byte 0xFF") << QByteArray("datos-\xff.txt") << QByteArray("\xfe-salida");
        row("long path") << (longName + '/' + longName + '/' + longName + '/' + longName)
                         << (longName + '/' + longName + '/' + longName);
        row("empty output") << QByteArray("entrada.txt") << QByteArray();
        row("absolute input") << QByteArray("/dev/null") << QByteArray("salida");
    });
}

void TestLaunch::pathRunPassesPathsByteForByte()
{
    QFETCH(Through, through);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    Fixture f;
    const bool absolute = input.startsWith('/');
    if (!absolute) {
        const qsizetype slash = input.lastIndexOf('/');
        if (slash > 0)
            QVERIFY(QDir().mkpath(QFile::decodeName(input.left(slash))));
        QVERIFY(touch(bytes(input)));
    }

    const auto started = start(through, f.program(), launch::pathRun(f.program(), bytes(input), bytes(output)));
    QVERIFY2(started, started.reason.c_str());

    const auto record = waitForRecording(f.recordPath());
    QVERIFY(record);
    const QByteArray expectedInput = absolute ? input : QByteArray::fromStdString(f.here()) + '/' + input;
    QCOMPARE(record->arguments, (QList<QByteArray>{"-i", expectedInput, "-o", output}));
    QCOMPARE(record->workingDirectory, QFile::encodeName(f.programDir.path()));
    QVERIFY(!QFile::exists(f.programDir.filePath(QStringLiteral("canary"))));
    QVERIFY(!QFile::exists(QStringLiteral("canary")));
    // QTemporaryDir cannot remove a name that is not UTF-8.
    if (!absolute)
        unlink(bytes(input).c_str());
}

void TestLaunch::argumentHoldingNulIsRefused_data()
{
    QTest::addColumn<Through>("through");
    bothWays([](const char *way, Through through) { QTest::newRow(way) << through; });
}

void TestLaunch::argumentHoldingNulIsRefused()
{
    QFETCH(Through, through);
    Fixture f;
    QVERIFY(touch("entrada.txt"));
    const auto started = start(through, f.program(), launch::pathRun(f.program(), "entrada.txt", "sal\0ida"s));
    QVERIFY(!started);
    QCOMPARE(started.error, EINVAL);
    // Refused before anything was spawned.
    QCOMPARE(childrenOf(getpid()).size(), 0);
    QVERIFY(!QFile::exists(f.recordPath()));
}

void TestLaunch::defaultRunHasNoArgumentsAndOurDirectory_data()
{
    QTest::addColumn<Through>("through");
    bothWays([](const char *way, Through through) { QTest::newRow(way) << through; });
}

void TestLaunch::defaultRunHasNoArgumentsAndOurDirectory()
{
    QFETCH(Through, through);
    Fixture f;
    const auto started = start(through, f.program(), launch::defaultRun(f.program()));
    QVERIFY2(started, started.reason.c_str());
    const auto record = waitForRecording(f.recordPath());
    QVERIFY(record);
    QVERIFY(record->arguments.isEmpty());
    QCOMPARE(record->workingDirectory, QByteArray::fromStdString(f.here()));
}

void TestLaunch::failedStartIsReported_data()
{
    QTest::addColumn<Through>("through");
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("failed");  // the program the failure names
    bothWays([](const char *way, Through through) {
        const auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s, %s", name, way) << through; };
        row("missing") << "missing" << ENOENT << "osmira.exe";
        row("not executable") << "not executable" << EACCES << "osmira.exe";
        row("text without #!") << "text" << ENOEXEC << "osmira.exe";
        row("a folder named osmira.exe") << "folder" << EACCES << "osmira.exe";
        row("working directory gone") << "no directory" << ENOENT << "osmira.exe";
    });
    const auto row = [](const char *name) -> QTestData & { return QTest::newRow(name) << Through::Console; };
    row("console missing") << "console missing" << ENOENT << "osmiraconsola";
    row("console not executable") << "console not executable" << EACCES << "osmiraconsola";
    row("console's window program missing") << "window missing" << ENOENT << "osmiraventana";
}

void TestLaunch::failedStartIsReported()
{
    QFETCH(Through, through);
    QFETCH(QString, what);
    QFETCH(int, error);
    QFETCH(QString, failed);
    Fixture f;
    const QString calculator = f.programDir.filePath(QStringLiteral("osmira.exe"));
    const QString console = f.programDir.filePath(QStringLiteral("osmiraconsola"));
    auto command = launch::pathRun(f.program(), "/dev/null", "salida");
    if (what == u"missing") {
        QVERIFY(QFile::remove(calculator));
    } else if (what == u"not executable") {
        QVERIFY(QFile::setPermissions(calculator, QFile::ReadOwner | QFile::WriteOwner));
    } else if (what == u"text") {
        QVERIFY(QFile::remove(calculator));
        QFile script(calculator);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("echo esto no es un programa\n");
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));
    } else if (what == u"folder") {
        QVERIFY(QFile::remove(calculator));
        QVERIFY(QDir().mkdir(calculator));
    } else if (what == u"no directory") {
        command.workingDirectory = f.program() + "ya-no-existe";
    } else if (what == u"console missing") {
        QVERIFY(QFile::remove(console));
    } else if (what == u"console not executable") {
        QVERIFY(QFile::remove(console));
        QVERIFY(QFile::copy(QStringLiteral(OSMIRA_CONSOLE), console));
        QVERIFY(QFile::setPermissions(console, QFile::ReadOwner | QFile::WriteOwner));
    } else if (what == u"window missing") {
        // A copy looks for its window program in its own folder: none there.
        QVERIFY(QFile::remove(console));
        QVERIFY(QFile::copy(QStringLiteral(OSMIRA_CONSOLE), console));
    }

    const int descriptors = openDescriptorCount();
    const auto started = start(through, f.program(), command);
    QVERIFY(!started);
    QCOMPARE(started.error, error);
    QCOMPARE(QString::fromStdString(started.reason), QString::fromLocal8Bit(std::strerror(error)));
    QCOMPARE(QString::fromStdString(started.program), f.programDir.filePath(failed).replace(
        QStringLiteral("/osmira.exe"), QStringLiteral("/./osmira.exe")));
    QCOMPARE(openDescriptorCount(), descriptors);
    // A console that could not start the calculator shows no window: it ends,
    // and is collected.
    QTRY_COMPARE(childrenOf(getpid()).size(), 0);
    QVERIFY(!QFile::exists(f.recordPath()));
}

void TestLaunch::windowThatDiesBeforeShowingIsTold_data()
{
    // A stand-in for the window program, beside a copy of the console. The
    // scripts die once the calculator, started before them, has written its
    // record, which then names the process that must not outlive them.
    QTest::addColumn<QByteArray>("window");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("reason");
    const QByteArray script = "#!/bin/sh\nwhile [ ! -e \"$OSMIRA_RECORD\" ]; do sleep 0.05; done\n";
    QTest::newRow("says why, and ends")
        << script + "echo 'osmiraventana: error while loading shared libraries: libQt6Widgets.so.6' >&2\nexit 127\n"
        << EIO << "osmiraventana: error while loading shared libraries: libQt6Widgets.so.6";
    QTest::newRow("ends without a word") << script + "exit 3\n" << EIO
                                         << u"terminó con el estado 3 sin mostrar su ventana"_qs;
    QTest::newRow("killed") << script + "kill -KILL $$\n" << EIO
                            << u"fue terminado por la señal SIGKILL sin mostrar su ventana"_qs;
    QTest::newRow("not a program") << QByteArray("esto no es un programa\n") << ENOEXEC
                                   << QString::fromLocal8Bit(std::strerror(ENOEXEC));
}

void TestLaunch::windowThatDiesBeforeShowingIsTold()
{
    QFETCH(QByteArray, window);
    QFETCH(int, error);
    QFETCH(QString, reason);
    Fixture f;
    const QString console = f.programDir.filePath(QStringLiteral("osmiraconsola"));
    QVERIFY(QFile::remove(console));
    QVERIFY(QFile::copy(QStringLiteral(OSMIRA_CONSOLE), console));
    QFile fake(f.programDir.filePath(QStringLiteral("osmiraventana")));
    QVERIFY(fake.open(QIODevice::WriteOnly));
    fake.write(window);
    fake.close();
    QVERIFY(fake.setPermissions(fake.permissions() | QFile::ExeOwner));

    // The calculator had started: it must not go on without its window.
    qputenv("OSMIRA_RECORD_SLEEP", "60");
    const auto started = startAsTheLauncher(bytes(console), launch::defaultRun(f.program()));
    qunsetenv("OSMIRA_RECORD_SLEEP");
    QVERIFY(!started);
    QCOMPARE(started.error, error);
    QCOMPARE(QString::fromStdString(started.reason), reason);
    QCOMPARE(QString::fromStdString(started.program), fake.fileName());
    if (window.startsWith("#!")) {
        const auto record = Recording::read(f.recordPath());
        QVERIFY2(record, "the calculator had not started");
        QTRY_VERIFY(processEnded(pid_t(record->pid)));
    }
    QTRY_COMPARE(processRunning("osmira.exe", f.programDir.path()), 0);
    QTRY_COMPARE(childrenOf(getpid()).size(), 0);
}

void TestLaunch::windowWithoutADisplayIsTold()
{
    // The real window program, on X with no X server to be had: Qt says why
    // and gives up before any window shows.
    Fixture f;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const std::optional<QByteArray> display = qEnvironmentVariableIsSet("DISPLAY")
        ? std::optional(qgetenv("DISPLAY")) : std::nullopt;
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DISPLAY", ":9999");
    const auto restore = qScopeGuard([&] {
        qputenv("QT_QPA_PLATFORM", platform);
        if (display)
            qputenv("DISPLAY", *display);
        else
            qunsetenv("DISPLAY");
    });
    const auto started = startAsTheLauncher(launch::consolePath(f.program()), launch::defaultRun(f.program()));
    QVERIFY(!started);
    QCOMPARE(QString::fromStdString(started.program).section(u'/', -1), QStringLiteral("osmiraventana"));
    QVERIFY2(QString::fromStdString(started.reason).contains(u"could not connect to display"), started.reason.c_str());
    QTRY_COMPARE(processRunning("osmira.exe", f.programDir.path()), 0);
    QTRY_COMPARE(childrenOf(getpid()).size(), 0);
}

void TestLaunch::runGoesOnWhenTheLauncherIsGone_data()
{
    // What the launcher was started without: its console's stderr moves
    // aside to a number of its own while the console starts, and a launcher
    // whose stderr is closed must have something to move.
    QTest::addColumn<int>("closed");
    QTest::newRow("with all its streams") << -1;
    QTest::newRow("started with 1>&-") << STDOUT_FILENO;
    QTest::newRow("started with 2>&-") << STDERR_FILENO;
}

void TestLaunch::runGoesOnWhenTheLauncherIsGone()
{
    // The launcher goes before the console has said a word; the console and
    // its window must not die of telling nobody.
    QFETCH(int, closed);
    QTemporaryDir dir;
    const QString go = dir.filePath(QStringLiteral("go"));
    QProcess leaver;
    if (closed >= 0)
        leaver.setChildProcessModifier([closed] { ::close(closed); });
    leaver.start(QStringLiteral(OSMIRA_LEAVER), {QStringLiteral(OSMIRA_CONSOLE), QStringLiteral(OSMIRA_PRINTER),
                                                 QStringLiteral("wait:") + go});
    QVERIFY(leaver.waitForFinished());
    QCOMPARE(leaver.exitCode(), 0);

    // The window program, once it has reported, closes its report pipe (and
    // the number may go to something else).
    pid_t window = 0;
    QTRY_VERIFY((window = processRunning("osmiraventana", go)) != 0);
    const auto guard = qScopeGuard([&] { kill(window, SIGTERM); });
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/3").arg(window)).contains(u"pipe:"), 10000);
    const pid_t program = processRunning("printer", go);
    QVERIFY(program != 0);
    QVERIFY(!processEnded(window));

    // The run goes on to its end, shown in a window that stays.
    QVERIFY(QFile(go).open(QIODevice::WriteOnly));
    QTRY_VERIFY(processEnded(program));
    QVERIFY(!processEnded(window));
}

void TestLaunch::launcherStartedWithoutAStreamGetsDevNull_data()
{
    QTest::addColumn<int>("closed");
    QTest::newRow("stdin") << STDIN_FILENO;
    QTest::newRow("stdout") << STDOUT_FILENO;
    QTest::newRow("stderr") << STDERR_FILENO;
}

void TestLaunch::launcherStartedWithoutAStreamGetsDevNull()
{
    // The real launcher, started without one of its streams: the number is
    // /dev/null's before the window's libraries open anything that could
    // take it (Qt's event loop opens an eventfd first).
    QFETCH(int, closed);
    QProcess launcher;
    launcher.setChildProcessModifier([closed] { ::close(closed); });
    launcher.start(QStringLiteral(OSMIRA_LAUNCHER), {});
    QVERIFY(launcher.waitForStarted());
    const auto stop = qScopeGuard([&] {
        launcher.kill();
        launcher.waitForFinished();
    });
    const QByteArray fds = "/proc/" + QByteArray::number(launcher.processId()) + "/fd/";
    const auto target = [&](const QByteArray &fd) {
        char buffer[256];
        const ssize_t n = ::readlink(fds + fd, buffer, sizeof buffer);
        return n > 0 ? QByteArray(buffer, int(n)) : QByteArray();
    };
    const auto eventLoopIsUp = [&] {
        const auto open = QDir(QFile::decodeName(fds)).entryList(QDir::System | QDir::NoDotAndDotDot);
        return std::any_of(open.begin(), open.end(),
                           [&](const QString &fd) { return target(fd.toLatin1()).contains("eventfd"); });
    };
    QTRY_VERIFY_WITH_TIMEOUT(eventLoopIsUp(), 20000);
    QCOMPARE(target(QByteArray::number(closed)), QByteArray("/dev/null"));
}

void TestLaunch::childInheritsNothingOfOurs_data()
{
    QTest::addColumn<Through>("through");
    bothWays([](const char *way, Through through) { QTest::newRow(way) << through; });
}

void TestLaunch::childInheritsNothingOfOurs()
{
    QFETCH(Through, through);
    Fixture f;
    // An inheritable descriptor, an ignored and a blocked signal: all ours.
    const int leaked = open("/dev/null", O_RDONLY);
    QVERIFY(leaked > 2);
    const auto previousPipe = signal(SIGPIPE, SIG_IGN);
    sigset_t usr1, previousMask;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &usr1, &previousMask);

    const auto started = start(through, f.program(), launch::defaultRun(f.program()));

    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    signal(SIGPIPE, previousPipe);
    close(leaked);
    QVERIFY2(started, started.reason.c_str());

    const auto record = waitForRecording(f.recordPath());
    QVERIFY(record);
    QCOMPARE(record->descriptors, (QList<int>{0, 1, 2}));
    QCOMPARE(record->ignoredSignals, QList<int>());
    QCOMPARE(record->blockedSignals, QList<int>());
    QVERIFY(record->sessionLeader);
    if (through == Through::Directly) {
        QVERIFY(record->stdinIsDevNull);
    } else {
        // As in a console: one terminal on all three, its controlling one.
        QCOMPARE(record->terminals, (QList<int>{0, 1, 2}));
        QVERIFY(record->controllingTerminal);
    }
}

void TestLaunch::neverWaitsForTheProgram_data()
{
    QTest::addColumn<Through>("through");
    bothWays([](const char *way, Through through) { QTest::newRow(way) << through; });
}

void TestLaunch::neverWaitsForTheProgram()
{
    QFETCH(Through, through);
    Fixture f;
    qputenv("OSMIRA_RECORD_SLEEP", "60");
    const auto started = start(through, f.program(), launch::defaultRun(f.program()));
    qunsetenv("OSMIRA_RECORD_SLEEP");
    QVERIFY2(started, started.reason.c_str());

    // Back from the start while the program still runs...
    const auto record = waitForRecording(f.recordPath());
    QVERIFY(record);
    const pid_t pid = pid_t(record->pid);
    QCOMPARE(kill(pid, 0), 0);

    // ...and once it ends, nothing of it is left behind.
    QCOMPARE(kill(pid, SIGTERM), 0);
    QTRY_VERIFY(!QFile::exists(QStringLiteral("/proc/%1").arg(pid)));
}

void TestLaunch::manyStartsLeaveNoZombie()
{
    Fixture f;
    const int descriptors = openDescriptorCount();
    for (int i = 0; i < 200; ++i) {
        const auto started = launch::startDetached(launch::defaultRun(f.program()));
        QVERIFY2(started, started.reason.c_str());
    }
    QVERIFY(waitForRecording(f.recordPath()));
    // Each has been collected once none is left at all; a look for zombies
    // alone could catch one between its end and its collection.
    QTRY_COMPARE_WITH_TIMEOUT(childrenOf(getpid()).size(), 0, 30000);
    QCOMPARE(openDescriptorCount(), descriptors);
}

void TestLaunch::manyConsolesLeaveNoZombie()
{
    // Each console collects its calculator once it ends, and we collect each
    // console once it is closed.
    Fixture f;
    const int descriptors = openDescriptorCount();
    constexpr int runs = 50;
    for (int i = 0; i < runs; ++i) {
        const auto started = startAsTheLauncher(launch::consolePath(f.program()), launch::defaultRun(f.program()));
        QVERIFY2(started, started.reason.c_str());
    }
    QCOMPARE(openDescriptorCount(), descriptors);
    QTRY_COMPARE(childrenOf(getpid()).size(), runs);
    const auto calculatorsLeft = [] {
        qsizetype left = 0;
        for (const Child &console : childrenOf(getpid()))
            left += childrenOf(console.pid).size();
        return left;
    };
    QTRY_COMPARE_WITH_TIMEOUT(calculatorsLeft(), 0, 30000);

    endConsoles();
    QTRY_COMPARE(childrenOf(getpid()).size(), 0);
}

QTEST_GUILESS_MAIN(TestLaunch)
#include "tst_launch.moc"
