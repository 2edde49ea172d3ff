#pragma once
// Writing a whole buffer to a descriptor, shared by the programs and the test
// helpers that talk to pipes, terminals and files (POSIX only). Header-only,
// so that modules which must not depend on each other can still share it.

#include <cerrno>
#include <cstddef>
#include <string_view>

#include <unistd.h>

namespace shared {

// Writes `bytes` to `fd`, as many write() calls as it takes, retrying those a
// signal interrupted. Returns how many bytes went out: all of them, or fewer
// when write() refused more (errno then says why: EAGAIN for a non-blocking
// descriptor that is full, EPIPE, ENOSPC...; EIO should it ever take nothing
// without an error).
inline std::size_t writeAll(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n == 0) {
            errno = EIO;
            break;
        } else if (errno != EINTR) {
            break;
        }
    }
    return done;
}

} // namespace shared
