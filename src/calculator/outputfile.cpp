#include "outputfile.h"

#include "disksync.h"
#include "inputerror.h"
#include "pathnames.h"
#include "printable.h"
#include "writeall.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace osmira {

namespace {

// How much of a growing output may wait in memory before it is made
// durable in the background (see writeAll()).
constexpr off_t kSyncBytes = 8 << 20;

// The temporary file of the run, for the signal handler, which may only
// touch what is there already.
char pendingTemporary[PATH_MAX];
volatile std::sig_atomic_t havePendingTemporary = 0;

void forgetPending() { havePendingTemporary = 0; }

void remember(const std::string &path)
{
    if (path.size() < sizeof pendingTemporary) {
        std::memcpy(pendingTemporary, path.c_str(), path.size() + 1);
        havePendingTemporary = 1;
    }
}

extern "C" void removeTemporaryAndDie(int signo)
{
    if (havePendingTemporary)
        ::unlink(pendingTemporary);
    std::signal(signo, SIG_DFL);
    std::raise(signo);
}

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

    const std::string folder = directoryOf(target_);
    std::string temp = folder + "/.osmira-XXXXXX";
    fd_ = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd_ < 0) {
        const int error = errno; // before the message's strings are made
        throw FileError(printablePath(names.full(folder)) + ": cannot create a file in this folder: "
                        + std::strerror(error));
    }
    tempPath_ = temp;
    remember(tempPath_);
    if (replacing)
        keepOwnerAndMode(st);
    else
        ::fchmod(fd_, creationMode());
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
    if (!committed_ && !tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        forgetPending();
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
    if (!tempPath_.empty() && written_ - syncRequested_ >= kSyncBytes) {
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

void OutputFile::commit()
{
    flush();
    if (tempPath_.empty()) {
        committed_ = true;
        return;
    }
    // On disk before it gets the name, so that a crash cannot leave a named
    // but empty file.
    if (sync_) {
        errno = sync_->finish();
        if (errno != 0)
            fail("cannot write");
    }
    if (::fsync(fd_) != 0)
        fail("cannot write");
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        fail("cannot write");
    if (::rename(tempPath_.c_str(), target_.c_str()) != 0)
        fail("cannot write");
    committed_ = true;
    forgetPending();
    // The new name is only safe from a crash once the folder is on disk too.
    // A folder we may write but not read cannot be opened for that; nor
    // can every file system sync one (EINVAL).
    const int folder = ::open(directoryOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        const bool synced = ::fsync(folder) == 0 || errno == EINVAL;
        ::close(folder);
        if (!synced)
            fail("cannot write");
    }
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
