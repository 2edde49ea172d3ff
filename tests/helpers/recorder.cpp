// A stand-in calculator for the tests: writes down how it was started, then
// exits, or sleeps first when asked to.
//
// Environment:
//   OSMIRA_RECORD        file to write (atomically: a temporary beside it, then rename)
//   OSMIRA_RECORD_SLEEP  seconds to sleep after writing (default: none)
//   OSMIRA_RECORD_THEN   a file to wait for after writing; its contents then go to stdout
//
// One fact a line, "key value"; texts that may hold any byte are written in hex:
//   started <CLOCK_MONOTONIC ns>   pid <n>   exe <hex>   argc <n>   arg <hex>...   cwd <hex>
//   fd <n>...   ignored <signal>...   blocked <signal>...
//   session-leader <0|1>   stdin-devnull <0|1>
//   tty <fd>...   (each of 0, 1, 2 that is a terminal)
//   controlling-tty <0|1>  (0, 1 and 2 are one terminal, our controlling one,
//                           with our process group in the foreground)

#include "recordhex.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

std::string workingDirectory()
{
    std::string buffer(4096, '\0');
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            return "?";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.c_str();
}

std::string ownExecutable()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : "?";
}

bool sameFile(int fd, const char *path)
{
    struct stat a {}, b {};
    return fstat(fd, &a) == 0 && stat(path, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool sameFile(int fd, int other)
{
    struct stat a {}, b {};
    return fstat(fd, &a) == 0 && fstat(other, &b) == 0 && a.st_rdev == b.st_rdev && a.st_ino == b.st_ino;
}

// The terminal on 0 is ours (TIOCGSID answers only for the caller's own
// controlling terminal) with our process group in the foreground, /dev/tty
// opens, and 1 and 2 are that terminal too.
bool controlledByStdin()
{
    if (tcgetsid(STDIN_FILENO) != getsid(0) || tcgetpgrp(STDIN_FILENO) != getpgrp())
        return false;
    const int tty = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (tty < 0)
        return false;
    close(tty);
    return sameFile(STDOUT_FILENO, STDIN_FILENO) && sameFile(STDERR_FILENO, STDIN_FILENO);
}

} // namespace

int main(int argc, char **argv)
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long startedNs = now.tv_sec * 1000000000LL + now.tv_nsec;

    const char *target = std::getenv("OSMIRA_RECORD");
    if (!target)
        return 3;

    std::string record = "started " + std::to_string(startedNs) + "\n";
    record += "pid " + std::to_string(getpid()) + "\n";
    record += "exe " + recordHex(ownExecutable()) + "\n";
    record += "argc " + std::to_string(argc - 1) + "\n";
    for (int i = 1; i < argc; ++i)
        record += "arg " + recordHex(argv[i]) + "\n";
    record += "cwd " + recordHex(workingDirectory()) + "\n";

    // Descriptors as found at start; the directory stream's own is not one of them.
    if (DIR *dir = opendir("/proc/self/fd")) {
        while (const dirent *entry = readdir(dir)) {
            if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == dirfd(dir))
                continue;
            record += "fd " + std::string(entry->d_name) + "\n";
        }
        closedir(dir);
    }

    sigset_t blocked;
    sigprocmask(SIG_SETMASK, nullptr, &blocked);
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action {};
        if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN)
            record += "ignored " + std::to_string(signal) + "\n";
        if (sigismember(&blocked, signal) == 1)
            record += "blocked " + std::to_string(signal) + "\n";
    }
    record += "session-leader " + std::to_string(getsid(0) == getpid()) + "\n";
    record += "stdin-devnull " + std::to_string(sameFile(STDIN_FILENO, "/dev/null")) + "\n";
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        if (isatty(fd))
            record += "tty " + std::to_string(fd) + "\n";
    record += "controlling-tty " + std::to_string(controlledByStdin()) + "\n";

    const std::string temporary = std::string(target) + ".part";
    FILE *out = std::fopen(temporary.c_str(), "wb");
    if (!out)
        return 4;
    const bool written = std::fwrite(record.data(), 1, record.size(), out) == record.size();
    if (std::fclose(out) != 0 || !written || std::rename(temporary.c_str(), target) != 0)
        return 4;

    if (const char *seconds = std::getenv("OSMIRA_RECORD_SLEEP"))
        sleep(static_cast<unsigned>(std::atoi(seconds)));
    if (const char *then = std::getenv("OSMIRA_RECORD_THEN")) {
        FILE *said = nullptr;
        while (!(said = std::fopen(then, "rb")))
            usleep(10000);
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, said)) > 0;)
            std::fwrite(buffer, 1, n, stdout);
        std::fclose(said);
    }
    return 0;
}
