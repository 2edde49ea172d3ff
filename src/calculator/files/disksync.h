#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace osmira {

// Makes a growing file durable while it is still being written: each
// request wakes a thread of its own that runs `syncData` (fdatasync, or the
// system's like of it), so that the disk writes as we compute and the last
// fsync finds little left to do. Requests made while one runs are met by
// the next; where the system gives no thread, requests do nothing. The file
// must stay open until finish() or the destructor.
class DiskSync {
public:
    // `syncData` returns 0, or the system's error code (errno, or
    // GetLastError() on Windows).
    explicit DiskSync(std::function<int()> syncData);
    // Waits for a sync under way; any failure of it is then forgotten.
    ~DiskSync();
    DiskSync(const DiskSync &) = delete;
    DiskSync &operator=(const DiskSync &) = delete;

    void request();
    // Waits for the syncs asked for, and returns the error code of the first
    // that failed, or 0. The system reports a failed write-back to one sync only,
    // so the caller's own fsync afterwards may not see it again.
    int finish();

private:
    void serve();

    const std::function<int()> syncData_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool pending_ = false;
    bool stopping_ = false;
    int failure_ = 0;
    std::thread thread_;
};

} // namespace osmira
