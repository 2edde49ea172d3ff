#include "launch.h"

#include "grownbuffer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace launch {

void openStandardStreams()
{
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number: the one closed.
        const int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd)
            close(null);
    }
}

std::string currentDirectory()
{
    return shared::grownBuffer<char>([](char *data, std::size_t size) -> std::optional<std::size_t> {
        if (getcwd(data, size))
            return std::strlen(data);
        if (errno == ERANGE)
            return size;
        return std::nullopt;
    });
}

bool canOpenInput(const std::string &path)
{
    // A NUL would make us check a shorter path than the one we pass on.
    if (path.find('\0') != std::string::npos)
        return false;
    // Look before opening: opening a device can have effects of its own.
    struct stat status {};
    if (stat(path.c_str(), &status) < 0 || !S_ISREG(status.st_mode))
        return false;
    // O_NONBLOCK: should the name have become a FIFO meanwhile, open() must
    // not wait for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    close(fd);
    return regular;
}

StartResult programDirectory(std::string &directory)
{
    static constexpr char kExecutable[] = "/proc/self/exe";
    errno = 0;
    const std::string executable = shared::grownBuffer<char>([](char *data, std::size_t size) {
        const ssize_t length = readlink(kExecutable, data, size);
        return length < 0 ? std::nullopt : std::optional<std::size_t>(length);
    });
    if (executable.empty()) {
        const int error = errno != 0 ? errno : ENOENT;
        return {error, std::strerror(error), kExecutable};
    }
    directory = executable.substr(0, executable.rfind('/') + 1);
    return {};
}

Command pathRun(const std::string &programDir, const std::string &input,
                const std::string &output)
{
    std::string anchoredInput = input;
    if (!input.empty() && input.front() != '/') {
        const std::string here = currentDirectory();
        if (!here.empty())
            anchoredInput = here + (here.back() == '/' ? "" : "/") + input;
    }
    return {calculatorPath(programDir), {"-i", anchoredInput, "-o", output}, programDir};
}

} // namespace launch
