// Windows only, without Qt (there is no Qt for Windows here): the launch
// library against real files and real processes, the stand-in calculator
// (recorder_win.cpp) copied where the launcher looks for the calculator, and
// the real console program beside it. Every start is tried both ways:
// directly, and through the console, waited for as the launcher's message loop
// waits (osmiragui's Arranques). Run under Wine by tst_launch_wine.sh.
//
// Usage: tst_launch_win.exe RECORDER CONSOLE
#include "arranque_win.h"
#include "commandline_win.h"
#include "console.h"
#include "launch.h"
#include "printable.h"
#include "process_win.h"
#include "wide_win.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

using namespace std::string_literals;

namespace {

// Counters for the whole run: skip() and the string form of check() raise them, and main() turns
// them into the exit code. A failed check throws nothing and ends nothing, so a case whose next
// steps need an earlier result has to return or continue by itself.
int passed = 0, failed = 0, skipped = 0;

// A case that cannot run here: said, and counted apart, never as a pass.
void skip(const std::string &why)
{
    // Counted so that main() can end with 77 rather than 0: a run in which some case was left out
    // does not look like a full pass.
    ++skipped;
    std::printf("SKIP: %s\n", why.c_str());
    std::fflush(stdout);
}

// The form that does the work: the two below turn their values into text and end up here. Both
// values are printed on a failure, so callers pass text that explains itself, such as "no record"
// in place of a value that never came.
void check(const std::string &what, const std::string &expected, const std::string &actual)
{
    if (expected == actual) {
        ++passed;
        std::printf("PASS: %s\n", what.c_str());
    } else {
        ++failed;
        std::printf("FAIL: %s\n   expected: %s\n   actual:   %s\n", what.c_str(),
                    osmira::printable(expected, 300).c_str(), osmira::printable(actual, 300).c_str());
    }
    // Flushed after each result, since a redirected stdout is buffered in blocks: if a later case
    // hangs or crashes, the lines up to it are already out.
    std::fflush(stdout);
}

void check(const std::string &what, bool expected, bool actual)
{
    check(what, std::string(expected ? "true" : "false"), std::string(actual ? "true" : "false"));
}

void check(const std::string &what, bool condition)
{
    check(what, true, condition);
}

// Brackets mark where each text begins and ends, so that lists which differ only in their
// splitting do not compare equal: {"a b"} gives "[a b]" and {"a", "b"} gives "[a][b]". An empty
// text shows as "[]", while an empty list gives an empty string.
std::string joined(const std::vector<std::string> &texts)
{
    std::string all;
    for (const std::string &text : texts)
        all += "[" + text + "]";
    return all;
}

// Polls for `condition`, up to `timeoutMs`.
bool waitFor(const std::function<bool()> &condition, DWORD timeoutMs = 20000)
{
    // The 64-bit tick count does not wrap as the 32-bit one does after some 49 days, so the sum
    // can be compared directly.
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    // The condition is tried before the clock is looked at, so it runs at least once whatever the
    // timeout. Some callers assign to their own variables inside it (the list of consoles, the
    // screen's text); after a timeout these hold what the last try found.
    while (!condition()) {
        if (GetTickCount64() > deadline)
            return false;
        Sleep(20);
    }
    return true;
}

// Where Wine answers otherwise than Windows, the test says so, row by row.
bool underWine()
{
    // Wine's ntdll exports wine_get_version and Windows' own does not. GetModuleHandleW adds no
    // reference to the module, so there is nothing to release.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

std::wstring wide(const std::string &text) { return osmira::widen(text); }

// True for a folder as well as for a file. A path whose attributes cannot be read for some other
// reason counts as absent too.
bool exists(const std::string &path) { return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

bool writeFile(const std::string &path, const std::string &contents)
{
    // CREATE_ALWAYS empties a file that is already there. A relative path is taken from the
    // current directory, so cases that write by bare name first make a Fixture, which moves the
    // process into its work folder.
    const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, contents.data(), DWORD(contents.size()), &written, nullptr);
    // CloseHandle stands first in the condition so that it runs even when the write failed; the
    // other way round, a failed write would leave the file open and keep removeTree() from
    // deleting it.
    return CloseHandle(file) && ok;
}

std::string readFile(const std::string &path)
{
    const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    // A file that cannot be opened reads as empty, just as an empty one does. Where the difference
    // matters the caller has to ask exists() first, as waitForRecording() does.
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::string contents;
    char buffer[4096];
    DWORD count = 0;
    // At the end of a file ReadFile succeeds with a count of 0, so success alone would loop for
    // ever. Appending by count keeps any NUL bytes in the contents.
    while (ReadFile(file, buffer, sizeof buffer, &count, nullptr) && count > 0)
        contents.append(buffer, count);
    CloseHandle(file);
    return contents;
}

// Works from the leaves up, because RemoveDirectoryW removes empty folders only. Results are not
// looked at: whatever cannot be deleted stays behind, and the folders above it with it.
void removeTree(const std::wstring &path)
{
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            // Without this the search's own "." and ".." entries would be followed: "." would
            // recurse without end, and ".." would carry the deletion into the parent folder.
            if (name == L"." || name == L"..")
                continue;
            const std::wstring full = path + L"\\" + name;
            // DeleteFileW refuses a read-only file, and inputCheck() makes one, so the attribute
            // is cleared first.
            SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(full);
            else
                DeleteFileW(full.c_str());
        } while (FindNextFileW(search, &entry));
        // Closed before the folder is removed, since an open search holds on to the folder it
        // lists.
        FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
}

// Turns pairs of hex digits into bytes: "6162" gives "ab". A lone "-" stands for the empty string,
// so that an empty argument still has a value on its line. An odd digit at the end is dropped, and
// a pair that does not begin with a hex digit makes std::stoi throw.
std::string unhex(const std::string &hex)
{
    if (hex == "-")
        return {};
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// What the recorder wrote.
struct Recording {
    std::vector<std::string> arguments;     // CommandLineToArgvW's
    std::vector<std::string> crtArguments;  // the C run-time's
    std::string workingDirectory;
    bool console = false;
    // Empty when the record holds no "watched" line at all, which inheritsNothingOfOurs() reports
    // as "no record", apart from a plain no.
    std::optional<bool> watched;
};

std::optional<Recording> waitForRecording(const std::string &path)
{
    // The sign that the program ran is that its file exists. No value comes back after the default
    // 20 seconds without one, so callers test the result before they read from it.
    if (!waitFor([&] { return exists(path); }))
        return std::nullopt;
    Recording recording;
    const std::string text = readFile(path);
    std::size_t start = 0;
    while (start < text.size()) {
        // The last line may lack its newline: find() then gives npos, substr() takes the rest of
        // the text, and start jumps to the end so that the loop stops.
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        const std::string key = line.substr(0, line.find(' '));
        // Each line must be a key, a space and a value: for "arg 6162" the key is 3 long and the
        // value starts at index 4. A line without a space would put the start past the line's end
        // and make substr() throw std::out_of_range. Keys not named below are passed over.
        const std::string value = line.substr(key.size() + 1);
        if (key == "arg")
            recording.arguments.push_back(unhex(value));
        else if (key == "crtarg")
            recording.crtArguments.push_back(unhex(value));
        else if (key == "cwd")
            recording.workingDirectory = unhex(value);
        else if (key == "console")
            recording.console = value == "1";
        else if (key == "watched")
            recording.watched = value == "1";
    }
    return recording;
}

// Set by main() from the command line before any case runs. Each Fixture copies its two programs
// from these paths.
std::string recorderPath, consoleProgram;

// The processes running a program from `folder`, by their image's path.
std::vector<DWORD> processesIn(const std::string &folder, const std::wstring &image)
{
    std::vector<DWORD> found;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry {};
    // The size has to be filled in before the first call: Process32FirstW fails without it, and
    // the list would come back empty.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        // The snapshot gives the file's name without its folder, so this sorts out the candidates
        // cheaply and the full path is asked for those alone.
        if (_wcsicmp(entry.szExeFile, image.c_str()) != 0)
            continue;
        const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        wchar_t path[32768];
        DWORD length = 32768;
        // Compares the first characters of the path, as many as the folder has, ignoring case.
        // Callers pass programDir, whose closing backslash keeps "...\programa\" from also
        // matching a sibling such as "...\programa2\". This keeps copies run by other tests, or an
        // installed one, out of the list and so out of the Fixture's TerminateProcess. A process
        // that cannot be opened is left out.
        if (process && QueryFullProcessImageNameW(process, 0, path, &length)
            && _wcsnicmp(path, wide(folder).c_str(), wide(folder).size()) == 0)
            found.push_back(entry.th32ProcessID);
        if (process)
            CloseHandle(process);
    }
    CloseHandle(snapshot);
    return found;
}

// The calculator's folder, with the recorder standing in for it and the
// console program beside it, and a separate current directory, as when the
// launcher is started from elsewhere. What it started is ended with it.
class Fixture
{
public:
    Fixture()
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        static int count = 0;
        // The process id keeps two runs at the same time apart, and the counter keeps the Fixtures
        // of one run apart: the second one of process 1234 gets tst_launch_win-1234-2. So no case
        // finds the record of the one before it.
        const std::wstring base = std::wstring(temp) + L"tst_launch_win-" + std::to_wstring(GetCurrentProcessId())
            + L"-" + std::to_wstring(++count);
        root_ = base;
        // The base comes first, since CreateDirectoryW makes just the last folder of a path and
        // the two subfolders would fail without it.
        CreateDirectoryW(base.c_str(), nullptr);
        programDir = osmira::narrow(base) + "\\programa\\";
        workDir = osmira::narrow(base) + "\\trabajo";
        CreateDirectoryW(wide(programDir).c_str(), nullptr);
        CreateDirectoryW(wide(workDir).c_str(), nullptr);
        CopyFileW(wide(recorderPath).c_str(), wide(calculator()).c_str(), FALSE);
        CopyFileW(wide(consoleProgram).c_str(), wide(console()).c_str(), FALSE);
        // Set in our own environment, which a child process normally inherits: this is how the
        // recorder learns where to write without an argument that would spoil the ones under test.
        // Environment and current directory belong to the whole process, so two Fixtures must not
        // live at the same time.
        SetEnvironmentVariableW(L"OSMIRA_RECORD", wide(recordPath()).c_str());
        GetCurrentDirectoryW(MAX_PATH, previous_);
        SetCurrentDirectoryW(wide(workDir).c_str());
    }
    ~Fixture()
    {
        // The order matters. Windows does not remove a folder that is a process's current
        // directory, so we step out of the work folder first; nor does it delete the file of a
        // running program, so the processes are ended next; the tree goes last.
        SetCurrentDirectoryW(previous_);
        for (const wchar_t *image : {L"osmira.exe", L"osmiraconsola.exe"})
            for (DWORD pid : processesIn(programDir, image))
                if (const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
                    TerminateProcess(process, 1);
                    // TerminateProcess only asks for the end and returns. Waiting, up to 5
                    // seconds, lets the program file be released before removeTree() tries to
                    // delete it.
                    WaitForSingleObject(process, 5000);
                    CloseHandle(process);
                }
        // Cleared whether or not the case set them, so that a sleep or an exit code asked for by
        // one case does not reach the programs the next one starts.
        for (const wchar_t *name : {L"OSMIRA_RECORD", L"OSMIRA_RECORD_SLEEP", L"OSMIRA_RECORD_EXIT", L"OSMIRA_RECORD_WATCH",
                                    L"OSMIRA_RECORD_CHILD"})
            SetEnvironmentVariableW(name, nullptr);
        removeTree(root_);
    }

    // As the launcher names it.
    std::string calculator() const { return launch::calculatorPath(programDir); }
    std::string console() const { return programDir + "osmiraconsola.exe"; }
    std::string recordPath() const { return programDir + "record"; }

    std::string programDir;  // with its trailing backslash
    std::string workDir;

private:
    std::wstring root_;
    wchar_t previous_[MAX_PATH] {};
};

// A start through the console `console` as the launcher makes it, waited for
// as its message loop waits (here with no window, so no message comes).
launch::StartResult startAsTheLauncher(const std::string &console, const launch::Command &command)
{
    std::optional<launch::StartResult> result;
    // The callback writes into result by reference, so result is declared first and outlives
    // arranques. The loop below has no limit of its own: it ends when the callback has delivered,
    // and a console that never answers relies on the time limit that consoleFailures() tests.
    Arranques arranques([&](HWND, const launch::StartResult &started) { result = started; });
    arranques.arrancar(nullptr, console, command);
    while (!result)
        arranques.esperar();
    return *result;
}

enum class Through { Directly, Console };
const char *name(Through through) { return through == Through::Directly ? "directly" : "console"; }

// One entry for both ways, so that the cases compare the same errors, reasons and records for
// each. The console program is looked for in programDir, where the Fixture has put its copy.
launch::StartResult start(Through through, const std::string &programDir, const launch::Command &command)
{
    if (through == Through::Console)
        return startAsTheLauncher(launch::consolePath(programDir), command);
    return launch::startDetached(command);
}

// Counts the open handles of the whole process. Cases take it after the Fixture and their files
// are set up and again after the start, so that a difference points at the start itself.
DWORD handleCount()
{
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return count;
}

// --- the command line ------------------------------------------------------

void quoting()
{
    // The hard rows are those with backslashes before a quote. There 2n backslashes and a quote
    // are read as n backslashes and a quote that opens or closes, and one backslash more makes the
    // quote an ordinary character. So in a quoted argument that ends in one backslash it has to be
    // doubled, or it would swallow the closing quote.
    const std::vector<std::wstring> rows {
        L"plain", L"", L" ", L"two words", L"a\tb", L"line\nbreak", L"\"", L"\"\"", L"say \"hi\"",
        L"\\", L"\\\\", L"trailing\\", L"trailing\\\\", L"C:\\salida\\", L"a\\\"b", L"a\\\\\"b", L"\\\"",
        L"& | < > ^ %PATH% !x!", L"a^&b", L"-o", L"--", L"\u00e1ngulos \u00f1 \u20ac", L"\U0001F600",
        L"\"unbalanced", L"\\\\server\\share\\", L"x\" -i \"otro",
    };
    // The program's name is read by simpler rules than the arguments, so a real one stands first
    // and the comparison starts at index 1. All rows share one line on purpose: a quote left open
    // in one argument would change how the following ones are split, and that shows as well.
    std::wstring line = L"\"C:\\programa\\osmira.exe\"";
    for (const std::wstring &row : rows)
        line += L" " + launch::detail::quotedArgument(row);
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(line.c_str(), &argc);
    std::vector<std::string> split;
    for (int i = 1; i < argc; ++i)
        split.push_back(osmira::narrow(argv[i]));
    // CommandLineToArgvW returns the array and its strings in one block, so a single LocalFree
    // releases them all; the strings have to be copied out before it.
    LocalFree(argv);
    std::vector<std::string> expected;
    for (const std::wstring &row : rows)
        expected.push_back(osmira::narrow(row));
    check("quoting: CommandLineToArgvW gives every argument back", joined(expected), joined(split));
}

void exactConversion()
{
    struct Row {
        const char *what;
        std::string text;
        bool exact;
    };
    // The limits sit next to each other: F4 8F BF BF is U+10FFFF, and F4 90 80 80 would be the
    // number after it. "sal\0ida"s needs its suffix, since a plain literal would end at the NUL.
    // The surrogate row is written as two literals because a hex escape takes in as many hex
    // digits as follow, and "b" is one.
    const Row rows[] = {
        {"ASCII", "entrada.txt", true},
        {"accents", "\xc3\xa1ngulos \xc3\xb1", true},
        {"beyond the BMP", "\xf0\x9f\x98\x80", true},
        {"the last code point", "\xf4\x8f\xbf\xbf", true},
        {"empty", "", true},
        {"a NUL", "sal\0ida"s, false},
        {"byte 0xFF", "datos-\xff.txt", false},
        {"a cut sequence", "a\xc3", false},
        {"an overlong slash", "\xc0\xaf", false},
        {"an overlong three-byte form", "\xe0\x80\xaf", false},
        {"an encoded lone surrogate (WTF-8)", "a\xed\xa0\x80" "b", false},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", false},
        {"a stray continuation byte", "\x80", false},
    };
    for (const Row &row : rows) {
        const auto converted = launch::detail::exactWide(row.text);
        check("exact UTF-16: "s + row.what, row.exact ? "converts, and back" : "refused",
              !converted ? "refused" : osmira::narrow(*converted) == row.text ? "converts, and back" : "changed");
    }
}

// --- paths -----------------------------------------------------------------

void programDirectory()
{
    wchar_t own[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH);
    std::string expected = osmira::narrow(std::wstring_view(own, length));
    // Cuts just after the last backslash: in "C:\x\tst.exe" it is at index 4, so everything from
    // index 5 goes and "C:\x\" is left. The launch functions expect the folder in this form, with
    // its backslash.
    expected.erase(expected.rfind('\\') + 1);
    std::string ours;
    check("programDirectory: told", "", launch::programDirectory(ours).reason);
    check("programDirectory: our folder, with its backslash", expected, ours);
    check("calculatorPath: the folder, then ./osmira.exe", "C:\\p\\./osmira.exe", launch::calculatorPath("C:\\p\\"));
    check("consolePath: the folder, then osmiraconsola.exe", "C:\\p\\osmiraconsola.exe", launch::consolePath("C:\\p\\"));
}

void inputCheck()
{
    Fixture f;
    CreateDirectoryW(L"carpeta", nullptr);
    writeFile("datos.txt", "1\n");
    writeFile("s\xc3\xb3lo lectura.txt", "1\n");
    SetFileAttributesW(wide("s\xc3\xb3lo lectura.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    writeFile("abierto.txt", "1\n");
    // 320 characters, relative: past the 260 that a call not given the long
    // form would stop at on a system without long paths.
    const std::string hundred(100, 'l');
    // Three folders of 100 with a backslash after each make 303, and the file's name adds 17: 320.
    // The folders are made one by one below, as each call creates a single level.
    const std::string deep = hundred + "\\" + hundred + "\\" + hundred + "\\entrada-larga.txt";
    CreateDirectoryW(wide(hundred).c_str(), nullptr);
    CreateDirectoryW(wide(hundred + "\\" + hundred).c_str(), nullptr);
    CreateDirectoryW(wide(hundred + "\\" + hundred + "\\" + hundred).c_str(), nullptr);
    writeFile(deep, "1\n");
    // Open elsewhere for writing, sharing reading: the check must not be
    // refused, nor lock the writer out.
    const HANDLE writer = CreateFileW(L"abierto.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    const std::wstring pipeName = L"\\\\.\\pipe\\tst_launch_win-" + std::to_wstring(GetCurrentProcessId());
    // One instance at most and made overlapped: whoever opened the pipe would take the place of
    // its only client, and the connect further down can be tried without blocking the test.
    const HANDLE pipe = CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                         PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 0, 0, nullptr);
    struct Row {
        const char *what;
        std::string path;
        bool accepted;
    };
    // Opening alone would not tell these rows apart: NUL and CON can be opened but are no files.
    // The last two rows would do harm if the name were cut or mended, since "datos.txt" up to its
    // NUL names a file that does exist here.
    const Row rows[] = {
        {"a regular file", "datos.txt", true},
        {"a read-only file", "s\xc3\xb3lo lectura.txt", true},
        {"a file open for writing elsewhere", "abierto.txt", true},
        {"by its full path", f.workDir + "\\datos.txt", true},
        {"a path of 320 characters", deep, true},
        {"a path of 320 characters, by its full path", f.workDir + "\\" + deep, true},
        {"either separator", "carpeta/../datos.txt", true},
        {"missing", "no-existe.txt", false},
        {"empty", "", false},
        {"a folder", "carpeta", false},
        {"a folder, with its backslash", "carpeta\\", false},
        {"the device NUL", "NUL", false},
        {"the console", "CON", false},
        {"a named pipe", osmira::narrow(pipeName), false},
        {"not UTF-8", "datos\xff.txt", false},
        {"a NUL in the name", "datos.txt\0x"s, false},
    };
    for (const Row &row : rows)
        check("canOpenInput: "s + row.what, row.accepted, launch::canOpenInput(row.path));
    // The pipe is still waiting for its client: the check did not take its place.
    OVERLAPPED connecting {};
    // An overlapped operation needs an event to report its end, here one reset by hand. With no
    // client there, the connect stays pending instead of holding up the test.
    connecting.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const bool connected = !ConnectNamedPipe(pipe, &connecting) && GetLastError() == ERROR_PIPE_CONNECTED;
    check("canOpenInput: a named pipe keeps waiting for its own client", false, connected);
    CancelIoEx(pipe, &connecting);
    DWORD ignored = 0;
    // Cancelling is only a request. Waiting here (the TRUE) until the operation is really over
    // keeps the system from writing into connecting or signalling its event after both are gone.
    GetOverlappedResult(pipe, &connecting, &ignored, TRUE);
    CloseHandle(connecting.hEvent);
    check("canOpenInput: the writer still writes", true, WriteFile(writer, "2", 1, nullptr, nullptr) != 0);
    CloseHandle(pipe);
    CloseHandle(writer);
    SetFileAttributesW(wide("s\xc3\xb3lo lectura.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

void pathRunAnchors()
{
    Fixture f;
    const std::string here = launch::currentDirectory();
    check("currentDirectory: where we are", f.workDir, here);
    struct Row {
        const char *what;
        std::string input;
        std::string anchored;
    };
    // With here as "C:\t\trabajo", "\datos\in.txt" becomes "C:\datos\in.txt" and "C:datos.txt"
    // becomes "C:\t\trabajo\datos.txt". An empty input has to stay empty: anchored, it would turn
    // into the name of the current folder. Paths with a drive or a server of their own pass as
    // they are, whichever slash they use.
    const Row rows[] = {
        {"relative", "datos.txt", here + "\\datos.txt"},
        {"relative, forward slashes", "a/b.txt", here + "\\a/b.txt"},
        {"a drive's path", "D:\\datos\\in.txt", "D:\\datos\\in.txt"},
        {"a drive's path, forward slash", "D:/datos/in.txt", "D:/datos/in.txt"},
        {"a server's share", "\\\\servidor\\datos\\in.txt", "\\\\servidor\\datos\\in.txt"},
        {"from the drive's root", "\\datos\\in.txt", here.substr(0, 2) + "\\datos\\in.txt"},
        {"the current drive's own folder (X:datos)", here.substr(0, 2) + "datos.txt", here + "\\datos.txt"},
        {"empty", "", ""},
    };
    for (const Row &row : rows) {
        const launch::Command command = launch::pathRun(f.programDir, row.input, "salida");
        // The input is anchored because the calculator runs in the program directory, where a
        // relative name would mean another file. The output goes through as typed: "salida" stays
        // "salida".
        check("pathRun anchors: "s + row.what, joined({"-i", row.anchored, "-o", "salida"}), joined(command.arguments));
        check("pathRun: runs in the program directory ("s + row.what + ")", f.programDir,
              command.workingDirectory.value_or("(ours)"));
    }
    const launch::Command defaults = launch::defaultRun(f.programDir);
    check("defaultRun: the calculator, no arguments, our directory", joined({f.calculator(), "(ours)"}),
          joined({defaults.program, defaults.workingDirectory.value_or("(ours)")}) + joined(defaults.arguments));
}

// A rooted input ("\datos.txt") is checked at the root of the current drive
// or share; the calculator, which runs elsewhere, is given that root.
void rootedInputsKeepTheirRoot()
{
    struct Row {
        const char *what;
        std::string directory;
        std::string root;
    };
    // The root comes without a backslash at its end, even for "D:\", because the rooted input that
    // is put after it brings its own: "C:" and "\datos.txt" make "C:\datos.txt".
    const Row rows[] = {
        {"a drive's folder", "C:\\datos\\hoy", "C:"},
        {"a drive's root", "D:\\", "D:"},
        {"a server's share", "\\\\servidor\\datos\\hoy", "\\\\servidor\\datos"},
        {"a server's share itself", "\\\\servidor\\datos", "\\\\servidor\\datos"},
        {"a share, forward slashes", "//servidor/datos/hoy", "//servidor/datos"},
        {"the system's namespace, a drive", "\\\\?\\C:\\datos", "\\\\?\\C:"},
        {"the system's namespace, a share", "\\\\?\\UNC\\servidor\\datos\\hoy", "\\\\?\\UNC\\servidor\\datos"},
        {"no root", "datos", ""},
    };
    for (const Row &row : rows)
        check("pathRoot: "s + row.what, row.root, std::string(launch::detail::pathRoot(row.directory)));

    // On a share for real: tst_launch_wine.sh names one in OSMIRA_TEST_SHARE
    // (\\server\share, a folder Wine maps to one), holding datos.txt. No
    // C:\datos.txt exists, where a calculator run from C: would look.
    wchar_t shareName[1024] {};
    if (!GetEnvironmentVariableW(L"OSMIRA_TEST_SHARE", shareName, 1024)) {
        skip("a rooted input on a share: no share named in OSMIRA_TEST_SHARE");
        return;
    }
    // Made before the current directory moves to the share, so that its destructor brings the
    // process back from there, on the early return too.
    Fixture f;
    const std::string share = osmira::narrow(shareName);
    CreateDirectoryW((std::wstring(shareName) + L"\\hoy").c_str(), nullptr);
    // Stands in a subfolder rather than at the share's root. Otherwise a rooted input joined to
    // the current folder by mistake would still give the right path.
    if (!writeFile(share + "\\datos.txt", "datos") || !SetCurrentDirectoryW((std::wstring(shareName) + L"\\hoy").c_str())) {
        skip("a rooted input on a share: the system lets us use no share here ("
             + launch::detail::systemReason(GetLastError()) + ")");
        return;
    }
    check("a rooted input on a share: standing on it", share + "\\hoy", launch::currentDirectory());
    const launch::Command command = launch::pathRun(f.programDir, "\\datos.txt", "salida");
    check("a rooted input on a share: checked there", true, launch::canOpenInput("\\datos.txt"));
    // Index 1 is the value that follows "-i". The next check opens this same path, so the anchored
    // name is shown to reach a real file and not just to look right.
    check("a rooted input on a share: run as that share's file", share + "\\datos.txt", command.arguments.at(1));
    check("a rooted input on a share: which is the file checked", true, launch::canOpenInput(command.arguments.at(1)));
}

// --- starts ----------------------------------------------------------------

void pathRunPassesPathsExactly(Through through)
{
    const std::string longName(200, 'n');
    struct Row {
        const char *what;
        std::string input;
        std::string output;
    };
    // Each row breaks in its own way if something on the road reads it again. An unescaped x" -i
    // "otro would add a second -i, "--cwd" and "--status-handle" are options of the console
    // program that must not be taken from the calculator's arguments, and the rows with "touch
    // canary" would leave a file if a shell ever ran them. The long input is 4 times 200
    // characters and 3 backslashes, 803 in all.
    const Row rows[] = {
        {"plain", "entrada.txt", "salida.txt"},
        {"spaces", "mi entrada.txt", "mi salida.txt"},
        {"quotes", "dice \"hola\" y 'adios'", "x\" -i \"otro"},
        {"leading dash", "-o", "-x"},
        {"looks like the console's options", "--cwd", "--"},
        {"looks like its status option", "--status-handle", "1"},
        {"command substitution", "$(touch canary)", "$(touch canary)`touch canary`"},
        {"shell operators", "a;touch canary", "b|touch canary&"},
        {"cmd's operators and variables", "a & b ^& c | d < e > f", "%PATH% !x! ^"},
        {"backslash", "a\\b\\", "c:\\salida\\"},
        {"backslashes before a quote", "a\\\\\"b", "\\\"c\\\\"},
        {"newline", "linea\nnueva", "otra\nlinea"},
        {"tab", "a\tb", "c\td"},
        {"non-ASCII UTF-8", "\xc3\xa1ngulos \xc3\xb1 \xe2\x82\xac.txt", "salida-\xc3\xbc.txt"},
        {"beyond the BMP", "\xf0\x9f\x98\x80.txt", "\xf0\x9f\x8c\x9e"},
        {"long path", longName + '\\' + longName + '\\' + longName + '\\' + longName,
         longName + '\\' + longName + '\\' + longName},
        {"empty output", "entrada.txt", ""},
        {"absolute input", "C:\\windows\\win.ini", "salida"},
    };
    for (const Row &row : rows) {
        const std::string what = "path run passes "s + row.what + ", " + name(through);
        // A new Fixture for each row: waitForRecording() goes by the file's existence, so a record
        // left by the row before would be read as this one's.
        Fixture f;
        const DWORD handles = handleCount();
        const auto started = start(through, f.programDir, launch::pathRun(f.programDir, row.input, row.output));
        check(what + ": starts", "", started.reason);
        const auto record = waitForRecording(f.recordPath());
        if (!record) {
            check(what + ": the program records", false);
            continue;
        }
        // What pathRun() should have made of the input: an absolute one unchanged, any other one
        // behind the folder we stand in. The output is expected exactly as given, empty included.
        const std::string input = launch::detail::isAbsolutePath(row.input) ? row.input : f.workDir + "\\" + row.input;
        const std::string expected = joined({"-i", input, "-o", row.output});
        check(what + ": as CommandLineToArgvW splits it", expected, joined(record->arguments));
        // The C run-time splits a command line with code of its own, so agreement with
        // CommandLineToArgvW is checked and not taken for granted.
        check(what + ": as the C run-time splits it", expected, joined(record->crtArguments));
        check(what + ": in the program directory", f.programDir.substr(0, f.programDir.size() - 1),
              record->workingDirectory);
        // Looks both where the calculator runs and where the test stands, since a command run by a
        // shell could have left its file in either.
        check(what + ": nothing else ran", false, exists(f.programDir + "canary") || exists("canary"));
        check(what + ": our handles are closed", std::to_string(handles), std::to_string(handleCount()));
    }
}

void defaultRun(Through through)
{
    const std::string what = "default run, "s + name(through);
    Fixture f;
    const auto started = start(through, f.programDir, launch::defaultRun(f.programDir));
    check(what + ": starts", "", started.reason);
    const auto record = waitForRecording(f.recordPath());
    // Arguments and folder are joined into one text, so the expected "[folder]" also says that
    // there are no arguments: a single one would put another pair of brackets in front.
    check(what + ": no arguments, in our directory", joined({f.workDir}),
          record ? joined(record->arguments) + joined({record->workingDirectory}) : "no record");
    check(what + ": on a console of its own", true, record && record->console);
}

// What cannot go as it is never starts anything.
void refusals(Through through)
{
    struct Row {
        const char *what;
        std::string output;
        DWORD error;
    };
    // The two errors keep two reasons apart. A NUL is valid Unicode but would end the command line
    // early, so it is an invalid parameter; the other rows are not valid UTF-8 and have no UTF-16
    // form. ED B0 81 would be U+DC01, half of a surrogate pair.
    const Row rows[] = {
        {"a NUL", "sal\0ida"s, ERROR_INVALID_PARAMETER},
        {"byte 0xFF", "\xfe-salida", ERROR_NO_UNICODE_TRANSLATION},
        {"an encoded lone surrogate", "a\xed\xb0\x81", ERROR_NO_UNICODE_TRANSLATION},
    };
    for (const Row &row : rows) {
        const std::string what = "refused: "s + row.what + ", " + name(through);
        Fixture f;
        const auto started = start(through, f.programDir, launch::pathRun(f.programDir, "entrada.txt", row.output));
        check(what + ": the error", std::to_string(row.error), std::to_string(started.error));
        check(what + ": the system's reason", launch::detail::systemReason(row.error), started.reason);
        check(what + ": names the calculator", f.calculator(), started.program);
        check(what + ": nothing started", false, exists(f.recordPath()) || !processesIn(f.programDir, L"osmiraconsola.exe").empty());
    }
    Fixture f;
    // A bare name leaves open which file is meant, depending on where the process stands or on a
    // search. It has to be refused in both ways of starting, although a file of that name exists
    // in the program folder.
    const auto relative = start(through, f.programDir, {"osmira.exe", {}, std::nullopt});
    check("refused: a program that is not an absolute path, "s + name(through), std::to_string(ERROR_INVALID_PARAMETER),
          std::to_string(relative.error));
}

void failedStartIsReported(Through through)
{
    struct Row {
        const char *what;
        DWORD error;
    };
    // Each error is expected to be the same through the console as directly: the console has to
    // hand on the number it got from the system, not one of its own.
    const Row rows[] = {
        {"missing", ERROR_FILE_NOT_FOUND},
        {"text, not a program", ERROR_BAD_EXE_FORMAT},
        // Wine says ERROR_INVALID_HANDLE there.
        {"a folder named osmira.exe", underWine() ? DWORD(ERROR_INVALID_HANDLE) : DWORD(ERROR_ACCESS_DENIED)},
        {"working directory gone", ERROR_DIRECTORY},
    };
    for (const Row &row : rows) {
        const std::string what = "failed start: "s + row.what + ", " + name(through);
        Fixture f;
        launch::Command command = launch::pathRun(f.programDir, "C:\\windows\\win.ini", "salida");
        const std::string was = row.what;
        // The rows work on the calculator's place: it is emptied first and then, by the row's
        // name, left empty or filled with a text file or a folder. The working directory row keeps
        // the real program, so that the folder is the one thing wrong there.
        if (was != "working directory gone")
            DeleteFileW(wide(f.calculator()).c_str());
        if (was == "text, not a program")
            writeFile(f.calculator(), "echo esto no es un programa\r\n");
        else if (was == "a folder named osmira.exe")
            CreateDirectoryW(wide(f.calculator()).c_str(), nullptr);
        else if (was == "working directory gone")
            command.workingDirectory = f.programDir + "ya-no-existe";
        const DWORD handles = handleCount();
        const auto started = start(through, f.programDir, command);
        check(what + ": the error", std::to_string(row.error), std::to_string(started.error));
        check(what + ": the system's reason", launch::detail::systemReason(row.error), started.reason);
        // The calculator is named even when the console made the attempt. consoleFailures() holds
        // the other side: when the console itself is at fault, it is the one named.
        check(what + ": names the calculator", f.calculator(), started.program);
        check(what + ": our handles are closed", std::to_string(handles), std::to_string(handleCount()));
        // A console that could not start the calculator ends.
        check(what + ": nothing is left running", true,
              waitFor([&] { return processesIn(f.programDir, L"osmiraconsola.exe").empty(); }));
    }
}

void consoleFailures()
{
    {
        // Each part of this function has a block of its own, so that its Fixture is gone, with its
        // variables and processes, before the next one is made.
        Fixture f;
        DeleteFileW(wide(f.console()).c_str());
        const auto started = startAsTheLauncher(f.console(), launch::defaultRun(f.programDir));
        check("console missing: the error", std::to_string(ERROR_FILE_NOT_FOUND), std::to_string(started.error));
        check("console missing: names the console", f.console(), started.program);
        check("console missing: the system's reason", launch::detail::systemReason(ERROR_FILE_NOT_FOUND),
              started.reason);
    }
    {
        // A console that ends without a word: the recorder, which knows
        // nothing of the pipe, in its place.
        Fixture f;
        CopyFileW(wide(recorderPath).c_str(), wide(f.console()).c_str(), FALSE);
        // An exit code unlike the usual 0 and 1, so that the 7 in the expected reason can come
        // only from the process that really ended.
        SetEnvironmentVariableW(L"OSMIRA_RECORD_EXIT", L"7");
        const auto started = startAsTheLauncher(f.console(), launch::defaultRun(f.programDir));
        check("console ends without a word: the error", std::to_string(ERROR_PROCESS_ABORTED),
              std::to_string(started.error));
        check("console ends without a word: how it ended", "terminó con el estado 7 sin decir si el programa arrancó",
              started.reason);
        check("console ends without a word: names the console", f.console(), started.program);
    }
    {
        // One that never answers is stopped when the time is up, and what it
        // started with it.
        Fixture f;
        CopyFileW(wide(recorderPath).c_str(), wide(f.console()).c_str(), FALSE);
        SetEnvironmentVariableW(L"OSMIRA_RECORD_SLEEP", L"60");
        const std::string childRecord = f.programDir + "record-child";
        SetEnvironmentVariableW(L"OSMIRA_RECORD_CHILD", wide(childRecord).c_str());
        // Done by hand and not with startAsTheLauncher(), because the checks have to look in
        // between the start and the wait for its result.
        std::optional<launch::StartResult> result;
        Arranques arranques([&](HWND, const launch::StartResult &started) { result = started; });
        arranques.arrancar(nullptr, f.console(), launch::defaultRun(f.programDir));
        check("console never answers: no result yet", true, !result && arranques.enCurso());
        // Asked before the wait for the time limit: if the processes had never run, the check at
        // the end that none is left would pass without proving anything.
        check("console never answers: it started, and started another", true,
              waitForRecording(f.recordPath()).has_value() && waitForRecording(childRecord).has_value());
        while (!result)
            arranques.esperar();
        check("console never answers: the error", std::to_string(ERROR_TIMEOUT), std::to_string(result->error));
        check("console never answers: it is stopped, and what it started", true,
              waitFor([&] { return processesIn(f.programDir, L"osmiraconsola.exe").empty(); }));
    }
}

// Of the handles we hold, a start passes on none: not directly, and not
// through the console, which gets only the one it reports on.
void inheritsNothingOfOurs()
{
    for (const Through through : {Through::Directly, Through::Console}) {
        Fixture f;
        const std::string watched = f.programDir + "vigilado";
        // The TRUE makes the handle inheritable. Without it no child could ever get it, and the
        // loop would pass whatever the launch library did.
        SECURITY_ATTRIBUTES inheritable {sizeof inheritable, nullptr, TRUE};
        const HANDLE file = CreateFileW(wide(watched).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        &inheritable, CREATE_ALWAYS, 0, nullptr);
        // An inherited handle has the same number in the child as here, so the number names it
        // there as well. The recorder gets it with the file's path after a space, as in "84
        // C:\...\vigilado".
        SetEnvironmentVariableW(L"OSMIRA_RECORD_WATCH",
                                (std::to_wstring(reinterpret_cast<std::uintptr_t>(file)) + L" " + wide(watched)).c_str());
        const std::string what = "inherits nothing of ours, "s + name(through);
        const auto started = start(through, f.programDir, launch::defaultRun(f.programDir));
        check(what + ": starts", "", started.reason);
        const auto record = waitForRecording(f.recordPath());
        // The "0" has to come from the recorder: a missing record, or one that says nothing of the
        // handle, gives "no record" and fails.
        check(what, "0", record && record->watched ? std::to_string(*record->watched) : "no record");
        CloseHandle(file);
    }
    // The check itself sees a handle that is passed on.
    Fixture f;
    const std::string watched = f.programDir + "vigilado";
    SECURITY_ATTRIBUTES inheritable {sizeof inheritable, nullptr, TRUE};
    const HANDLE file = CreateFileW(wide(watched).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inheritable, CREATE_ALWAYS, 0, nullptr);
    SetEnvironmentVariableW(L"OSMIRA_RECORD_WATCH",
                            (std::to_wstring(reinterpret_cast<std::uintptr_t>(file)) + L" " + wide(watched)).c_str());
    launch::detail::Handle process;
    // The counterpart of the loop above: the same recorder and the same kind of file, with the
    // handle named in the list of those to pass on. If the recorder could not answer "1" here, its
    // "0" up there would mean nothing.
    launch::detail::createProcess(launch::defaultRun(f.programDir), CREATE_NEW_CONSOLE, {file}, process);
    const auto record = waitForRecording(f.recordPath());
    check("a handle passed on is seen", "1", record && record->watched ? std::to_string(*record->watched) : "no record");
    CloseHandle(file);
}

// --- the console's end -----------------------------------------------------

void endLines()
{
    struct Row {
        unsigned long code;
        const char *line;
    };
    // Small codes are expected in decimal and those in the upper range in hexadecimal, the way
    // Windows writes its status codes. 0xFFFFFFFF must not turn into -1. The name of each check
    // has the code in decimal, so 0xC0000005 appears there as 3221225477.
    const Row rows[] = {
        {0, "El programa terminó con el estado 0."},
        {2, "El programa terminó con el estado 2."},
        {259, "El programa terminó con el estado 259."},
        {0xC000013A, "El programa fue interrumpido con Ctrl+C (estado 0xC000013A)."},
        {0xC0000005, "El programa terminó con el estado 0xC0000005."},
        {0xFFFFFFFF, "El programa terminó con el estado 0xFFFFFFFF."},
    };
    for (const Row &row : rows)
        check("describeEnd " + std::to_string(row.code), row.line, launch::describeEnd(row.code));
}

// The console's title, as the Linux run's window names the run.
void runTitles()
{
    struct Row {
        const char *what;
        launch::Command command;
        std::string title;
    };
    const std::string program = "C:\\Osmira\\./osmira.exe";
    // The title takes the program's name after its last separator of either kind and quotes an
    // argument where needed, "x&y" included though it has no space. A newline and a tab are shown
    // as the symbols U+240A and U+2409. Those literals are split because the letter after the
    // escape is a hex digit and would be read into it. Without arguments the folder is named: the
    // command's own, or else the second parameter.
    const Row rows[] = {
        {"a path run", {program, {"-i", "C:\\datos\\in.txt", "-o", "out.txt"}, "C:\\Osmira\\"},
         "osmira.exe -i C:\\datos\\in.txt -o out.txt"},
        {"spaces and an empty output are quoted", {program, {"-i", "C:\\mis datos\\in.txt", "-o", ""}, "C:\\Osmira\\"},
         "osmira.exe -i \"C:\\mis datos\\in.txt\" -o \"\""},
        {"a quote and what a shell would take", {program, {"-i", "a\"b", "-o", "x&y"}, std::nullopt},
         "osmira.exe -i \"a\\\"b\" -o \"x&y\""},
        {"control characters shown", {program, {"-i", "a\nb", "-o", "c\td"}, std::nullopt},
         "osmira.exe -i a\xe2\x90\x8a" "b -o c\xe2\x90\x89" "d"},
        {"UTF-8 kept", {program, {"-i", "se\xc3\xb1" "al.txt", "-o", "\xc3\xa1ngulos.txt"}, std::nullopt},
         "osmira.exe -i se\xc3\xb1" "al.txt -o \xc3\xa1ngulos.txt"},
        {"a default run names its folder", {program, {}, std::nullopt}, "osmira.exe (D:\\trabajo)"},
        {"a default run in a folder of its own", {program, {}, "C:\\otra"}, "osmira.exe (C:\\otra)"},
        {"forward slashes in the program", {"C:/Osmira/osmira.exe", {}, std::nullopt}, "osmira.exe (D:\\trabajo)"},
    };
    for (const Row &row : rows)
        check("runTitle: "s + row.what, row.title, launch::runTitle(row.command, "D:\\trabajo"));
}

// The console writes its word only on a pipe, and closes only that: a
// number typed by hand may name any handle of its own, which stays as it was.
void reportOnlyOnAPipe()
{
    Fixture f;
    const std::string path = f.workDir + "\\otro.txt";
    const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0,
                                    nullptr);
    launch::ConsoleRequest request;
    // The handle travels as a plain number, so nothing in the request itself tells a file from a
    // pipe: reportStart() has to find out.
    request.statusHandle = reinterpret_cast<std::uintptr_t>(file);
    launch::reportStart(request, {});
    DWORD flags = 0;
    // GetHandleInformation fails on a handle that is closed, which makes it a test of whether this
    // one is still open.
    check("reportStart: a file's handle is left open", true, GetHandleInformation(file, &flags) != 0);
    DWORD written = 0;
    // This byte also serves the check after the close: had reportStart() written its word, the
    // file would hold more than "x".
    check("reportStart: and still ours to write", true, WriteFile(file, "x", 1, &written, nullptr) && written == 1);
    CloseHandle(file);
    check("reportStart: nothing written to the file", "x", readFile(path));

    HANDLE reader = nullptr, writer = nullptr;
    CreatePipe(&reader, &writer, nullptr, 0);
    request.statusHandle = reinterpret_cast<std::uintptr_t>(writer);
    launch::reportStart(request, {});
    check("reportStart: a pipe's handle is closed once written", false, GetHandleInformation(writer, &flags) != 0);
    char word[16] {};
    DWORD read = 0;
    ReadFile(reader, word, sizeof word, &read, nullptr);
    // A start that went well is error 0, a newline and a closing NUL. The length 3 is given
    // because a string made from the literal alone would stop before the NUL.
    check("reportStart: the word on the pipe", std::string("0\n\0", 3), std::string(word, read));
    CloseHandle(reader);
}

// The console's screen, read by attaching to it: what a user would see.
std::optional<std::wstring> consoleScreen(DWORD pid)
{
    // A process can be attached to one console at a time, so ours is let go first, or
    // AttachConsole would fail. For the same reason the console is let go again at the end, ready
    // for the next call.
    FreeConsole();
    if (!AttachConsole(pid))
        return std::nullopt;
    std::optional<std::wstring> screen;
    // Opened by name, since our standard output may be redirected and need not lead to the console
    // just attached.
    const HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info {};
    if (out != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(out, &info)) {
        // Room for the whole buffer, not just the part its window shows: 80 by 25 would be 2000
        // cells. The rows follow one another without line breaks, so a text that runs over the end
        // of a row can still be found in one piece.
        std::wstring text(std::size_t(info.dwSize.X) * info.dwSize.Y, L' ');
        DWORD read = 0;
        if (ReadConsoleOutputCharacterW(out, text.data(), DWORD(text.size()), {0, 0}, &read))
            screen = text.substr(0, read);
    }
    if (out != INVALID_HANDLE_VALUE)
        CloseHandle(out);
    FreeConsole();
    return screen;
}

// An empty title may also mean that the console could not be attached to. consoleNamesTheRun()
// therefore keeps asking until there is one, and skips if none comes.
std::wstring consoleTitle(DWORD pid)
{
    FreeConsole();
    if (!AttachConsole(pid))
        return {};
    wchar_t title[1024] {};
    const DWORD length = GetConsoleTitleW(title, 1024);
    FreeConsole();
    return std::wstring(title, length);
}

bool pressKey(DWORD pid)
{
    FreeConsole();
    if (!AttachConsole(pid))
        return false;
    const HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
    INPUT_RECORD key {};
    // The key goes straight into that console's input queue, so no window needs the focus. Writing
    // there needs write access to CONIN$, which the call above asks for.
    key.EventType = KEY_EVENT;
    key.Event.KeyEvent.bKeyDown = TRUE;
    key.Event.KeyEvent.wRepeatCount = 1;
    key.Event.KeyEvent.wVirtualKeyCode = 'X';
    key.Event.KeyEvent.uChar.UnicodeChar = L'x';
    DWORD written = 0;
    const bool pressed = in != INVALID_HANDLE_VALUE && WriteConsoleInputW(in, &key, 1, &written) && written == 1;
    if (in != INVALID_HANDLE_VALUE)
        CloseHandle(in);
    FreeConsole();
    return pressed;
}

void consoleShowsTheEnd()
{
    Fixture f;
    SetEnvironmentVariableW(L"OSMIRA_RECORD_EXIT", L"3");
    const auto started = startAsTheLauncher(f.console(), launch::defaultRun(f.programDir));
    check("console run: starts", "", started.reason);
    check("console run: the calculator ran", true, waitForRecording(f.recordPath()).has_value());
    std::vector<DWORD> consoles;
    // The condition fills consoles as it goes. Its answer is not used, because the check on the
    // number that follows covers both none and too many.
    waitFor([&] { return !(consoles = processesIn(f.programDir, L"osmiraconsola.exe")).empty(); }, 5000);
    check("console run: the console stays after the run", "1", std::to_string(consoles.size()));
    if (consoles.empty())
        return;
    std::wstring screen;
    // screen lives outside the condition, so that after a timeout it still holds the last reading.
    // The code below needs it to tell an unreadable console from one that shows the wrong text.
    const bool shown = waitFor([&] {
        screen = consoleScreen(consoles.front()).value_or(L"");
        return screen.find(wide(std::string(launch::kPressAKey))) != std::wstring::npos;
    }, 10000);
    // Text without the prompt does not come in here: it goes on to the check below and fails
    // there. Here nothing at all was read, and whether the console still runs decides between a
    // failure and a skip.
    if (!shown && screen.empty()) {
        // A console that is gone did not wait; one still there whose screen
        // reads empty is Wine's to answer for.
        if (processesIn(f.programDir, L"osmiraconsola.exe").empty())
            check("console run: the console waits for a key", false);
        else
            skip("console run: Wine lets us read no screen of that console");
        return;
    }
    check("console run: the end line and the prompt are on its screen", true,
          shown && screen.find(L"El programa termin\u00f3 con el estado 3.") != std::wstring::npos);
    check("console run: the console names the run, and that it has ended",
          launch::runTitle(launch::defaultRun(f.programDir), f.workDir) + std::string(launch::kEndedMark),
          osmira::narrow(consoleTitle(consoles.front())));
    // It waits for the key: still there, its prompt still on screen, just
    // before the one key that closes it.
    check("console run: it waits, with its prompt, for a key", true,
          processesIn(f.programDir, L"osmiraconsola.exe").size() == 1
              && consoleScreen(consoles.front()).value_or(L"").find(wide(std::string(launch::kPressAKey)))
                  != std::wstring::npos);
    // The key has to arrive first and then the console has to end within 10 seconds. The check
    // just before found it still running, so its end can be put down to the key.
    check("console run: a key closes it", true,
          pressKey(consoles.front())
              && waitFor([&] { return processesIn(f.programDir, L"osmiraconsola.exe").empty(); }, 10000));
}

// While the run goes on, the console names it without the end's mark.
void consoleNamesTheRun()
{
    Fixture f;
    // Keeps the calculator running while the title is read; once it had ended, the title would
    // carry the end's mark and the comparison would fail.
    SetEnvironmentVariableW(L"OSMIRA_RECORD_SLEEP", L"120");
    writeFile(f.workDir + "\\en trada.txt", "datos");
    const launch::Command command = launch::pathRun(f.programDir, "en trada.txt", "salida.txt");
    const auto started = startAsTheLauncher(f.console(), command);
    check("console title: starts", "", started.reason);
    std::vector<DWORD> consoles;
    waitFor([&] { return !(consoles = processesIn(f.programDir, L"osmiraconsola.exe")).empty(); }, 5000);
    std::wstring title;
    const bool named = !consoles.empty() && waitFor([&] { return !(title = consoleTitle(consoles.front())).empty(); }, 5000);
    if (!named) {
        skip("console title: Wine lets us attach to no console of that run");
        return;
    }
    check("console title: the run's command while it runs", launch::runTitle(command, f.workDir),
          osmira::narrow(title));
    // The check above compares with runTitle() itself, so a mistake in there would show on both
    // sides alike. This one spells the text out: the input by its full path and in quotes for its
    // space, the output as typed.
    check("console title: which names the input and the output", true,
          osmira::narrow(title).find("-i \"" + f.workDir + "\\en trada.txt\" -o salida.txt") != std::string::npos);
}

// Closing the console's window while the calculator runs ends both, as
// closing a console ends every program in it.
void closingTheConsoleEndsBoth()
{
    Fixture f;
    SetEnvironmentVariableW(L"OSMIRA_RECORD_SLEEP", L"120");
    const auto started = startAsTheLauncher(f.console(), launch::defaultRun(f.programDir));
    check("closing the console: starts", "", started.reason);
    check("closing the console: the calculator runs", true, waitForRecording(f.recordPath()).has_value());
    const std::vector<DWORD> consoles = processesIn(f.programDir, L"osmiraconsola.exe");
    HWND window = nullptr;
    if (consoles.size() == 1) {
        FreeConsole();
        if (AttachConsole(consoles.front()))
            window = GetConsoleWindow();
        // Let go before the window is closed: a console's end takes all the programs attached to
        // it, and this test would be one of them. The window's handle stays usable from outside.
        FreeConsole();
    }
    if (!window) {
        skip("closing the console: Wine shows that console in no window");
        return;
    }
    // Posted and not sent, so the test does not wait for a window whose program is about to end;
    // the check that follows watches for the result.
    PostMessageW(window, WM_CLOSE, 0, 0);
    check("closing the console: the console and the calculator end", true, waitFor([&] {
              return processesIn(f.programDir, L"osmiraconsola.exe").empty()
                  && processesIn(f.programDir, L"osmira.exe").empty();
          }));
}

} // namespace

// Usage: tst_launch_win.exe RECORDER CONSOLE [console-window]: the cases of a
// console in a window of its own alone, which need a display; without it,
// every other case. Exits 1 when a check failed, else 77 when a case could
// not run here, else 0.
int main()
{
    int argc = 0;
    // Read from the wide command line, since the narrow arguments of main() go through the
    // system's code page and could lose characters of a path. From here on the paths are UTF-8.
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc != 3 && !(argc == 4 && std::wstring(argv[3]) == L"console-window")) {
        std::fputs("usage: tst_launch_win.exe RECORDER CONSOLE [console-window]\n", stderr);
        return 2;
    }
    recorderPath = osmira::narrow(argv[1]);
    consoleProgram = osmira::narrow(argv[2]);
    const bool consoleWindow = argc == 4;
    LocalFree(argv);

    if (consoleWindow) {
        consoleNamesTheRun();
        consoleShowsTheEnd();
        closingTheConsoleEndsBoth();
    } else {
        quoting();
        exactConversion();
        programDirectory();
        inputCheck();
        pathRunAnchors();
        rootedInputsKeepTheirRoot();
        endLines();
        runTitles();
        reportOnlyOnAPipe();
        for (const Through through : {Through::Directly, Through::Console}) {
            pathRunPassesPathsExactly(through);
            defaultRun(through);
            refusals(through);
            failedStartIsReported(through);
        }
        consoleFailures();
        inheritsNothingOfOurs();
    }
    std::printf("%d passed, %d failed, %d skipped\n", passed, failed, skipped);
    // A failure outranks a skip: 1 failed and 3 skipped give 1, while 0 failed and 1 skipped give
    // 77. The 2 for wrong usage stands apart from them, as no case has run by then.
    return failed > 0 ? 1 : skipped > 0 ? 77 : 0;
}
