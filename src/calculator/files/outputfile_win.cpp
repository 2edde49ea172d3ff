#include "outputfile.h"

#include "disksync.h"
#include "inputerror.h"
#include "pathnames.h"
#include "printable.h"
#include "wide_win.h"

#include "longpath_win.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <windows.h>

namespace osmira {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// How much of a growing output may wait in memory before it is made
// durable in the background (see writeAll()).
constexpr std::uint64_t kSyncBytes = 8 << 20;

// The temporary files of the run, for the console's control handler, which
// runs on a thread of its own while the run goes on: it only reads what is
// there already. A run may write more than one output at a time; each name
// may be as long as the longest path Windows has.
constexpr int kPendingFiles = 4;
wchar_t pendingTemporary[kPendingFiles][32768];
volatile LONG havePendingTemporary[kPendingFiles] = {};

void forgetPending(int &slot)
{
    if (slot >= 0)
        InterlockedExchange(&havePendingTemporary[slot], 0);
    slot = -1;
}

// Where the handler will find `path`, or -1 if it cannot.
int remember(const std::wstring &path)
{
    if (path.size() >= std::size(pendingTemporary[0]))
        return -1;
    for (int slot = 0; slot < kPendingFiles; ++slot) {
        if (InterlockedCompareExchange(&havePendingTemporary[slot], 0, 0) == 0) {
            std::wmemcpy(pendingTemporary[slot], path.c_str(), path.size() + 1);
            InterlockedExchange(&havePendingTemporary[slot], 1);
            return slot;
        }
    }
    return -1;
}

// Whether the file goes when its last handle closes, which is also when its
// process ends, however it ends.
bool setDeleteOnClose(HANDLE file, bool remove)
{
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

// Held while outputs take their names, which the console's events, on a
// thread of their own, wait for: an output and the files that go with it
// are then in place together, or not at all.
SRWLOCK replacing = SRWLOCK_INIT;

class ConsoleEventsHeld {
public:
    ConsoleEventsHeld() { AcquireSRWLockExclusive(&replacing); }
    ~ConsoleEventsHeld() { ReleaseSRWLockExclusive(&replacing); }
    ConsoleEventsHeld(const ConsoleEventsHeld &) = delete;
    ConsoleEventsHeld &operator=(const ConsoleEventsHeld &) = delete;
};

BOOL WINAPI removeTemporaryAndEnd(DWORD)
{
    // Never let go: the process ends here.
    AcquireSRWLockExclusive(&replacing);
    // A file marked for deletion goes anyway as the process ends; this is
    // for one that the system would not mark. It is open with
    // FILE_SHARE_DELETE, so it goes when its handle closes.
    for (int slot = 0; slot < kPendingFiles; ++slot) {
        if (InterlockedCompareExchange(&havePendingTemporary[slot], 0, 0))
            DeleteFileW(pendingTemporary[slot]);
    }
    // Ended as Windows ends a program on Ctrl+C, whatever the event, so that
    // no one takes the run for done. Not ExitProcess(): the other threads
    // may hold the C run-time's locks that it would wait for.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    return TRUE;
}

// The path in full. Besides naming the file whatever the current folder
// does later, this is what Wine's ReplaceFileW needs: it fails on a bare
// file name.
std::wstring fullPathOf(const std::wstring &path)
{
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return path;
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size)
        return path;
    full.resize(length);
    return full;
}

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The folder a path names its file in, as a prefix to put a name after:
// "" for the current folder, else ending in a separator or a drive's colon.
std::wstring folderPrefixOf(const std::wstring &path)
{
    const auto slash = path.find_last_of(L"\\/");
    if (slash != std::wstring::npos)
        return path.substr(0, slash + 1);
    if (path.size() >= 2 && path[1] == L':')
        return path.substr(0, 2);
    return {};
}

std::string folderNameOf(const std::wstring &prefix)
{
    if (prefix.empty())
        return ".";
    std::wstring folder = prefix;
    // "C:\" and "\" are folders as they are; "out\" is the folder "out".
    if (folder.size() > 1 && isSeparator(folder.back()) && folder[folder.size() - 2] != L':')
        folder.pop_back();
    return narrow(folder);
}

// An unused name: the process and a counter, and the time, so that two runs
// at once or a name left by a run that was killed do not collide for long.
std::wstring temporaryName(unsigned attempt)
{
    wchar_t name[64];
    std::swprintf(name, std::size(name), L".osmira-%lx-%lx-%x", GetCurrentProcessId(),
                  static_cast<unsigned long>(GetTickCount()), attempt);
    return name;
}

} // namespace

OutputFile::OutputFile(const std::string &path, const PathNames &names)
    : name_(names.full(path)),
      target_(path),
      wideTarget_(fullPathOf(widen(path))),
      buffer_(new char[kBufferBytes])
{
    // A device (NUL, CON) or a pipe has nothing to replace: write to it.
    const HANDLE existing = CreateFileW(shared::longPath(wideTarget_).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (existing != INVALID_HANDLE_VALUE) {
        const DWORD type = GetFileType(existing);
        CloseHandle(existing);
        if (type != FILE_TYPE_DISK) {
            handle_ = CreateFileW(shared::longPath(wideTarget_).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle_ == INVALID_HANDLE_VALUE) {
                handle_ = nullptr;
                fail("cannot write");
            }
            return;
        }
    }
    const DWORD attributes = GetFileAttributesW(shared::longPath(wideTarget_).c_str());
    replacing_ = attributes != INVALID_FILE_ATTRIBUTES;
    if (replacing_) {
        attributes_ = attributes;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            throw FileError(printablePath(name_) + ": cannot write: Is a directory");
        // Its owner marked it so; the rename underneath must not undo that.
        if (attributes & FILE_ATTRIBUTE_READONLY)
            throw FileError(printablePath(name_) + ": cannot write: the file is read-only");
        // Whether we may replace it: ReplaceFileW would only say so at the end.
        const HANDLE probe = CreateFileW(shared::longPath(wideTarget_).c_str(), GENERIC_WRITE | DELETE, kShareAll,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe == INVALID_HANDLE_VALUE)
            fail("cannot write");
        CloseHandle(probe);
    }

    // Shared for deleting, so that the control handler can take it away
    // while we hold it; for writing, so that the background flushes can have
    // a handle of their own (see writeAll()).
    const std::wstring folder = folderPrefixOf(wideTarget_);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        wideTemp_ = folder + temporaryName(attempt);
        handle_ = CreateFileW(shared::longPath(wideTemp_).c_str(), GENERIC_WRITE | DELETE, kShareAll, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_ != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    if (handle_ == INVALID_HANDLE_VALUE) {
        handle_ = nullptr;
        const DWORD error = GetLastError(); // before the message's strings are made
        throw FileError(printablePath(names.full(folderNameOf(folder)))
                        + ": cannot create a file in this folder: " + systemMessage(error));
    }
    tempPath_ = narrow(wideTemp_);
    pending_ = remember(shared::longPath(wideTemp_));
    // The background flushes have a handle of their own (see writeAll()),
    // opened now: Windows opens no new handle to a file marked for deletion.
    const HANDLE own = ReOpenFile(handle_, GENERIC_WRITE, kShareAll, 0);
    syncHandle_ = own != INVALID_HANDLE_VALUE ? own : nullptr;
    // Until the run has succeeded, a run that dies, even killed outright
    // (TerminateProcess, a console closed where no close event comes),
    // takes the file with it. Where the file system will not mark it, the
    // control handler's removal is all there is.
    markedForDeletion_ = setDeleteOnClose(handle_, true);
}

OutputFile::~OutputFile()
{
    sync_.reset(); // before its file is closed
    if (syncHandle_)
        CloseHandle(syncHandle_);
    if (handle_)
        CloseHandle(handle_);
    // A file still marked went as its handles closed.
    if (!committed_ && !wideTemp_.empty()) {
        DeleteFileW(shared::longPath(wideTemp_).c_str());
        forgetPending(pending_);
    }
}

void OutputFile::fail(const char *doing) const
{
    const DWORD error = GetLastError(); // before the message's strings are made
    throw FileError(printablePath(name_) + ": " + doing + ": " + systemMessage(error));
}

void OutputFile::writeAll(const char *data, std::size_t size)
{
    std::size_t left = size;
    while (left > 0) {
        DWORD n = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30));
        if (!WriteFile(handle_, data, chunk, &n, nullptr))
            fail("cannot write");
        data += n;
        left -= n;
    }
    written_ += size;
    // As on Linux: Windows too would keep a large output in memory until the
    // flush before the rename.
    if (!wideTemp_.empty() && written_ - syncRequested_ >= kSyncBytes) {
        if (!sync_) {
            // The flushes have a handle of their own: Windows lets one I/O
            // at a time through a handle, so a flush on ours would hold up
            // the writes. Without one, ours still does the job.
            sync_ = std::make_unique<DiskSync>([file = syncHandle_ ? syncHandle_ : handle_] {
                return FlushFileBuffers(file) ? 0 : static_cast<int>(GetLastError());
            });
        }
        sync_->request();
        syncRequested_ = written_;
    }
}

void OutputFile::prepare()
{
    flush();
    if (wideTemp_.empty())
        return;
    // On disk before it gets the name, so that a crash cannot leave a named
    // but empty file.
    if (sync_) {
        if (const int error = sync_->finish(); error != 0) {
            SetLastError(static_cast<DWORD>(error));
            fail("cannot write");
        }
    }
    if (syncHandle_) {
        CloseHandle(syncHandle_);
        syncHandle_ = nullptr;
    }
    if (!FlushFileBuffers(handle_))
        fail("cannot write");
}

// The console's events are held by the caller.
void OutputFile::replace()
{
    if (wideTemp_.empty()) {
        committed_ = true;
        return;
    }
    // Kept from here on, for the instant until it replaces the output. Should
    // it not be kept, it goes with its handle and the output stays.
    if (markedForDeletion_) {
        if (!setDeleteOnClose(handle_, false))
            fail("cannot write");
        markedForDeletion_ = false;
    }
    const HANDLE file = static_cast<HANDLE>(handle_);
    handle_ = nullptr;
    if (!CloseHandle(file))
        fail("cannot write");
    // ReplaceFileW gives the new file the old one's attributes, security and
    // streams; Wine's only renames, so the attributes a user sets (hidden,
    // archive...) go on the new file first, and it arrives with them there
    // too. A file that appeared or went meanwhile takes the other way.
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE
                            | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (replacing_ && (attributes_ & kKept) != 0)
        SetFileAttributesW(shared::longPath(wideTemp_).c_str(), attributes_ & kKept);
    bool moved = replacing_
                 && ReplaceFileW(shared::longPath(wideTarget_).c_str(), shared::longPath(wideTemp_).c_str(), nullptr,
                                 REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
    if (!moved && (!replacing_ || GetLastError() == ERROR_FILE_NOT_FOUND)) {
        moved = MoveFileExW(shared::longPath(wideTemp_).c_str(), shared::longPath(wideTarget_).c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    }
    if (!moved)
        fail("cannot write");
    committed_ = true;
    forgetPending(pending_);
}

// Windows makes a renamed file's new name durable with the file itself.
void OutputFile::syncFolder() {}

void OutputFile::commit()
{
    prepare();
    const ConsoleEventsHeld held;
    replace();
}

void OutputFile::commitTogether(OutputFile &first, OutputFile &second)
{
    first.prepare();
    second.prepare();
    const ConsoleEventsHeld held;
    // The first's old file stays reachable under a name of its own until the
    // second is in place, to be put back should the second fail; where there
    // was none, the new one goes then. (A file system without hard links
    // keeps none: the new one stays.)
    std::wstring kept;
    const bool hadOld = !first.wideTemp_.empty() && first.replacing_;
    for (unsigned attempt = 0; hadOld && attempt < 100 && kept.empty(); ++attempt) {
        const std::wstring name = folderPrefixOf(first.wideTarget_) + temporaryName(1000 + attempt);
        if (CreateHardLinkW(shared::longPath(name).c_str(), shared::longPath(first.wideTarget_).c_str(), nullptr))
            kept = name;
        else if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    first.replace();
    try {
        second.replace();
    } catch (const FileError &) {
        if (!kept.empty())
            MoveFileExW(shared::longPath(kept).c_str(), shared::longPath(first.wideTarget_).c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        else if (!hadOld && !first.wideTemp_.empty())
            DeleteFileW(shared::longPath(first.wideTarget_).c_str());
        throw;
    }
    if (!kept.empty())
        DeleteFileW(shared::longPath(kept).c_str());
}

void removeBelonging(const std::string &path, const std::string &name)
{
    if (!DeleteFileW(shared::longPath(widen(path)).c_str())) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            throw FileError(printablePath(name) + ": cannot remove: " + systemMessage(error));
    }
}

void removeTemporaryOnSignals() { SetConsoleCtrlHandler(removeTemporaryAndEnd, TRUE); }

} // namespace osmira
