// Windows only: the console program. The launcher starts it in a console of
// its own; it starts the program named on its command line in that console,
// tells the launcher whether it started, and once the program has ended says
// how and keeps the console open until a key is pressed, so that the run's
// last words stay readable.
#include "console.h"
#include "launch.h"
#include "wide_win.h"

#include <initializer_list>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// Ctrl+C and Ctrl+Break typed in the console reach every program in it: they
// are for the calculator, never for us, or there would be nobody left to say
// how it ended. Closing the console, logging off or shutting down still end
// us as they end it (a handler is not inherited; ignoring Ctrl+C with a null
// handler would be).
BOOL WINAPI ignoreInterrupts(DWORD event)
{
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

// In the console as UTF-16, whatever its code page; elsewhere (a file, a
// pipe) as UTF-8 with LF, as the calculator writes.
void say(const std::string &line)
{
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(out, &mode)) {
        // On a line of its own, should the program's last one be unfinished.
        CONSOLE_SCREEN_BUFFER_INFO screen {};
        std::wstring text = osmira::widen(line) + L"\r\n";
        if (GetConsoleScreenBufferInfo(out, &screen) && screen.dwCursorPosition.X != 0)
            text.insert(0, L"\r\n");
        WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    } else {
        const std::string text = line + "\n";
        WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
}

bool isModifier(WORD key)
{
    switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
        return true;
    default:
        return false;
    }
}

// Says LINES, then waits for a key pressed once they are on screen. What
// was typed during the run was the program's: it is dropped before the lines
// show, so that no key pressed after them is lost. A Ctrl still held from the
// Ctrl+C that ended the run is no key. Without a console to read (input
// redirected) there is nobody to wait for.
void sayAndWaitForKey(std::initializer_list<std::string> lines)
{
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    const bool console = GetConsoleMode(in, &mode);
    if (console)
        FlushConsoleInputBuffer(in);
    for (const std::string &line : lines)
        say(line);
    if (!console)
        return;
    for (;;) {
        INPUT_RECORD record {};
        DWORD count = 0;
        if (!ReadConsoleInputW(in, &record, 1, &count))
            return;
        if (count == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown
            && !isModifier(record.Event.KeyEvent.wVirtualKeyCode))
            return;
    }
}

} // namespace

int main()
{
    SetConsoleCtrlHandler(ignoreInterrupts, TRUE);

    // The wide command line, as the calculator reads its own: any name
    // Windows allows arrives.
    const auto arguments = osmira::commandLineArguments();
    if (!arguments) {
        say("osmiraconsola.exe: cannot read the command line");
        return 2;
    }
    std::vector<const char *> argv;
    for (const std::string &argument : *arguments)
        argv.push_back(argument.c_str());

    const auto request = launch::parseConsoleArguments(static_cast<int>(argv.size()), argv.data());
    if (!request) {
        say("usage: osmiraconsola.exe [--cwd DIRECTORY] -- PROGRAM [ARGUMENT...]");
        return 2;
    }

    // The console is the run's window: named after the run, as the Linux
    // run's window is, so that several runs can be told apart.
    const std::wstring title = osmira::widen(launch::runTitle(request->command, launch::currentDirectory()));
    SetConsoleTitleW(title.c_str());

    launch::ConsoleRun run;
    const launch::StartResult started = run.start(request->command);
    launch::reportStart(*request, started);
    if (!started) {
        // Whoever started us shows it, in a box; started by hand, nobody else
        // would.
        if (request->statusHandle == 0)
            sayAndWaitForKey({started.program + ": " + started.reason});
        return 1;
    }

    const unsigned long exitCode = run.wait();
    SetConsoleTitleW((title + osmira::widen(launch::kEndedMark)).c_str());
    sayAndWaitForKey({launch::describeEnd(exitCode), std::string(launch::kPressAKey)});
    return 0;
}
