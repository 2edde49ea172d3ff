#include "process_win.h"

#include "commandline_win.h"
#include "systemtext_win.h"
#include "utf16_win.h"

#include <memory>
#include <windows.h>

namespace launch::detail {

void Handle::reset(void *handle)
{
    if (handle_ && handle_ != INVALID_HANDLE_VALUE)
        CloseHandle(handle_);
    handle_ = handle;
}

std::string systemReason(unsigned long error)
{
    std::string reason = shared::narrow(shared::systemText(error));
    if (reason.empty())
        reason = "error del sistema " + std::to_string(error);
    return reason;
}

StartResult failure(unsigned long error, const std::string &program)
{
    return {static_cast<int>(error), systemReason(error), program};
}

namespace {

// The list of handles a child may inherit, as CreateProcessW takes it.
class AttributeList
{
public:
    explicit AttributeList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {}
    ~AttributeList()
    {
        if (initialised_)
            DeleteProcThreadAttributeList(list());
    }
    AttributeList(const AttributeList &) = delete;
    AttributeList &operator=(const AttributeList &) = delete;

    // The error, 0 when the list is ready.
    DWORD build()
    {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_ = std::make_unique<unsigned char[]>(size);
        if (!InitializeProcThreadAttributeList(list(), 1, 0, &size))
            return GetLastError();
        initialised_ = true;
        // The handles must stay where they are until the process is created.
        if (!UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                       handles_.size() * sizeof(HANDLE), nullptr, nullptr))
            return GetLastError();
        return 0;
    }
    LPPROC_THREAD_ATTRIBUTE_LIST list() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get()); }

private:
    std::vector<HANDLE> handles_;
    std::unique_ptr<unsigned char[]> storage_;
    bool initialised_ = false;
};

} // namespace

unsigned long createProcess(const Command &command, unsigned long flags, const std::vector<void *> &inherited,
                            Handle &process, Handle *thread)
{
    auto [commandLine, error] = detail::commandLine(command);
    if (!commandLine)
        return error;

    STARTUPINFOEXW startup {};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = SW_SHOWNORMAL;
    // Only what is listed is inherited, whatever else of ours is inheritable
    // (a handle another thread made so, a library's): nothing at all without
    // a list.
    AttributeList attributes({inherited.begin(), inherited.end()});
    if (!inherited.empty()) {
        if (const DWORD listError = attributes.build())
            return listError;
        startup.StartupInfo.cb = sizeof(STARTUPINFOEXW);
        startup.lpAttributeList = attributes.list();
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }

    PROCESS_INFORMATION started {};
    // The program is named outright, so that nothing is searched for and no
    // part of the line can choose another.
    if (!CreateProcessW(commandLine->program.c_str(), commandLine->line.data(), nullptr, nullptr,
                        !inherited.empty(), flags | CREATE_UNICODE_ENVIRONMENT, nullptr,
                        commandLine->workingDirectory ? commandLine->workingDirectory->c_str() : nullptr,
                        &startup.StartupInfo, &started))
        return GetLastError();
    if (thread)
        thread->reset(started.hThread);
    else
        CloseHandle(started.hThread);
    process.reset(started.hProcess);
    return 0;
}

} // namespace launch::detail
