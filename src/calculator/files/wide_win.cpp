/*
 * Turns the process's UTF-16 command line and the system's error codes into narrow strings, with
 * no state kept between calls.
 */
#include "wide_win.h"

#include "systemtext_win.h"

#include <windows.h>
#include <shellapi.h>

namespace osmira {

std::optional<std::vector<std::string>> commandLineArguments()
{
    int argc = 0;
    wchar_t **wideArgv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!wideArgv)
        return std::nullopt;
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(narrow(wideArgv[i]));
    // The array and its strings are one block, so this single call frees them all, and only after
    // the loop has read them.
    LocalFree(wideArgv);
    return arguments;
}

std::string systemMessage(unsigned long error)
{
    // Codes listed together share one wording: a missing folder reads like a missing file.
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return "No such file or directory";
    case ERROR_ACCESS_DENIED:
        return "Permission denied";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return "No space left on device";
    case ERROR_DIRECTORY:
        return "Not a directory";
    case ERROR_FILENAME_EXCED_RANGE:
        return "File name too long";
    case ERROR_INVALID_NAME:
        return "Invalid argument";
    case ERROR_NO_DATA:
    case ERROR_BROKEN_PIPE:
        return "Broken pipe";
    default:
        break;
    }
    std::string message = narrow(shared::systemText(error));
    // Without a text, code 99999 becomes "system error 99999", so the caller's message still says
    // something after its colon.
    if (message.empty())
        message = "system error " + std::to_string(error);
    return message;
}

} // namespace osmira
