/*
 * Reads /proc to tell which children a process has and which files it holds open in a folder.
 * endConsoles() builds on childrenOf(), asking again until no console is left.
 */
#include "children.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

QList<Child> childrenOf(pid_t parent)
{
    QList<Child> children;
    const auto pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process can end between the listing and this open, and some folders in /proc have no
        // such file; both are passed over.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": comm may hold spaces, so split after ')'.
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        // Skips ") ", so "42 (my app) S 7 1" splits into "S", "7", "1" and the parent is
        // fields[1].
        const auto fields = line.mid(close + 2).split(' ');
        if (open < 0 || close < open || fields.size() < 2 || fields[1].toInt() != parent)
            continue;
        children.append({pid_t(pid.toInt()), line.mid(open + 1, close - open - 1)});
    }
    return children;
}

void endConsoles()
{
    const auto consoles = [] {
        QList<pid_t> pids;
        for (const Child &child : childrenOf(getpid()))
            // The console becomes its window program once the run has started.
            if (child.name == "osmiraconsola" || child.name == "osmiraventana")
                pids << child.pid;
        return pids;
    };
    for (pid_t pid : consoles())
        kill(pid, SIGTERM);
    const QDeadlineTimer deadline(10000);
    // An ended child stays listed until it is collected, so the wait covers that too; qWait()
    // keeps events running meanwhile, and the deadline bounds the wait at ten seconds.
    while (!consoles().isEmpty() && !deadline.hasExpired())
        QTest::qWait(20);
}

QList<OpenFile> filesOpenIn(pid_t pid, const QString &folder)
{
    QList<OpenFile> files;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    const QByteArray prefix = QFile::encodeName(folder) + '/';
    for (const QString &fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QByteArray link = QFile::encodeName(fds + '/' + fd);
        char target[4096];
        const ssize_t n = ::readlink(link.constData(), target, sizeof target);
        if (n <= 0)
            continue; // closed meanwhile
        const QByteArray path(target, n);
        // The slash ending the prefix keeps "/tmp/ab/x" out when the folder is "/tmp/a", and the
        // second test drops "/tmp/a/b/x".
        if (!path.startsWith(prefix) || path.indexOf('/', prefix.size()) >= 0)
            continue;
        struct stat st;
        // Asking through the descriptor's link reaches the open file even after its name is
        // removed.
        files.append({fd.toInt(), path, ::stat(link.constData(), &st) == 0 ? qint64(st.st_size) : -1});
    }
    return files;
}
