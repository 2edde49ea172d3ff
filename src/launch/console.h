#pragma once

// The calculator's own window. The launcher starts the console program in
// place of the calculator; the console starts the calculator on a terminal of
// its own and then becomes the window program, which shows the run until the
// user closes it, and tells the launcher that the run started once its window
// is on screen. The console itself is small and quick to start, so that the
// calculator is not kept waiting while the window's libraries load. Every
// side of that exchange is here.
//
// On Windows the calculator's window is the system's console: the console
// program gets one of its own, starts the calculator in it, tells the
// launcher whether it started, and keeps the console open after the run with
// how it ended, until a key is pressed.

#include "detached.h"
#ifndef _WIN32
#include "terminal.h"
#endif

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launch {

// The console program's file name, in the program directory.
#ifdef _WIN32
inline constexpr std::string_view kConsoleName = "osmiraconsola.exe";
#else
inline constexpr std::string_view kConsoleName = "osmiraconsola";
// The window program's, beside the console.
inline constexpr std::string_view kConsoleWindowName = "osmiraventana";
#endif

// The size of a run's terminal until its window says otherwise.
inline constexpr int kTerminalColumns = 80;
inline constexpr int kTerminalRows = 25;

// How long the console has to say how the start went, in all.
inline constexpr std::chrono::milliseconds kConsoleAnswerTime {10000};

// `programDir` followed directly by the console's name.
std::string consolePath(const std::string &programDir);

// One start through the console, from the spawn to the console's word.
// Nothing here blocks: the caller waits until one of descriptors() is
// readable (on Windows: one of waitHandles() is signalled), or the time left
// is up, and then calls advance().
//
// A Win32 window waits in its message loop, so that it goes on painting:
// MsgWaitForMultipleObjects(count, handles, FALSE, timeLeft, QS_ALLINPUT);
// below WAIT_OBJECT_0 + count advance(), on WAIT_TIMEOUT giveUp(), otherwise
// dispatch the messages; and again with waitHandles() anew until result() is
// set.
class ConsoleStart
{
public:
    // Starts `command` through the console program `console`, detached. A
    // console that cannot be started at all is a result at once.
    ConsoleStart(const std::string &console, const Command &command);
    // Letting go of a start that is still on its way leaves it to go on.
    ~ConsoleStart();
    ConsoleStart(const ConsoleStart &) = delete;
    ConsoleStart &operator=(const ConsoleStart &) = delete;

    // How it went, once that is known: a failure names what could not
    // start, the console, its window program or `command`'s program, and
    // the reason.
    const std::optional<StartResult> &result() const { return result_; }

#ifdef _WIN32
    // The HANDLEs to wait on while there is no result (void *, so that
    // windows.h stays out of here); they may change after advance().
    std::vector<void *> waitHandles() const;
#else
    // What to wait on for reading while there is no result.
    std::vector<int> descriptors() const;
#endif
    std::chrono::milliseconds timeLeft() const;

    // Takes in whatever has arrived; may bring the result.
    void advance();
    // The time is up without a word: the console is stopped, and with it the
    // run, since a start that may never show its window must not pass for one.
    void giveUp();

private:
    void finish(StartResult result);
#ifdef _WIN32
    struct Report;  // the pipe the console reports on, read without blocking
    void readReport();
    void conclude(bool ended);

    std::string console_;
    std::string program_;
    std::unique_ptr<Report> report_;
    void *process_ = nullptr;
    void *job_ = nullptr;  // the console and what it starts, to stop them all
    bool ended_ = false;   // the console has ended; its last words may be on their way
#else
    void closeDescriptors();

    std::string console_;
    std::string window_;
    std::string program_;
    int pid_ = -1;
    int pidfd_ = -1;
    int report_ = -1;
    int errors_ = -1;
    std::string errorText_;
#endif
    bool reportComplete_ = false;
    std::string reportText_;
    std::chrono::steady_clock::time_point deadline_;
    std::optional<StartResult> result_;
};

#ifdef _WIN32

// What the console was asked to run, and the handle it reports on (a HANDLE
// inherited from the launcher; 0 when the console was started by hand).
struct ConsoleRequest {
    Command command;
    std::uintptr_t statusHandle = 0;
};

// The console's command line, in UTF-8; nothing when it is not of its form.
std::optional<ConsoleRequest> parseConsoleArguments(int argc, const char *const argv[]);

// Tells the launcher how the start went, and closes the handle. A launcher
// that is gone is no reason for the run to end.
void reportStart(const ConsoleRequest &request, const StartResult &started);

// The calculator in the console we are in, sharing it: Ctrl+C typed there
// reaches it, and closing the console ends it with us.
class ConsoleRun
{
public:
    ConsoleRun();
    ~ConsoleRun();
    ConsoleRun(const ConsoleRun &) = delete;
    ConsoleRun &operator=(const ConsoleRun &) = delete;

    // Starts `command` with no handle of ours but the console's own, in the
    // working directory it asks for (ours otherwise).
    StartResult start(const Command &command);
    // Waits for it to end; its exit code.
    unsigned long wait();

private:
    void *process_ = nullptr;
};

// The line that tells how a run ended, from its exit code: Windows ends a
// program on Ctrl+C with STATUS_CONTROL_C_EXIT, which says it was
// interrupted; other codes of the system's (0xC0000005) are shown in hex.
std::string describeEnd(unsigned long exitCode);

// What closes the console once the run has ended.
inline constexpr std::string_view kPressAKey = "Pulse una tecla para cerrar esta ventana.";

// The console's title for a run of `command`, as the Linux run's window is
// titled: the program's file name and its arguments, each quoted as a command
// line would quote it when it would not read as one word, control characters
// shown as their pictures; for a run without arguments, the folder where it
// reads and writes in brackets (`defaultDirectory` when the command names
// none). Once the run has ended, kEndedMark follows it.
std::string runTitle(const Command &command, const std::string &defaultDirectory);
inline constexpr std::string_view kEndedMark = " [terminado]";

#else

// What the console was asked to run, and where to report how its start went;
// for the window program, the run it takes over.
struct ConsoleRequest {
    Command command;
    int statusDescriptor = -1;  // none: the console was started by hand
    int stderrDescriptor = -1;  // where errors go once the window shows
    std::optional<TerminalHandle> terminal;
};

// The command line of the console or of its window program, as written here;
// nothing when it is not of that form.
std::optional<ConsoleRequest> parseConsoleArguments(int argc, const char *const argv[]);

// Tells the launcher how the start went, and closes the descriptor. Once the
// start worked, errors go where the launcher's go, no longer to the launcher.
// A launcher that is gone is no reason for the run to end.
void reportStart(const ConsoleRequest &request, const StartResult &started);

// Whether the window program `window` could be started at all; checked before
// the calculator is, so that a run never starts without its window.
StartResult checkWindowProgram(const std::string &window);

// Replaces this process with the window program `window`, which takes `run`
// over and shows it as a run of `request`'s command, and reports the start.
// Returns only if that fails, with the reason.
StartResult showInWindow(const std::string &window, const ConsoleRequest &request, const TerminalRun &run);

#endif

} // namespace launch
