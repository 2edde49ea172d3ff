#include "outputfile.h"

#include "inputerror.h"
#include "printable.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace osmira {

namespace {

constexpr std::size_t kBufferBytes = 256 * 1024;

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

mode_t creationMode()
{
    // Reading the umask means setting it; put it straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

OutputFile::OutputFile(const std::string &path)
    : path_(path),
      target_(path),
      buffer_(new char[kBufferBytes])
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            fail("cannot write");
        }
        if (!S_ISREG(st.st_mode)) {
            fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (fd_ < 0)
                fail("cannot write");
            return;
        }
        // A read-only file is not ours to replace, even though the rename
        // would let us.
        if (::access(path.c_str(), W_OK) != 0)
            fail("cannot write");
        // Replace the file a link points to, not the link.
        if (char *real = ::realpath(path.c_str(), nullptr)) {
            target_ = real;
            std::free(real);
        }
    }

    std::string temp = directoryOf(target_) + "/.osmira-XXXXXX";
    fd_ = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd_ < 0)
        fail("cannot write");
    tempPath_ = temp;
    remember(tempPath_);
    ::fchmod(fd_, creationMode());
}

OutputFile::~OutputFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_ && !tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        forgetPending();
    }
}

void OutputFile::fail(const char *doing) const
{
    throw FileError(printablePath(path_) + ": " + doing + ": " + std::strerror(errno));
}

char *OutputFile::reserve(std::size_t bytes)
{
    if (used_ + bytes > kBufferBytes)
        flush();
    return buffer_.get() + used_;
}

void OutputFile::write(const char *data, std::size_t size)
{
    while (size > 0) {
        const std::size_t n = std::min(size, kBufferBytes - used_);
        std::memcpy(buffer_.get() + used_, data, n);
        used_ += n;
        data += n;
        size -= n;
        if (used_ == kBufferBytes)
            flush();
    }
}

void OutputFile::flush()
{
    const char *p = buffer_.get();
    std::size_t left = used_;
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot write");
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    used_ = 0;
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
