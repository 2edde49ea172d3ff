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
// With no step left it exits with status 0.

#include <algorithm>
#include <csignal>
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
