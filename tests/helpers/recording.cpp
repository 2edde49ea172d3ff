#include "recording.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTest>

// Unknown keys are skipped and absent ones leave their defaults, so only a file that cannot be
// opened gives nullopt.
std::optional<Recording> Recording::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Recording r;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        const qsizetype space = line.indexOf(' ');
        const QByteArray key = line.left(space);
        const QByteArray value = line.mid(space + 1);
        // An empty argument still counts: "arg -" appends an empty entry, "arg 2d69" appends "-i".
        const auto bytes = [&] { return value == "-" ? QByteArray() : QByteArray::fromHex(value); };
        if (key == "started")
            r.startedNs = value.toLongLong();
        else if (key == "pid")
            r.pid = value.toLongLong();
        else if (key == "exe")
            r.executable = bytes();
        else if (key == "arg")
            r.arguments << bytes();
        else if (key == "cwd")
            r.workingDirectory = bytes();
        else if (key == "fd")
            r.descriptors << value.toInt();
        else if (key == "ignored")
            r.ignoredSignals << value.toInt();
        else if (key == "blocked")
            r.blockedSignals << value.toInt();
        else if (key == "session-leader")
            r.sessionLeader = value == "1";
        else if (key == "stdin-devnull")
            r.stdinIsDevNull = value == "1";
        else if (key == "tty")
            r.terminals << value.toInt();
        else if (key == "controlling-tty")
            r.controllingTerminal = value == "1";
    }
    return r;
}

std::optional<Recording> waitForRecording(const QString &path, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Existence is taken to mean complete, which holds because the record is renamed into place.
    while (!QFile::exists(path)) {
        if (deadline.hasExpired())
            return std::nullopt;
        QTest::qWait(10);
    }
    return Recording::read(path);
}

bool installRecorder(const QString &directory, const QString &recordPath)
{
    const QString target = directory + QStringLiteral("/osmira.exe");
    const QString console = directory + QStringLiteral("/osmiraconsola");
    // QFile::copy and QFile::link refuse to replace an existing file.
    QFile::remove(target);
    QFile::remove(console);
    qputenv("OSMIRA_RECORD", QFile::encodeName(recordPath));
    // The console is linked, not copied, because a copy would look for its window program in this
    // folder.
    return QFile::copy(QStringLiteral(OSMIRA_RECORDER), target)
        && QFile::link(QStringLiteral(OSMIRA_CONSOLE), console);
}
