// Windows only: the stand-in calculator for the launch tests under Wine, as
// recorder.cpp is on Linux: writes down how it was started, then exits, or
// sleeps first when asked to.
//
// Environment:
//   OSMIRA_RECORD        file to write (a temporary beside it, then renamed)
//   OSMIRA_RECORD_SLEEP  seconds to sleep after writing (default: none)
//   OSMIRA_RECORD_EXIT   the exit code (default: 0)
//   OSMIRA_RECORD_WATCH  "HANDLE PATH": whether that handle value is, here,
//                        the file at PATH, which means it was inherited
//   OSMIRA_RECORD_CHILD  a second record: before sleeping, starts a copy of
//                        itself that writes there (and sleeps as long), as a
//                        console starts the calculator
//
// One fact a line, "key value"; texts are UTF-8 (lone surrogates as WTF-8),
// written in hex:
//   pid <n>   exe <hex>   argc <n>
//   arg <hex>...     as CommandLineToArgvW splits the command line (the calculator's way)
//   crtarg <hex>...  as the C run-time splits it (wmain's argv)
//   cwd <hex>   console <0|1> (stdout is a console)   watched <0|1>

#include "recordhex.h"
#include "wide_win.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <windows.h>
#include <shellapi.h>

namespace {

std::wstring environment(const wchar_t *name)
{
    wchar_t value[32768];
    const DWORD length = GetEnvironmentVariableW(name, value, 32768);
    return length > 0 && length < 32768 ? std::wstring(value, length) : std::wstring();
}

bool sameFile(HANDLE handle, const std::wstring &path)
{
    BY_HANDLE_FILE_INFORMATION a {}, b {};
    if (!GetFileInformationByHandle(handle, &a))
        return false;
    const HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool known = GetFileInformationByHandle(file, &b);
    CloseHandle(file);
    return known && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh
        && a.nFileIndexLow == b.nFileIndexLow;
}

} // namespace

int wmain(int crtArgc, wchar_t **crtArgv)
{
    const std::wstring target = environment(L"OSMIRA_RECORD");
    if (target.empty())
        return 3;

    std::string record = "pid " + std::to_string(GetCurrentProcessId()) + "\n";
    wchar_t exe[32768];
    const DWORD exeLength = GetModuleFileNameW(nullptr, exe, 32768);
    record += "exe " + recordHex(osmira::narrow(std::wstring_view(exe, exeLength))) + "\n";
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    record += "argc " + std::to_string(argc - 1) + "\n";
    for (int i = 1; i < argc; ++i)
        record += "arg " + recordHex(osmira::narrow(argv[i])) + "\n";
    LocalFree(argv);
    for (int i = 1; i < crtArgc; ++i)
        record += "crtarg " + recordHex(osmira::narrow(crtArgv[i])) + "\n";
    wchar_t cwd[32768];
    const DWORD cwdLength = GetCurrentDirectoryW(32768, cwd);
    record += "cwd " + recordHex(osmira::narrow(std::wstring_view(cwd, cwdLength))) + "\n";
    DWORD mode = 0;
    record += "console " + std::to_string(GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) ? 1 : 0) + "\n";
    const std::wstring watch = environment(L"OSMIRA_RECORD_WATCH");
    if (const auto space = watch.find(L' '); space != std::wstring::npos) {
        const auto handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(watch.c_str(), nullptr, 10)));
        record += "watched " + std::to_string(sameFile(handle, watch.substr(space + 1)) ? 1 : 0) + "\n";
    }

    const std::wstring temporary = target + L".part";
    FILE *out = _wfopen(temporary.c_str(), L"wb");
    if (!out)
        return 4;
    const bool written = std::fwrite(record.data(), 1, record.size(), out) == record.size();
    if (std::fclose(out) != 0 || !written || !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
        return 4;

    if (const std::wstring child = environment(L"OSMIRA_RECORD_CHILD"); !child.empty()) {
        SetEnvironmentVariableW(L"OSMIRA_RECORD", child.c_str());
        SetEnvironmentVariableW(L"OSMIRA_RECORD_CHILD", nullptr);
        STARTUPINFOW startup {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started {};
        std::wstring line = L"\"" + std::wstring(exe, exeLength) + L"\"";
        if (!CreateProcessW(exe, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
            return 5;
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
    }
    if (const std::wstring seconds = environment(L"OSMIRA_RECORD_SLEEP"); !seconds.empty())
        Sleep(static_cast<DWORD>(std::wcstoul(seconds.c_str(), nullptr, 10) * 1000));
    const std::wstring exitCode = environment(L"OSMIRA_RECORD_EXIT");
    return exitCode.empty() ? 0 : static_cast<int>(std::wcstoul(exitCode.c_str(), nullptr, 10));
}
