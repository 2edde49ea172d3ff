// The run: the command line, the jobs, the threads; over every other part, and nothing over it.
#pragma once

namespace osmira {

// The whole program on an argument list in UTF-8: parses it, does what it
// asks and returns the exit status. Each system's main() decodes its own
// command line into that.
int runProgram(int argc, const char *const argv[]);

} // namespace osmira
