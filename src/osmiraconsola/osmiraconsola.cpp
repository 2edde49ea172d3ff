// The console: starts the program named on its command line on a terminal of
// its own, tells whoever started it (the launcher) whether that worked, and
// then becomes the window that shows the run. It links no window toolkit, so
// that it is quick to start: the program runs while the window's libraries
// load.

#include "launch.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    const auto request = launch::parseConsoleArguments(argc, argv);
    if (!request || request->terminal) {
        std::fputs("usage: osmiraconsola [--cwd DIRECTORY] -- PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }

    const std::string window = launch::programDirectory() + std::string(launch::kConsoleWindowName);
    launch::TerminalRun run;
    auto started = launch::checkWindowProgram(window);
    if (started)
        started = run.start(request->command, 80, 25);
    launch::reportStart(*request, started);
    if (started)
        started = launch::showInWindow(window, *request, run);

    // Whoever started us shows a failed start; started by hand, nobody else
    // would. A window that could not be shown leaves the run to end here.
    if (request->statusDescriptor < 0 || run.running())
        std::fprintf(stderr, "%s: %s\n", started.program.c_str(), started.reason.c_str());
    return 1;
}
