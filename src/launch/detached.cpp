#include "detached.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace launch {
namespace {

StartResult failure(int error)
{
    return {error, std::strerror(error)};
}

bool holdsNul(const std::string &text)
{
    return text.find('\0') != std::string::npos;
}

// Everything the child needs, made before fork(): after it, in a process that
// had other threads, only async-signal-safe calls are allowed, so no malloc.
struct Prepared {
    const char *program;
    std::vector<char *> argv;
    const char *workingDirectory;  // nullptr: stay where we are
    int highestDescriptor;         // for when close_range() is refused
};

// The pipe that carries a failed exec's errno back must not sit on 0, 1 or 2,
// which the child is about to set up; a launcher started with closed standard
// descriptors would otherwise get it there.
int aboveStandardDescriptors(int fd)
{
    if (fd > STDERR_FILENO)
        return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return moved;
}

[[noreturn]] void reportAndExit(int errorPipe, int error) noexcept
{
    // A short write to an empty pipe cannot be partial; if it fails the parent
    // sees success, which is all it could learn anyway.
    [[maybe_unused]] const auto written = write(errorPipe, &error, sizeof error);
    _exit(127);
}

void closeDescriptorsExcept(int keep, int highest) noexcept
{
    const auto closeRange = [highest](unsigned first, unsigned last) {
        if (first > last)
            return;
        if (close_range(first, last, 0) == 0)
            return;
        // Kernels or sandboxes without close_range(): one by one.
        for (unsigned fd = first; fd <= last && fd <= static_cast<unsigned>(highest); ++fd)
            close(static_cast<int>(fd));
    };
    const unsigned k = static_cast<unsigned>(keep);
    closeRange(STDERR_FILENO + 1, k - 1);
    closeRange(k + 1, ~0U);
}

// Runs in the grandchild; only async-signal-safe calls from here on.
[[noreturn]] void becomeProgram(const Prepared &p, int errorPipe) noexcept
{
    // Our handlers and ignored signals are ours, not the program's. Signals
    // stay blocked (the parent blocked them all before fork) until exec.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal)
        sigaction(signal, &byDefault, nullptr);  // SIGKILL, SIGSTOP: refused, fine

    if (setsid() < 0)
        reportAndExit(errorPipe, errno);

    const int devNull = open("/dev/null", O_RDONLY);
    if (devNull < 0)
        reportAndExit(errorPipe, errno);
    if (devNull != STDIN_FILENO) {
        if (dup2(devNull, STDIN_FILENO) < 0)
            reportAndExit(errorPipe, errno);
        close(devNull);
    }

    closeDescriptorsExcept(errorPipe, p.highestDescriptor);

    if (p.workingDirectory && chdir(p.workingDirectory) < 0)
        reportAndExit(errorPipe, errno);

    sigset_t nothing;
    sigemptyset(&nothing);
    sigprocmask(SIG_SETMASK, &nothing, nullptr);

    execve(p.program, p.argv.data(), environ);
    reportAndExit(errorPipe, errno);
}

} // namespace

StartResult startDetached(const Command &command)
{
    // A NUL would cut a path short and run or pass something else than asked.
    if (holdsNul(command.program) || command.program.empty() || command.program.front() != '/')
        return failure(EINVAL);
    if (command.workingDirectory && holdsNul(*command.workingDirectory))
        return failure(EINVAL);
    for (const auto &argument : command.arguments)
        if (holdsNul(argument))
            return failure(EINVAL);

    Prepared p{command.program.c_str(), {}, nullptr, 0};
    p.argv.reserve(command.arguments.size() + 2);
    p.argv.push_back(const_cast<char *>(command.program.c_str()));
    for (const auto &argument : command.arguments)
        p.argv.push_back(const_cast<char *>(argument.c_str()));
    p.argv.push_back(nullptr);
    if (command.workingDirectory)
        p.workingDirectory = command.workingDirectory->c_str();
    rlimit files{};
    p.highestDescriptor = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 65536
                              ? static_cast<int>(files.rlim_cur)
                              : 65536;

    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) < 0)
        return failure(errno);
    const int readEnd = aboveStandardDescriptors(pipeEnds[0]);
    const int writeEnd = aboveStandardDescriptors(pipeEnds[1]);
    if (readEnd < 0 || writeEnd < 0) {
        const int error = errno;
        close(readEnd);
        close(writeEnd);
        return failure(error);
    }

    // No handler of ours may run in the children before they reset them.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);

    // Two forks: the middle process exits at once and we reap it, so the
    // program is adopted by the system and never lingers as our zombie, while
    // we never wait for the program itself.
    const pid_t middle = fork();
    if (middle == 0) {
        close(readEnd);
        const pid_t program = fork();
        if (program == 0)
            becomeProgram(p, writeEnd);
        if (program < 0)
            reportAndExit(writeEnd, errno);
        _exit(0);
    }
    const int forkError = middle < 0 ? errno : 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    close(writeEnd);

    if (forkError != 0) {
        close(readEnd);
        return failure(forkError);
    }
    while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }

    // The pipe closes on a successful exec and carries errno otherwise.
    int childError = 0;
    ssize_t got;
    do {
        got = read(readEnd, &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    close(readEnd);

    if (got == static_cast<ssize_t>(sizeof childError))
        return failure(childError);
    return {};
}

} // namespace launch
