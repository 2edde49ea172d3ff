#pragma once

// The processes this test started, as /proc tells them.

#include <QByteArray>
#include <QList>

#include <sys/types.h>

struct Child {
    pid_t pid = 0;
    QByteArray name;  // the executable's name, as the kernel keeps it (15 bytes at most)
    char state = '?';  // 'Z' for one that ended and was never collected
};

// The children of `parent`.
QList<Child> childrenOf(pid_t parent);

// Our children that ended but were never collected.
QList<pid_t> zombieChildren();

// Console windows stay open until someone closes them: ends those that we
// started and waits until they are gone.
void endConsoles();
