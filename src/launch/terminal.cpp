#include "terminal.h"

#include "consolecommon.h"
#include "spawnsettings.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace launch {

using detail::closeIfOpen;

namespace {

Ending endingOf(int status)
{
    Ending ending;
    if (WIFSIGNALED(status)) {
        ending.signalled = true;
        ending.code = WTERMSIG(status);
        const char *abbreviation = sigabbrev_np(ending.code);
        ending.signalName = abbreviation ? std::string("SIG") + abbreviation
                                         : std::to_string(ending.code);
    } else {
        ending.code = WEXITSTATUS(status);
    }
    return ending;
}

// 0, or the errno of a refusal.
int setSize(int fd, int columns, int rows)
{
    winsize size {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    return ioctl(fd, TIOCSWINSZ, &size) == 0 ? 0 : errno;
}

int setNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 ? 0 : errno;
}

// Our environment, with TERM naming what the window emulates: a terminal
// program must not take the launcher's (often none) for its own.
struct TerminalEnvironment {
    TerminalEnvironment()
    {
        for (char **variable = environ; *variable; ++variable)
            if (std::strncmp(*variable, "TERM=", 5) != 0)
                pointers.push_back(*variable);
        pointers.push_back(term.data());
        pointers.push_back(nullptr);
    }
    std::string term = std::string("TERM=") + kTerminalType;
    std::vector<char *> pointers;
};

} // namespace

TerminalRun::TerminalRun(const TerminalHandle &handle)
    : pid_(handle.pid), master_(handle.output), pidfd_(handle.end)
{
    // Ours alone again: nothing we start later inherits them.
    for (int fd : {master_, pidfd_})
        fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

TerminalHandle TerminalRun::handle() const
{
    for (int fd : {master_, pidfd_})
        fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) & ~FD_CLOEXEC);
    return {master_, pidfd_, pid_};
}

TerminalRun::~TerminalRun()
{
    if (running())
        hangUpAndReap();
    closeIfOpen(master_);
    closeIfOpen(pidfd_);
}

StartResult TerminalRun::start(const Command &command, int columns, int rows)
{
    using namespace detail;
    if (const int error = checkCommand(command))
        return failure(error, command.program);

    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char slaveName[64] = {};
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0
        || ptsname_r(master_, slaveName, sizeof slaveName) != 0) {
        const int error = errno;
        closeIfOpen(master_);
        return failure(error, command.program);
    }
    int error = setSize(master_, columns, rows);
    if (error == 0)
        error = setNonBlocking(master_);
    // Held until the program has its own, so that the terminal never looks
    // hung up to a reader in between.
    int slave = -1;
    if (error == 0) {
        slave = open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC);
        error = slave < 0 ? errno : 0;
    }

    // The program opens the terminal after becoming a session leader and
    // without O_NOCTTY, which makes it its controlling terminal (and its
    // process group the terminal's foreground group).
    SpawnSettings settings;
    if (error == 0)
        error = posix_spawn_file_actions_addopen(&settings.files, STDIN_FILENO, slaveName, O_RDWR, 0);
    if (error == 0)
        error = posix_spawn_file_actions_adddup2(&settings.files, STDIN_FILENO, STDOUT_FILENO);
    if (error == 0)
        error = posix_spawn_file_actions_adddup2(&settings.files, STDIN_FILENO, STDERR_FILENO);
    if (error == 0)
        error = chdirAndCloseFrom(settings, command, STDERR_FILENO + 1);
    if (error == 0)
        error = resetSignalsAndSession(settings);
    TerminalEnvironment environment;
    if (error == 0)
        error = spawn(pid_, command, settings, environment.pointers.data());
    closeIfOpen(slave);
    if (error != 0) {
        pid_ = -1;
        closeIfOpen(master_);
        return failure(error, command.program);
    }

    // (glibc 2.36 declares pidfd_open() without C linkage: ask the kernel.)
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd_ < 0) {
        // Without it we could not tell when the program ends.
        const int pidfdError = errno;
        ::kill(pid_, SIGKILL);
        collect(0);
        pid_ = -1;
        closeIfOpen(master_);
        return failure(pidfdError, command.program);
    }
    return {};
}

std::string TerminalRun::read(std::size_t limit)
{
    std::string bytes(limit, '\0');
    for (;;) {
        const ssize_t n = ::read(master_, bytes.data(), limit);
        if (n > 0) {
            bytes.resize(static_cast<std::size_t>(n));
            return bytes;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // EIO: the last writer has closed the terminal.
        if (n == 0 || errno != EAGAIN)
            outputClosed_ = true;
        return {};
    }
}

std::optional<Ending> TerminalRun::reap()
{
    if (!ended_ && pid_ > 0)
        collect(WNOHANG);
    return ended_;
}

std::optional<Ending> TerminalRun::collect(int flags)
{
    int status = 0;
    pid_t done;
    while ((done = waitpid(pid_, &status, flags)) < 0 && errno == EINTR) {
    }
    if (done == pid_) {
        ended_ = endingOf(status);
    } else if (done < 0) {
        // Not ours to collect any more (SIGCHLD ignored, or collected
        // elsewhere): ended, but how is not known, and no success.
        Ending unknown;
        unknown.unknown = errno;
        ended_ = unknown;
    }
    return ended_;
}

void TerminalRun::sendHangUp()
{
    if (!running())
        return;
    // The process group gets SIGHUP, and closing our side hangs the terminal
    // up, so that the program's writes fail from now on.
    ::kill(-pid_, SIGHUP);
    closeIfOpen(master_);
    outputClosed_ = true;
}

void TerminalRun::kill()
{
    if (!running())
        return;
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
}

Ending TerminalRun::hangUpAndReap(int graceMs)
{
    if (!running())
        return ended_.value_or(Ending {});
    sendHangUp();
    pollfd endReady {pidfd_, POLLIN, 0};
    int ready;
    while ((ready = poll(&endReady, 1, graceMs)) < 0 && errno == EINTR) {
    }
    if (ready == 0)
        kill();
    return *collect(0);
}

std::size_t TerminalRun::writeInput(std::string_view bytes)
{
    if (master_ < 0)
        return 0;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += std::size_t(n);
        else if (!(n < 0 && errno == EINTR))
            break;  // full for now (EAGAIN), or hung up
    }
    return done;
}

bool TerminalRun::resize(int columns, int rows)
{
    return master_ >= 0 && setSize(master_, columns, rows) == 0;
}

std::string describeEnd(const Ending &ending)
{
    if (ending.unknown)
        return "El programa terminó, pero no se pudo saber cómo (" + std::string(std::strerror(ending.unknown)) + ").";
    if (ending.signalled)
        return "El programa fue terminado por la señal " + ending.signalName + " (" + std::to_string(ending.code) + ").";
    return detail::exitStatusLine(std::to_string(ending.code));
}

} // namespace launch
