#pragma once

// The processes this test started, as /proc tells them.

#include <QByteArray>
#include <QList>
#include <QString>

#include <sys/types.h>

struct Child {
    pid_t pid = 0;
    QByteArray name;  // the executable's name, as the kernel keeps it (15 bytes at most)
};

// The children of `parent`, running or ended but not yet collected: none left
// means that every one was collected.
QList<Child> childrenOf(pid_t parent);

// Console windows stay open until someone closes them: ends those that we
// started and waits until they are gone.
void endConsoles();

// A file that a process has open, as /proc shows it: the path that names it
// (a file without a name, or one since removed, shows its folder, then the
// kernel's own words such as "/#1234 (deleted)"), and its size now.
struct OpenFile {
    int fd = -1;
    QByteArray path;
    qint64 size = -1;
};

// The files `pid` has open in `folder` (a path without links on the way), and
// in no folder below it.
QList<OpenFile> filesOpenIn(pid_t pid, const QString &folder);
