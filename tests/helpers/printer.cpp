// A program that writes what it is told, for the console's tests. Each
// argument is one step, taken in order:
//   hex:HEX       writes those bytes to stdout
//   err:HEX       writes those bytes to stderr
//   lines:N       writes "line 1\n" ... "line N\n" to stdout, in one go
//   repeat:N      writes N bytes "x" to stdout, without a newline
//   wait:PATH     waits until PATH exists
//   exit:N        exits with status N
//   signal:N      raises signal N
//   size          writes the terminal's size, "size COLUMNSxROWS\n"
//   resized       waits for the terminal's size to change (SIGWINCH)
//   read          reads a line from stdin and writes "leído: LINE\n"
//   env:NAME      writes "NAME=VALUE\n", or "NAME unset\n"
//   leave:PATH    leaves a child behind on the terminal, deaf to hang-ups and
//                 interrupts, that appends all it reads to PATH until the
//                 terminal goes
// With no step left it exits with status 0.

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "writeall.h"

namespace {

std::string fromHex(const std::string &hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

void writeAll(int fd, const std::string &bytes)
{
    if (shared::writeAll(fd, bytes) < bytes.size())
        std::exit(5);
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        const std::size_t colon = step.find(':');
        const std::string what = step.substr(0, colon);
        const std::string value = colon == std::string::npos ? "" : step.substr(colon + 1);
        if (what == "hex") {
            writeAll(STDOUT_FILENO, fromHex(value));
        } else if (what == "err") {
            writeAll(STDERR_FILENO, fromHex(value));
        } else if (what == "lines") {
            std::string text;
            for (int n = 1, count = std::atoi(value.c_str()); n <= count; ++n)
                text += "line " + std::to_string(n) + "\n";
            writeAll(STDOUT_FILENO, text);
        } else if (what == "repeat") {
            const std::string block(65536, 'x');
            for (long left = std::atol(value.c_str()); left > 0; left -= long(block.size()))
                writeAll(STDOUT_FILENO, block.substr(0, std::size_t(std::min<long>(left, long(block.size())))));
        } else if (what == "wait") {
            struct stat status {};
            while (stat(value.c_str(), &status) != 0)
                usleep(10000);
        } else if (what == "exit") {
            return std::atoi(value.c_str());
        } else if (what == "signal") {
            std::raise(std::atoi(value.c_str()));
        } else if (what == "size") {
            winsize size {};
            ioctl(STDOUT_FILENO, TIOCGWINSZ, &size);
            writeAll(STDOUT_FILENO, "size " + std::to_string(size.ws_col) + "x" + std::to_string(size.ws_row) + "\n");
        } else if (what == "resized") {
            sigset_t winch;
            sigemptyset(&winch);
            sigaddset(&winch, SIGWINCH);
            sigprocmask(SIG_BLOCK, &winch, nullptr);
            int received = 0;
            sigwait(&winch, &received);
        } else if (what == "env") {
            // Appended piece by piece: "=" + std::string(set) inserts at the
            // front, which GCC 12 takes for an overlapping copy (-Wrestrict).
            const char *set = std::getenv(value.c_str());
            std::string line = value;
            if (set)
                line.append("=").append(set);
            else
                line.append(" unset");
            writeAll(STDOUT_FILENO, line + "\n");
        } else if (what == "leave") {
            // Deaf before we go, or our end's hang-up could reach it first.
            int ready[2];
            if (pipe(ready) != 0)
                return 8;
            if (fork() == 0) {
                std::signal(SIGHUP, SIG_IGN);
                std::signal(SIGINT, SIG_IGN);
                std::signal(SIGQUIT, SIG_IGN);
                const int record = open(value.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
                close(ready[1]);
                char buffer[256];
                for (ssize_t n; (n = read(STDIN_FILENO, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR);)
                    if (n > 0)
                        writeAll(record, std::string(buffer, std::size_t(n)));
                _exit(0);
            }
            close(ready[1]);
            char byte;
            while (read(ready[0], &byte, 1) < 0 && errno == EINTR) {
            }
            close(ready[0]);
        } else if (what == "read") {
            std::string line;
            char c = 0;
            while (read(STDIN_FILENO, &c, 1) == 1 && c != '\n')
                line += c;
            writeAll(STDOUT_FILENO, "leído: " + line + "\n");
        } else {
            return 9;
        }
    }
    return 0;
}
