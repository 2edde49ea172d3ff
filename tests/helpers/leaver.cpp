// Starts a program through the console as the launcher does, and goes at
// once, before the console has said a word: a launcher closed mid-start.
//   leaver CONSOLE PROGRAM [ARGUMENT...]

#include "console.h"

#include <cstdlib>

int main(int argc, char *argv[])
{
    if (argc < 3)
        return 2;
    launch::ConsoleStart start(argv[1], {argv[2], {argv + 3, argv + argc}, std::nullopt});
    std::_Exit(start.result() ? 1 : 0);
}
