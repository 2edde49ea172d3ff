// Windows only: the calculator's entry point there.
#include "program.h"
#include "wide_win.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

UINT earlierConsoleCodePage = 0;

void restoreConsoleCodePage() { SetConsoleOutputCP(earlierConsoleCodePage); }

} // namespace

int main()
{
    const auto args = osmira::commandLineArguments();
    if (!args) {
        std::fputs("osmira.exe: cannot read the command line\n", stderr);
        return 2;
    }
    std::vector<const char *> argv;
    for (const std::string &arg : *args)
        argv.push_back(arg.c_str());
    argv.push_back(nullptr);

    // Messages and help end lines with LF, as on Linux, whoever reads them.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // They are UTF-8, which a console shows only in that code page; the
    // console is the user's, so it gets its own back at the end.
    if (const UINT codePage = GetConsoleOutputCP(); codePage != 0 && codePage != CP_UTF8) {
        earlierConsoleCodePage = codePage;
        SetConsoleOutputCP(CP_UTF8);
        std::atexit(restoreConsoleCodePage);
    }
    return osmira::runProgram(static_cast<int>(args->size()), argv.data());
}
