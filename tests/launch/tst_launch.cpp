// The launch logic against real files and a real program: the recording
// stand-in calculator, copied where the launcher looks for the calculator.

#include "launch.h"
#include "recording.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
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

int openDescriptorCount()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

// Our children that have ended but were never reaped.
QStringList zombieChildren()
{
    QStringList zombies;
    const QString self = QString::number(getpid());
    const auto pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": comm may hold spaces, so split after ')'.
        const QByteArray line = stat.readAll();
        const auto fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[0] == "Z" && fields[1] == self.toLatin1())
            zombies << pid;
    }
    return zombies;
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

} // namespace

class TestLaunch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void placeholder_data();
    void placeholder();

    void inputCheck_data();
    void inputCheck();
    void inputCheckNeverBlocksOnAFifo();
    void unreadableInputIsRefused();

    void calculatorBesideTheLauncher();

    void pathRunPassesPathsByteForByte_data();
    void pathRunPassesPathsByteForByte();
    void argumentHoldingNulIsRefused();
    void defaultRunHasNoArgumentsAndOurDirectory();

    void failedStartIsReported_data();
    void failedStartIsReported();

    void childInheritsNothingOfOurs();
    void neverWaitsForTheProgram();
    void manyStartsLeaveNoZombie();
};

void TestLaunch::initTestCase()
{
    QVERIFY(QFile::exists(QStringLiteral(OSMIRA_RECORDER)));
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

void TestLaunch::calculatorBesideTheLauncher()
{
    const std::string dir = launch::programDirectory();
    QCOMPARE(QString::fromStdString(dir), QCoreApplication::applicationDirPath() + u'/');
    QCOMPARE(launch::calculatorPath(dir), dir + "./osmira.exe");
}

void TestLaunch::pathRunPassesPathsByteForByte_data()
{
    // The input is a file of that name created in the launcher's current
    // directory; the output goes as typed.
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");
    const QByteArray longName = QByteArray(200, 'n');
    QTest::newRow("plain") << QByteArray("entrada.txt") << QByteArray("salida.txt");
    QTest::newRow("spaces") << QByteArray("mi entrada.txt") << QByteArray("mi salida.txt");
    QTest::newRow("quotes") << QByteArray("dice \"hola\" y 'adios'") << QByteArray("x\" -i \"otro");
    QTest::newRow("leading dash") << QByteArray("-o") << QByteArray("-x");
    QTest::newRow("command substitution")
        << QByteArray("$(touch canary)") << QByteArray("$(touch canary)`touch canary`");
    QTest::newRow("shell operators") << QByteArray("a;touch canary") << QByteArray("b|touch canary&");
    QTest::newRow("backslash") << QByteArray("a\\b\\") << QByteArray("c:\\salida\\");
    QTest::newRow("newline") << QByteArray("linea\nnueva") << QByteArray("otra\nlinea");
    QTest::newRow("tab") << QByteArray("a\tb") << QByteArray("c\td");
    QTest::newRow("non-ASCII UTF-8") << QByteArray("ángulos ñ €.txt") << QByteArray("salida-ü.txt");
    QTest::newRow("byte 0xFF") << QByteArray("datos-\xff.txt") << QByteArray("\xfe-salida");
    QTest::newRow("long path") << (longName + '/' + longName + '/' + longName + '/' + longName)
                               << (longName + '/' + longName + '/' + longName);
    QTest::newRow("empty output") << QByteArray("entrada.txt") << QByteArray();
    QTest::newRow("absolute input") << QByteArray("/dev/null") << QByteArray("salida");
}

void TestLaunch::pathRunPassesPathsByteForByte()
{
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

    const auto started = launch::startDetached(launch::pathRun(f.program(), bytes(input), bytes(output)));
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

void TestLaunch::argumentHoldingNulIsRefused()
{
    Fixture f;
    QVERIFY(touch("entrada.txt"));
    const auto started = launch::startDetached(launch::pathRun(f.program(), "entrada.txt", "sal\0ida"s));
    QVERIFY(!started);
    QCOMPARE(started.error, EINVAL);
    QTest::qWait(200);
    QVERIFY(!QFile::exists(f.recordPath()));
}

void TestLaunch::defaultRunHasNoArgumentsAndOurDirectory()
{
    Fixture f;
    const auto started = launch::startDetached(launch::defaultRun(f.program()));
    QVERIFY2(started, started.reason.c_str());
    const auto record = waitForRecording(f.recordPath());
    QVERIFY(record);
    QVERIFY(record->arguments.isEmpty());
    QCOMPARE(record->workingDirectory, QByteArray::fromStdString(f.here()));
}

void TestLaunch::failedStartIsReported_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("error");
    QTest::newRow("missing") << "missing" << ENOENT;
    QTest::newRow("not executable") << "not executable" << EACCES;
    QTest::newRow("text without #!") << "text" << ENOEXEC;
    QTest::newRow("a folder named osmira.exe") << "folder" << EACCES;
    QTest::newRow("working directory gone") << "no directory" << ENOENT;
}

void TestLaunch::failedStartIsReported()
{
    QFETCH(QString, what);
    QFETCH(int, error);
    Fixture f;
    const QString calculator = f.programDir.filePath(QStringLiteral("osmira.exe"));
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
    }

    const int descriptors = openDescriptorCount();
    const auto started = launch::startDetached(command);
    QVERIFY(!started);
    QCOMPARE(started.error, error);
    QCOMPARE(QString::fromStdString(started.reason), QString::fromLocal8Bit(std::strerror(error)));
    QCOMPARE(openDescriptorCount(), descriptors);
    QCOMPARE(zombieChildren(), QStringList());
    QVERIFY(!QFile::exists(f.recordPath()));
}

void TestLaunch::childInheritsNothingOfOurs()
{
    Fixture f;
    // An inheritable descriptor, an ignored and a blocked signal: all ours.
    const int leaked = open("/dev/null", O_RDONLY);
    QVERIFY(leaked > 2);
    const auto previousPipe = signal(SIGPIPE, SIG_IGN);
    sigset_t usr1, previousMask;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &usr1, &previousMask);

    const auto started = launch::startDetached(launch::defaultRun(f.program()));

    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    signal(SIGPIPE, previousPipe);
    close(leaked);
    QVERIFY2(started, started.reason.c_str());

    const auto record = waitForRecording(f.recordPath());
    QVERIFY(record);
    QCOMPARE(record->descriptors, (QList<int>{0, 1, 2}));
    QCOMPARE(record->ignoredSignals, QList<int>());
    QCOMPARE(record->blockedSignals, QList<int>());
    QVERIFY(record->stdinIsDevNull);
    QVERIFY(record->sessionLeader);
}

void TestLaunch::neverWaitsForTheProgram()
{
    Fixture f;
    qputenv("OSMIRA_RECORD_SLEEP", "60");
    const auto started = launch::startDetached(launch::defaultRun(f.program()));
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
    QTRY_COMPARE(zombieChildren(), QStringList());
    QCOMPARE(openDescriptorCount(), descriptors);
}

QTEST_GUILESS_MAIN(TestLaunch)
#include "tst_launch.moc"
