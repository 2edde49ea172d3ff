/*
 * Builds a posix_spawn request piece by piece and launches it. The steps return 0 or an error
 * number, and spawnDetached() chains them so that the first failure skips the rest and becomes its
 * result. The child performs the queued file actions in the order they were added, so descriptors
 * are put in place first and the surplus closed last. spawnDetached() does not call checkCommand()
 * itself: a caller wanting that check makes it beforehand.
 */
#include "spawnsettings.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace launch::detail {
namespace {

bool holdsNul(const std::string &text)
{
    // std::string keeps its full length past a NUL: "a\0b" has size 3 and is found out here, while
    // a reader of c_str() would see just "a".
    return text.find('\0') != std::string::npos;
}

bool isOpen(int fd)
{
    // Only EBADF means closed; a failure for another reason still counts as open.
    return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

} // namespace

SpawnSettings::SpawnSettings()
{
    posix_spawn_file_actions_init(&files);
    posix_spawnattr_init(&attributes);
}

SpawnSettings::~SpawnSettings()
{
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
}

StartResult failure(int error, const std::string &program)
{
    return {error, std::strerror(error), program};
}

int checkCommand(const Command &command)
{
    // The empty test must come before front(), which is undefined on an empty string.
    if (holdsNul(command.program) || command.program.empty() || command.program.front() != '/')
        return EINVAL;
    if (command.workingDirectory && holdsNul(*command.workingDirectory))
        return EINVAL;
    for (const auto &argument : command.arguments)
        if (holdsNul(argument))
            return EINVAL;
    return 0;
}

std::vector<char *> argumentVector(const Command &command)
{
    std::vector<char *> argv;
    // Two more than the arguments: the program's path in front and the closing null. Four
    // arguments make six entries.
    argv.reserve(command.arguments.size() + 2);
    argv.push_back(const_cast<char *>(command.program.c_str()));
    for (const auto &argument : command.arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

int resetSignalsAndSession(SpawnSettings &settings)
{
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    int error = posix_spawnattr_setsigdefault(&settings.attributes, &all);
    if (error == 0)
        error = posix_spawnattr_setsigmask(&settings.attributes, &none);
    // The two calls above merely store their sets; without these flags the child would ignore
    // both.
    if (error == 0)
        error = posix_spawnattr_setflags(&settings.attributes, POSIX_SPAWN_SETSIGDEF
                                                                   | POSIX_SPAWN_SETSIGMASK
                                                                   | POSIX_SPAWN_SETSID);
    return error;
}

int chdirAndCloseFrom(SpawnSettings &settings, const Command &command, int firstClosed)
{
    int error = 0;
    if (command.workingDirectory)
        error = posix_spawn_file_actions_addchdir_np(&settings.files, command.workingDirectory->c_str());
    // Queued after the descriptors are duplicated, since it would otherwise close their sources
    // first.
    if (error == 0)
        error = posix_spawn_file_actions_addclosefrom_np(&settings.files, firstClosed);
    return error;
}

int spawn(pid_t &pid, const Command &command, SpawnSettings &settings, char *const *environment)
{
    const auto argv = argumentVector(command);
    return posix_spawn(&pid, argv[0], &settings.files, &settings.attributes, argv.data(),
                       environment ? environment : environ);
}

int spawnDetached(pid_t &pid, const Command &command, const std::vector<Passed> &passed)
{
    SpawnSettings settings;
    int error = posix_spawn_file_actions_addopen(&settings.files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Ours closed (a launcher started with 2>&-): /dev/null in its place. A
    // number left closed would be taken by the first file the program opens,
    // and its messages written there; and a descriptor handed on from it
    // could not be, failing the whole start.
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO})
        if (error == 0 && !isOpen(fd))
            error = posix_spawn_file_actions_addopen(&settings.files, fd, "/dev/null", O_WRONLY, 0);
    int firstClosed = STDERR_FILENO + 1;
    for (const Passed &p : passed) {
        if (error == 0)
            error = posix_spawn_file_actions_adddup2(&settings.files, p.fd, p.target);
        // One past the highest target, so that what was just handed over survives the closing:
        // targets 3 and 4 give 5, and nothing passed leaves 3.
        firstClosed = std::max(firstClosed, p.target + 1);
    }
    if (error == 0)
        error = chdirAndCloseFrom(settings, command, firstClosed);
    if (error == 0)
        error = resetSignalsAndSession(settings);
    if (error == 0)
        error = spawn(pid, command, settings);
    return error;
}

void closeIfOpen(int &fd)
{
    if (fd >= 0)
        close(fd);
    // A second call then does nothing, rather than close a number that has since been reused.
    fd = -1;
}

void reapWhenDone(pid_t pid)
{
    try {
        std::thread([pid] {
            // An interrupted wait is retried; any other error ends the thread.
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error &) {
        // Out of threads: the program runs all the same, and what is left of
        // it once it ends goes with us.
    }
}

} // namespace launch::detail
