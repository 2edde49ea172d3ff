#pragma once

// Runs the real osmira.exe and looks at what it left behind; shared by the
// program tests.

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace calctest {

// A point that computes cleanly: Golden, Colorado, with the satellite 700 km
// up along the ellipsoid normal and 100 km west (vza 8.130102, vaa 270).
inline const QByteArray kPoint =
    "2003-10-17T19:30:30Z 39.742476 -105.1786 1830.14 -1523659.4737 -5234359.3069 4504747.1928";

inline const QByteArray kHeaderStart = "# time lat lon sza saa vza vaa raa";

// What out.txt holds before a run that must leave it alone.
inline const QByteArray kEarlier = "earlier output, to be kept on any failure\n";

inline QByteArray points(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += kPoint + '\n';
    return text;
}

struct Result {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// The ordinary user and group that runs use when the tests run as root.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// In a child of root's about to start osmira.exe: becomes nobody, without
// root's groups. False when the system refuses.
inline bool becomeOrdinaryUser()
{
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNoGroup) == 0 && ::setuid(kNobody) == 0;
}

// Runs osmira.exe in `directory`; as the ordinary user nobody when asked to
// and the tests run as root (root passes every permission check, so what an
// ordinary user meets can only be seen as one).
inline Result run(const QString &directory, const QStringList &arguments, bool ordinaryUser = false)
{
    QProcess process;
    process.setWorkingDirectory(directory);
    if (ordinaryUser && ::geteuid() == 0) {
        process.setChildProcessModifier([] {
            if (!becomeOrdinaryUser())
                ::_exit(99);
        });
    }
    process.start(QStringLiteral(OSMIRA_CALCULATOR), arguments);
    if (!process.waitForFinished(120000))
        qFatal("osmira.exe did not finish");
    if (process.exitStatus() != QProcess::NormalExit)
        qFatal("osmira.exe crashed");
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// Runs osmira.exe with `arguments` in `directory` (which it removes first
// when asked to) with its stderr on a terminal, as in the run's window: a run
// that works then says where it wrote. As nobody when asked to and the tests
// run as root. Its status, and its stderr with the terminal's CRLF as LF.
inline Result runOnTerminal(const QByteArray &directory, const QList<QByteArray> &arguments, bool ordinaryUser,
                            bool removeDirectory = false)
{
    QList<QByteArray> argv = {"osmira.exe"};
    argv += arguments;
    std::vector<char *> argp;
    for (QByteArray &argument : argv)
        argp.push_back(argument.data());
    argp.push_back(nullptr);

    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0)
        qFatal("forkpty failed");
    if (pid == 0) {
        if (::chdir(directory.constData()) != 0 || (removeDirectory && ::rmdir(directory.constData()) != 0))
            ::_exit(98);
        if (ordinaryUser && ::geteuid() == 0 && !becomeOrdinaryUser())
            ::_exit(99);
        ::execv(OSMIRA_CALCULATOR, argp.data());
        ::_exit(127);
    }
    Result result;
    pollfd p = {terminal, POLLIN, 0};
    while (::poll(&p, 1, 120000) > 0) {
        char buffer[4096];
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        if (n <= 0)
            break; // EIO once the run has ended and its side is closed
        result.err.append(buffer, int(n));
    }
    ::close(terminal);
    int wait = 0;
    if (::waitpid(pid, &wait, 0) != pid || !WIFEXITED(wait))
        qFatal("osmira.exe was killed by a signal");
    result.status = WEXITSTATUS(wait);
    result.err.replace("\r\n", "\n");
    return result;
}

// strace, which the cases that fail or signal a system call of a run on
// purpose start it under; empty where it is not installed.
inline QString straceProgram() { return QStandardPaths::findExecutable(QStringLiteral("strace")); }

// Starts osmira.exe with `arguments` in `directory`, under strace with
// `straceOptions` (strace follows its threads). The leak checker of a
// sanitizer build, which would trace the run too, is left out.
inline void startUnderStrace(QProcess &process, const QString &directory, const QStringList &straceOptions,
                             const QStringList &arguments)
{
    process.setWorkingDirectory(directory);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
    process.setProcessEnvironment(environment);
    process.start(straceProgram(), QStringList{"-f"} + straceOptions + QStringList{QStringLiteral(OSMIRA_CALCULATOR)}
                                       + arguments);
}

inline void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Every name in the folder, hidden ones included: a temporary file left
// behind would show here.
inline QStringList entries(const QString &directory)
{
    QStringList names = QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                  | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// The data lines of an output file, after checking its header and the
// shape of every line: the time, latitude and longitude as read, then five
// angles with six decimals.
inline QList<QByteArray> dataLines(const QByteArray &output)
{
    QList<QByteArray> lines = output.split('\n');
    if (lines.isEmpty() || !lines.first().startsWith(kHeaderStart) || !lines.last().isEmpty())
        return {};
    lines.removeFirst();
    lines.removeLast();
    static const QRegularExpression shape(
        R"(^\S+ \S+ \S+ \d{1,3}\.\d{6} \d{1,3}\.\d{6} \d{1,3}\.\d{6} \d{1,3}\.\d{6} \d{1,3}\.\d{6}$)");
    for (const QByteArray &line : lines) {
        if (!shape.match(QString::fromUtf8(line)).hasMatch())
            return {};
    }
    return lines;
}

// A run's folder as the calculator names it, which is how the system gives
// the current directory: with any link on the way resolved.
inline QString runFolder(const QString &directory) { return QFileInfo(directory).canonicalFilePath(); }

// A pattern for what a run in `directory` says, with @ standing for that
// folder: relative paths are named with it in front.
inline QString inFolder(QString pattern, const QString &directory)
{
    return pattern.replace('@', QRegularExpression::escape(runFolder(directory)));
}

// One line on stderr matching the pattern, or nothing at all for an empty one.
inline bool isOneLine(const QByteArray &err, const QString &pattern)
{
    if (pattern.isEmpty())
        return err.isEmpty();
    return err.endsWith('\n') && err.count('\n') == 1
           && QRegularExpression(pattern).match(QString::fromUtf8(err)).hasMatch();
}

} // namespace calctest
