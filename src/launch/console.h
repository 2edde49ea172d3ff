#pragma once

// The calculator's own window. The launcher starts the console program in
// place of the calculator; the console starts the calculator on a terminal of
// its own, tells the launcher whether that worked, and then becomes the
// console's window program, which shows the run until the user closes it. The
// console itself is small and quick to start, so that the calculator is not
// kept waiting while the window's libraries load. Every side of that exchange
// is here.

#include "detached.h"
#include "terminal.h"

#include <optional>
#include <string>
#include <string_view>

namespace launch {

// The console program's file name, in the program directory.
inline constexpr std::string_view kConsoleName = "osmiraconsola";
// The window program's, beside the console.
inline constexpr std::string_view kConsoleWindowName = "osmiraventana";

// `programDir` followed directly by the console's name.
std::string consolePath(const std::string &programDir);

// Starts `command` through the console program `console`, detached, and
// returns once the console has said whether `command` started: a failure
// comes back with the system's reason and the program that could not start,
// the console or `command`'s own.
StartResult startInConsole(const std::string &console, const Command &command);

// What the console was asked to run, and where to report how its start went;
// for the window program, the run it takes over.
struct ConsoleRequest {
    Command command;
    int statusDescriptor = -1;  // none: the console was started by hand
    std::optional<TerminalHandle> terminal;
};

// The command line of the console or of its window program, as written here;
// nothing when it is not of that form.
std::optional<ConsoleRequest> parseConsoleArguments(int argc, const char *const argv[]);

// Tells the launcher how the start went, and closes the descriptor.
void reportStart(const ConsoleRequest &request, const StartResult &started);

// Whether the window program `window` could be started at all; checked before
// the calculator is, so that a run never starts without its window.
StartResult checkWindowProgram(const std::string &window);

// Replaces this process with the window program `window`, which takes `run`
// over and shows it as a run of `request`'s command. Returns only if that
// fails, with the reason.
StartResult showInWindow(const std::string &window, const ConsoleRequest &request, const TerminalRun &run);

} // namespace launch
