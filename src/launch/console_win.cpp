// Windows only: the start through the console program, from both sides. The
// launcher makes a pipe, starts the console in a console of its own with the
// pipe's write end as its only inherited handle, and reads its word without
// blocking; the console starts the calculator, reports, and stays for the
// run.
#include "console.h"

#include "commandline_win.h"
#include "consolecommon.h"
#include "process_win.h"
#include "utf16_win.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <windows.h>

namespace launch {
namespace {

// The console reports on the handle named after this option: its error code
// for the start in decimal, 0 when it worked, and after a failure, on the
// next line, the program that could not start; then a NUL, which no command
// of ours holds, and it closes the handle. The NUL, not the end of the pipe,
// says the word is complete: the pipe stays open as long as anyone holds its
// write end, and whatever process is created with inheritance while ours is
// (Wine's console host is one) holds a copy.
constexpr auto kStatusOption = std::string_view("--status-handle");

// How long the read of what the console wrote before it ended may take to
// complete, once it has ended.
constexpr std::chrono::milliseconds kLastWordsTime {500};

// A pipe of our own for one start: a name no other start uses, that no other
// machine may reach, and one instance, so that nobody else can be the writer.
struct Pipe {
    detail::Handle reader;
    detail::Handle writer;  // inheritable, for the console alone
};

DWORD makePipe(Pipe &pipe)
{
    static std::atomic<unsigned> counter {0};
    const std::wstring name = L"\\\\.\\pipe\\osmira-inicio-" + std::to_wstring(GetCurrentProcessId()) + L'-'
        + std::to_wstring(counter++) + L'-' + std::to_wstring(GetTickCount64());
    pipe.reader.reset(CreateNamedPipeW(name.c_str(),
                                       PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                       PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                       0, 4096, 0, nullptr));
    if (pipe.reader.get() == INVALID_HANDLE_VALUE) {
        pipe.reader.release();
        return GetLastError();
    }
    SECURITY_ATTRIBUTES inheritable {sizeof inheritable, nullptr, TRUE};
    pipe.writer.reset(CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING, 0, nullptr));
    if (pipe.writer.get() == INVALID_HANDLE_VALUE) {
        pipe.writer.release();
        return GetLastError();
    }
    return 0;
}

std::string hex(unsigned long code)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", code);
    return text;
}

} // namespace

// The pipe's read end and the read on its way; the buffer and the OVERLAPPED
// belong to the system until the read completes or is cancelled.
struct ConsoleStart::Report {
    detail::Handle pipe;
    detail::Handle event;
    OVERLAPPED overlapped {};
    char buffer[4096];
    bool pending = false;

    ~Report()
    {
        if (pending) {
            CancelIoEx(pipe.get(), &overlapped);
            DWORD ignored = 0;
            GetOverlappedResult(pipe.get(), &overlapped, &ignored, TRUE);
        }
    }

    // Takes in what has arrived into `text` and starts the next read; true at
    // the end of the stream, when the console has closed its end.
    bool drain(std::string &text)
    {
        for (;;) {
            DWORD count = 0;
            if (pending) {
                if (!GetOverlappedResult(pipe.get(), &overlapped, &count, FALSE)) {
                    if (GetLastError() == ERROR_IO_INCOMPLETE)
                        return false;
                    pending = false;
                    return true;
                }
                pending = false;
                const std::size_t room = detail::kMaxReport - std::min(detail::kMaxReport, text.size());
                text.append(buffer, std::min<std::size_t>(count, room));
            }
            overlapped = {};
            overlapped.hEvent = event.get();
            if (!ReadFile(pipe.get(), buffer, sizeof buffer, nullptr, &overlapped)
                && GetLastError() != ERROR_IO_PENDING)
                return true;  // broken: the writer is gone
            pending = true;
        }
    }
};

ConsoleStart::ConsoleStart(const std::string &console, const Command &command)
    : console_(console),
      program_(command.program),
      deadline_(std::chrono::steady_clock::now() + kConsoleAnswerTime)
{
    // What the console could not pass on is refused here, before anything
    // runs, as the console would refuse it.
    if (const auto checked = detail::commandLine(command); !checked.commandLine) {
        result_ = detail::failure(checked.error, command.program);
        return;
    }

    Pipe pipe;
    report_ = std::make_unique<Report>();
    report_->event.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    DWORD error = report_->event ? makePipe(pipe) : GetLastError();
    detail::Handle process;
    if (error == 0) {
        const std::string statusHandle = std::to_string(reinterpret_cast<std::uintptr_t>(pipe.writer.get()));
        const Command consoleCommand {
            console, detail::consoleArguments({std::string(kStatusOption), statusHandle}, command), std::nullopt};
        // In a job before it runs, so that what it starts is in the job too:
        // should we have to stop it, the calculator goes with it, as on Linux
        // it goes with its terminal. Without a job (the system refused one)
        // only the console could be stopped.
        detail::Handle thread;
        detail::Handle job(CreateJobObjectW(nullptr, nullptr));
        error = detail::createProcess(consoleCommand, CREATE_NEW_CONSOLE | CREATE_SUSPENDED, {pipe.writer.get()},
                                      process, &thread);
        if (error == 0) {
            if (job && AssignProcessToJobObject(job.get(), process.get()))
                job_ = job.release();
            if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
                error = GetLastError();
                TerminateProcess(process.get(), 1);
            }
        }
    }
    // Ours closes now, so that the console's going closes the pipe.
    pipe.writer.reset();
    if (error != 0) {
        report_.reset();
        detail::Handle(job_).reset();
        job_ = nullptr;
        result_ = detail::failure(error, console);
        return;
    }
    report_->pipe = std::move(pipe.reader);
    process_ = process.release();
    readReport();
}

ConsoleStart::~ConsoleStart()
{
    report_.reset();
    detail::Handle(process_).reset();
    // Closing the job leaves what is in it running.
    detail::Handle(job_).reset();
}

std::vector<void *> ConsoleStart::waitHandles() const
{
    if (result_)
        return {};
    // Closed: what is left to learn is how it ended.
    if (reportComplete_)
        return {process_};
    // Ended: what is left is the read of its last words.
    if (ended_)
        return {report_->event.get()};
    return {report_->event.get(), process_};
}

void ConsoleStart::readReport()
{
    if (!reportComplete_ && report_->drain(reportText_))
        reportComplete_ = true;
}

void ConsoleStart::advance()
{
    if (result_)
        return;
    readReport();
    const bool ended = WaitForSingleObject(process_, 0) == WAIT_OBJECT_0;
    // What it wrote before it ended is in the pipe by now, but the read that
    // takes it in may still be completing: a moment more for it, waited for
    // by our caller with the rest (the launcher's window goes on meanwhile),
    // after which giveUp() concludes from what has come.
    if (ended && reportText_.find('\0') == std::string::npos && !reportComplete_) {
        if (!ended_) {
            ended_ = true;
            deadline_ = std::min(deadline_, std::chrono::steady_clock::now() + kLastWordsTime);
        }
        return;
    }
    conclude(ended);
}

void ConsoleStart::conclude(bool ended)
{
    const std::string_view text = reportText_;
    const auto end = text.find('\0');
    if (end == std::string_view::npos && !ended)
        return;

    const auto newline = text.find('\n');
    if (const auto reported = end == std::string_view::npos || newline > end
                                  ? std::nullopt
                                  : detail::parseNumber<unsigned long>(text.substr(0, newline))) {
        const std::string_view program = text.substr(newline + 1, end - newline - 1);
        finish(*reported == 0 ? StartResult {}
                              : detail::failure(*reported, program.empty() ? program_ : std::string(program)));
        return;
    }

    // Not a word: the console ended before it could say one.
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    finish({static_cast<int>(ERROR_PROCESS_ABORTED),
            "terminó con el estado " + (code > 0xFFFF ? hex(code) : std::to_string(code))
                + " sin decir si el programa arrancó",
            console_});
}

void ConsoleStart::giveUp()
{
    if (result_)
        return;
    if (ended_) {
        // It ended, and its last words, if any, have had their moment.
        readReport();
        conclude(true);
        return;
    }
    if (!job_ || !TerminateJobObject(job_, ERROR_TIMEOUT))
        TerminateProcess(process_, ERROR_TIMEOUT);
    finish({static_cast<int>(ERROR_TIMEOUT), detail::silentConsoleReason(), console_});
}

void ConsoleStart::finish(StartResult result)
{
    result_ = std::move(result);
    report_.reset();
    detail::Handle(process_).reset();
    process_ = nullptr;
    detail::Handle(job_).reset();
    job_ = nullptr;
}

namespace detail {

bool takePlatformOption(ConsoleRequest &request, std::string_view option, const char *value)
{
    if (option != kStatusOption)
        return false;
    const auto handle = parseNumber<std::uintptr_t>(value);
    if (!handle || *handle == 0)
        return false;
    request.statusHandle = *handle;
    return true;
}

} // namespace detail

void reportStart(const ConsoleRequest &request, const StartResult &started)
{
    if (request.statusHandle == 0)
        return;
    // A number typed by hand may name any handle of ours: only a pipe is
    // written to and closed; anything else is left as it was.
    const auto given = reinterpret_cast<HANDLE>(request.statusHandle);
    if (GetFileType(given) != FILE_TYPE_PIPE)
        return;
    const detail::Handle status(given);
    const std::string report = std::to_string(static_cast<unsigned long>(started.error)) + "\n"
        + (started ? "" : started.program) + '\0';
    DWORD written = 0;
    WriteFile(status.get(), report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
}

ConsoleRun::ConsoleRun() = default;

ConsoleRun::~ConsoleRun()
{
    detail::Handle(process_).reset();
}

StartResult ConsoleRun::start(const Command &command)
{
    detail::Handle process;
    // No flags: it joins our console, and gets its handles from it.
    if (const DWORD error = detail::createProcess(command, 0, {}, process))
        return detail::failure(error, command.program);
    process_ = process.release();
    return {};
}

unsigned long ConsoleRun::wait()
{
    DWORD code = 0;
    WaitForSingleObject(process_, INFINITE);
    GetExitCodeProcess(process_, &code);
    return code;
}

std::string runTitle(const Command &command, const std::string &defaultDirectory)
{
    const std::string &program = command.program;
    std::string title = program.substr(program.find_last_of("\\/") + 1);
    for (const std::string &argument : command.arguments) {
        std::wstring shown = shared::widen(argument);
        for (wchar_t &c : shown)
            if (c < 0x20)
                c = static_cast<wchar_t>(0x2400 + c);  // the control pictures block
        const bool plain = !shown.empty() && shown.find_first_of(L" \t\"&|<>^%()") == std::wstring::npos;
        title += ' ' + shared::narrow(plain ? shown : detail::quotedArgument(shown));
    }
    if (command.arguments.empty())
        title += " (" + command.workingDirectory.value_or(defaultDirectory) + ')';
    return title;
}

std::string describeEnd(unsigned long exitCode)
{
    if (exitCode == static_cast<unsigned long>(STATUS_CONTROL_C_EXIT))
        return "El programa fue interrumpido con Ctrl+C (estado " + hex(exitCode) + ").";
    // The system's own codes are hex in its documentation; a program's exit
    // status stays as the program gave it.
    return detail::exitStatusLine(exitCode >= 0xC0000000 ? hex(exitCode) : std::to_string(exitCode));
}

} // namespace launch
