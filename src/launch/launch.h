#pragma once

// What "Ejecutar" does, without the window: the placeholder test, the check of
// the input file, where the calculator lies and how it is started.
//
// Paths are bytes, exactly as the file system takes them; nothing here trims,
// normalises or quotes them. (On Windows they are UTF-8, met with the system's
// UTF-16 at its edge; the command line is quoted there, but only so that the
// program's argv gives each back exactly.)

#include "console.h"
#include "detached.h"

#include <string>
#include <string_view>

namespace launch {

// The input box's initial text. While the box still holds it, the user gets
// the calculator's own default files instead of a path run.
inline constexpr std::string_view kInputPlaceholder = "ArchivoDeEntrada";

// The calculator's file name, relative to the program directory.
inline constexpr std::string_view kCalculatorName = "./osmira.exe";

// Exact and case-sensitive: " ArchivoDeEntrada" or "archivodeentrada" is a path.
bool isInputPlaceholder(std::string_view inputText);

// Whether `path` names something the calculator can read as its input: it
// opens for reading and is, after following links, a regular file. The file is
// closed again at once. Never blocks, not even on a FIFO.
bool canOpenInput(const std::string &path);

// Puts the folder of the running executable, with a trailing '/' (on Windows
// '\'), into `directory`. A system that cannot tell it is a failure naming
// what could not be read (on Linux /proc/self/exe, which /proc not mounted
// takes away): the calculator and the console beside us cannot be found.
StartResult programDirectory(std::string &directory);

#ifndef _WIN32
// Gives /dev/null to each of stdin, stdout and stderr that we were started
// without (2>&-): otherwise the first file we open takes that number, and
// what is written there, by us or by the programs we start, lands in it. For
// main(), before anything is opened.
void openStandardStreams();
#endif

// Our current directory; empty if it cannot be told (it was removed).
std::string currentDirectory();

// `programDir` followed directly by "./osmira.exe".
std::string calculatorPath(const std::string &programDir);

// The path run: `-i input -o output`, in the program directory. A relative
// input is anchored to the current directory, where it was checked, because the
// calculator runs elsewhere; the output goes as typed, so a relative one lands
// in the program directory.
Command pathRun(const std::string &programDir, const std::string &input,
                const std::string &output);

// The default-file run: no arguments, in the launcher's current directory.
Command defaultRun(const std::string &programDir);

} // namespace launch
