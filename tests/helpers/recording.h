#pragma once

// What the recording stand-in calculator wrote about how it was started.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct Recording {
    qint64 startedNs = 0;  // CLOCK_MONOTONIC at its start
    qint64 pid = 0;
    QByteArray executable;
    QList<QByteArray> arguments;
    QByteArray workingDirectory;
    QList<int> descriptors;
    QList<int> ignoredSignals;
    QList<int> blockedSignals;
    bool sessionLeader = false;
    bool stdinIsDevNull = false;
    QList<int> terminals;              // which of 0, 1 and 2 are terminals
    bool controllingTerminal = false;  // they are one, our controlling terminal

    static std::optional<Recording> read(const QString &path);
};

// Waits for the recorder to write `path`, up to `timeoutMs`.
std::optional<Recording> waitForRecording(const QString &path, int timeoutMs = 10000);

// Puts a copy of the recorder at `directory`/osmira.exe and has it write its
// record to `recordPath` (through the environment, which the child inherits),
// with the console program beside it, where the launcher looks for both.
bool installRecorder(const QString &directory, const QString &recordPath);
