#pragma once

// Windows only: what every start of ours shares there, CreateProcessW with
// nothing of ours leaking into the child, and the system's words for a
// failure. Internal to this library.

#include "detached.h"

#include <string>
#include <vector>

namespace launch::detail {

// A kernel handle, closed however we leave. (void *, so that this header
// needs no windows.h: it is a HANDLE.)
class Handle
{
public:
    Handle() = default;
    explicit Handle(void *handle) : handle_(handle) {}
    ~Handle() { reset(); }
    Handle(Handle &&other) noexcept : handle_(other.release()) {}
    Handle &operator=(Handle &&other) noexcept
    {
        if (this != &other) {
            reset();
            handle_ = other.release();
        }
        return *this;
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    void *get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void *release()
    {
        void *handle = handle_;
        handle_ = nullptr;
        return handle;
    }
    void reset(void *handle = nullptr);

private:
    void *handle_ = nullptr;
};

// The system's own message for a GetLastError() code, in UTF-8, on one line
// and without its closing full stop, as the other messages of ours are.
std::string systemReason(unsigned long error);

StartResult failure(unsigned long error, const std::string &program);

// Starts `command` with `flags` (CreateProcessW's creation flags; a Unicode
// environment is always asked for), shown normally: no search for the
// program, the command line quoted for its argv, and of our handles only
// those in `inherited`, which must be inheritable. Returns the error, 0 when
// it started; then `process` holds the new process, and `thread`, if asked
// for, its first thread (to resume one created suspended).
unsigned long createProcess(const Command &command, unsigned long flags, const std::vector<void *> &inherited,
                            Handle &process, Handle *thread = nullptr);

} // namespace launch::detail
