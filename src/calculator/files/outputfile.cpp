#include "outputfile.h"

#include "disksync.h"
#include "inputerror.h"
#include "pathnames.h"
#include "printable.h"
#include "writeall.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace osmira {

namespace {

// How much of a growing output may wait in memory before it is made
// durable in the background (see writeAll()).
constexpr off_t kSyncBytes = 8 << 20;

// The temporary files of the run that have a name, for the signal handler,
// which may only touch what is there already. A run may write more than one
// output at a time.
constexpr int kPendingFiles = 4;
char pendingTemporary[kPendingFiles][PATH_MAX];
volatile std::sig_atomic_t havePendingTemporary[kPendingFiles] = {};

void forgetPending(int &slot)
{
    if (slot >= 0)
        havePendingTemporary[slot] = 0;
    slot = -1;
}

// Where the handler will find `path`, or -1 if it cannot: that file is then
// left by a signal, as it would be by SIGKILL.
int remember(const std::string &path)
{
    if (path.size() >= PATH_MAX)
        return -1;
    for (int slot = 0; slot < kPendingFiles; ++slot) {
        if (!havePendingTemporary[slot]) {
            std::memcpy(pendingTemporary[slot], path.c_str(), path.size() + 1);
            // The whole name before the handler may read it.
            std::atomic_signal_fence(std::memory_order_seq_cst);
            havePendingTemporary[slot] = 1;
            return slot;
        }
    }
    return -1;
}

extern "C" void removeTemporaryAndDie(int signo)
{
    for (int slot = 0; slot < kPendingFiles; ++slot) {
        if (havePendingTemporary[slot])
            ::unlink(pendingTemporary[slot]);
    }
    std::signal(signo, SIG_DFL);
    std::raise(signo);
}

// Where a nameless file can be reached to give it a name: linkat() follows
// this link for any user, where AT_EMPTY_PATH would take a privilege.
std::string procPathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// A name beside the output in the form of the named temporary files, likely
// unused: linkat() says whether it is.
std::string freshName(const std::string &folder)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // Only so early in a boot that there is no randomness yet.
        static unsigned counter = 0;
        timespec now = {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        unsigned long mix = static_cast<unsigned long>(now.tv_nsec) ^ ++counter;
        mix ^= static_cast<unsigned long>(::getpid()) << 30;
        for (unsigned char &byte : bytes) {
            byte = static_cast<unsigned char>(mix);
            mix >>= 6;
        }
    }
    std::string name = folder + "/.osmira-";
    for (unsigned char byte : bytes)
        name += letters[byte % (sizeof letters - 1)];
    return name;
}

// The signals whose handler removes a named temporary file, held back while
// the temporary file and the output trade names.
class SignalsHeld {
public:
    SignalsHeld()
    {
        sigset_t held;
        sigemptyset(&held);
        for (int signo : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&held, signo);
        ::pthread_sigmask(SIG_BLOCK, &held, &earlier_);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &earlier_, nullptr); }
    SignalsHeld(const SignalsHeld &) = delete;
    SignalsHeld &operator=(const SignalsHeld &) = delete;

private:
    sigset_t earlier_;
};

std::string directoryOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a chain of symbolic links ends at, whether it exists or not: a
// dangling link names the file to create.
std::string followLinks(const std::string &path, const std::string &name)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n < 0)
            throw FileError(printablePath(name) + ": cannot write: " + std::strerror(errno));
        target.resize(static_cast<std::size_t>(n));
        // A relative target is relative to the link's folder.
        const auto slash = current.rfind('/');
        current = target.starts_with('/') || slash == std::string::npos
                      ? target
                      : current.substr(0, slash + 1) + target;
    }
    throw FileError(printablePath(name) + ": cannot write: " + std::strerror(ELOOP));
}

mode_t creationMode()
{
    // Reading the umask means setting it; put it straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

OutputFile::OutputFile(const std::string &path, const PathNames &names)
    : name_(names.full(path)),
      target_(path),
      buffer_(new char[kBufferBytes])
{
    struct stat st;
    const bool replacing = ::stat(path.c_str(), &st) == 0;
    if (replacing) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            fail("cannot write");
        }
        // A device or pipe, also through a link such as /dev/stdout.
        if (!S_ISREG(st.st_mode)) {
            fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (fd_ < 0)
                fail("cannot write");
            direct_ = true;
            return;
        }
    }
    // The file is replaced where it is, not a link to it; a dangling link
    // names the file to create.
    target_ = followLinks(path, name_);
    if (replacing) {
        // A read-only file is not ours to replace, even though the rename
        // would let us; root passes access(), so the mode is asked too.
        if ((st.st_mode & 0222) == 0) {
            char why[64];
            std::snprintf(why, sizeof why, "cannot write: the file is read-only (mode %04o)",
                          static_cast<unsigned>(st.st_mode & 07777));
            throw FileError(printablePath(name_) + ": " + why);
        }
        if (::access(target_.c_str(), W_OK) != 0)
            fail("cannot write");
    }

    // Nameless until the run has succeeded, so that nothing is left should
    // the run be killed. Where the system cannot make one (a file system
    // without O_TMPFILE says EOPNOTSUPP, a kernel before 3.11 EISDIR, a
    // removed folder EPERM), or could not name it then (no /proc), the file
    // has a name from the start, as it had before; whether the folder takes
    // a file at all is then for that named file to say, in its own words.
    folder_ = directoryOf(target_);
    fd_ = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
        struct stat reachable;
        nameless_ = ::stat(procPathOf(fd_).c_str(), &reachable) == 0;
        if (!nameless_) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    if (!nameless_)
        createNamed(folder_, names);
    if (replacing)
        keepOwnerAndMode(st);
    else
        ::fchmod(fd_, creationMode());
}

void OutputFile::createNamed(const std::string &folder, const PathNames &names)
{
    std::string temp = folder + "/.osmira-XXXXXX";
    fd_ = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd_ < 0) {
        const int error = errno; // before the message's strings are made
        throw FileError(printablePath(names.full(folder)) + ": cannot create a file in this folder: "
                        + std::strerror(error));
    }
    tempPath_ = temp;
    pending_ = remember(tempPath_);
}

// The new file stands in for the old one: same owner, group and permission
// bits, as far as we may give them. A group we cannot give must not inherit
// the old group's rights.
void OutputFile::keepOwnerAndMode(const struct stat &old) const
{
    mode_t mode = old.st_mode & 0777;
    if (::fchown(fd_, old.st_uid, old.st_gid) != 0
        && ::fchown(fd_, static_cast<uid_t>(-1), old.st_gid) != 0)
        mode &= ~static_cast<mode_t>(0070);
    ::fchmod(fd_, mode);
}

OutputFile::~OutputFile()
{
    sync_.reset(); // before its file is closed
    if (fd_ >= 0)
        ::close(fd_);
    // A nameless file goes with its descriptor.
    if (!committed_ && !tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        forgetPending(pending_);
    }
}

void OutputFile::fail(const char *doing) const
{
    const int error = errno; // before the message's strings are made
    throw FileError(printablePath(name_) + ": " + doing + ": " + std::strerror(error));
}

void OutputFile::writeAll(const char *data, std::size_t size)
{
    if (shared::writeAll(fd_, {data, size}) < size)
        fail("cannot write");
    written_ += static_cast<off_t>(size);
    // The system would keep a large output in memory until the fsync before
    // the rename, and the run would then wait while all of it is written.
    // Syncing it as it grows lets the disk work while we compute.
    if (!direct_ && written_ - syncRequested_ >= kSyncBytes) {
        if (!sync_) {
            sync_ = std::make_unique<DiskSync>([fd = fd_] {
                while (::fdatasync(fd) != 0) {
                    if (errno != EINTR)
                        return errno;
                }
                return 0;
            });
        }
        sync_->request();
        syncRequested_ = written_;
    }
}

void OutputFile::prepare()
{
    flush();
    if (direct_)
        return;
    // On disk before it gets the name, so that a crash cannot leave a named
    // but empty file.
    if (sync_) {
        errno = sync_->finish();
        if (errno != 0)
            fail("cannot write");
    }
    if (::fsync(fd_) != 0)
        fail("cannot write");
}

// From its first name to the output's, a signal must not come between: its
// handler would see neither file to remove. The caller holds them.
void OutputFile::replace()
{
    if (direct_) {
        committed_ = true;
        return;
    }
    if (nameless_)
        nameInPlace();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        fail("cannot write");
    if (::rename(tempPath_.c_str(), target_.c_str()) != 0)
        fail("cannot write");
    committed_ = true;
    forgetPending(pending_);
}

void OutputFile::syncFolder()
{
    if (direct_)
        return;
    // The new name is only safe from a crash once the folder is on disk too.
    // A folder we may write but not read cannot be opened for that; nor
    // can every file system sync one (EINVAL).
    const int folder = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        const bool synced = ::fsync(folder) == 0 || errno == EINVAL;
        const int error = errno;
        ::close(folder);
        errno = error;
        if (!synced)
            fail("written and in place, but its folder could not be synced to disk, so a crash may yet lose it");
    }
}

void OutputFile::commit()
{
    prepare();
    {
        const SignalsHeld held;
        replace();
    }
    syncFolder();
}

void OutputFile::commitTogether(OutputFile &first, OutputFile &second)
{
    first.prepare();
    second.prepare();
    {
        const SignalsHeld held;
        // The first's old file stays reachable under a fresh name of its own
        // until the second is in place, to be put back should the second
        // fail; where there was none, the new one goes then. (A file system
        // without hard links keeps none: the new one stays.)
        bool hadOld = false;
        std::string kept;
        if (!first.direct_) {
            struct stat old;
            hadOld = ::lstat(first.target_.c_str(), &old) == 0;
            for (int attempt = 0; hadOld && attempt < 100 && kept.empty(); ++attempt) {
                std::string name = freshName(first.folder_);
                if (::link(first.target_.c_str(), name.c_str()) == 0)
                    kept = std::move(name);
                else if (errno != EEXIST)
                    break;
            }
        }
        first.replace();
        try {
            second.replace();
        } catch (const FileError &) {
            if (!kept.empty())
                ::rename(kept.c_str(), first.target_.c_str());
            else if (!hadOld && !first.direct_)
                ::unlink(first.target_.c_str());
            throw;
        }
        if (!kept.empty())
            ::unlink(kept.c_str());
    }
    first.syncFolder();
    if (second.folder_ != first.folder_)
        second.syncFolder();
}

void removeBelonging(const std::string &path, const std::string &name)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        const int error = errno;
        throw FileError(printablePath(name) + ": cannot remove: " + std::strerror(error));
    }
}

// A nameless file cannot take the output's name over an existing file
// (linkat() never replaces): it gets a fresh name beside it, for the rename.
void OutputFile::nameInPlace()
{
    const std::string from = procPathOf(fd_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = freshName(folder_);
        if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            tempPath_ = std::move(name);
            pending_ = remember(tempPath_);
            return;
        }
        if (errno != EEXIST)
            break;
    }
    fail("cannot write");
}

void removeTemporaryOnSignals()
{
    for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action = {};
        action.sa_handler = removeTemporaryAndDie;
        sigemptyset(&action.sa_mask);
        ::sigaction(signo, &action, nullptr);
    }
}

} // namespace osmira
