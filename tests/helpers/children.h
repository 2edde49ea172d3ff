#pragma once

// The processes this test started, as /proc tells them.

#include <QByteArray>
#include <QList>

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
