// The console: starts the program named on its command line on a terminal of
// its own, then becomes the window that shows the run, which tells whoever
// started us (the launcher) that the run started once it is on screen. It
// links no window toolkit, so that it is quick to start: the program runs
// while the window's libraries load.

#include "launch.h"

#include <csignal>
#include <cstdio>

int main(int argc, char *argv[])
{
    const auto request = launch::parseConsoleArguments(argc, argv);
    if (!request || request->terminal) {
        std::fputs("usage: osmiraconsola [--cwd DIRECTORY] -- PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }

    // Until the window shows, our errors and our report go to the launcher;
    // a launcher that is gone must not take the run with it. (The window
    // program inherits this; the calculator gets default signal handling.)
    std::signal(SIGPIPE, SIG_IGN);

    std::string directory;
    auto started = launch::programDirectory(directory);
    const std::string window = directory + std::string(launch::kConsoleWindowName);
    launch::TerminalRun run;
    if (started)
        started = launch::checkWindowProgram(window);
    if (started)
        started = run.start(request->command, launch::kTerminalColumns, launch::kTerminalRows);
    if (started)
        started = launch::showInWindow(window, *request, run);

    // Only a failure gets here. Whoever started us shows it; started by hand,
    // nobody else would. A run already started is hung up on as we go.
    launch::reportStart(*request, started);
    if (request->statusDescriptor < 0)
        std::fprintf(stderr, "%s: %s\n", started.program.c_str(), started.reason.c_str());
    return 1;
}
