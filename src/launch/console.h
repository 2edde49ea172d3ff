#pragma once

// The calculator's own window. The launcher starts the console program in
// place of the calculator; the console starts the calculator on a terminal of
// its own, tells the launcher whether that worked, and then shows the run in a
// window until the user closes it. Both sides of that exchange are here.

#include "detached.h"

#include <optional>
#include <string>
#include <string_view>

namespace launch {

// The console program's file name, in the program directory.
inline constexpr std::string_view kConsoleName = "osmiraconsola";

// `programDir` followed directly by the console's name.
std::string consolePath(const std::string &programDir);

// Starts `command` through the console program `console`, detached, and
// returns once the console has said whether `command` started: a failure
// comes back with the system's reason and the program that could not start,
// the console or `command`'s own.
StartResult startInConsole(const std::string &console, const Command &command);

// What the console was asked to run, and where to report how its start went.
struct ConsoleRequest {
    Command command;
    int statusDescriptor = -1;  // none: the console was started by hand
};

// The console's command line, as startInConsole writes it; nothing when it
// is not of that form.
std::optional<ConsoleRequest> parseConsoleArguments(int argc, const char *const argv[]);

// Tells the launcher how the start went, and closes the descriptor.
void reportStart(const ConsoleRequest &request, const StartResult &started);

} // namespace launch
