#include "disksync.h"

#include <system_error>
#include <utility>

namespace osmira {

DiskSync::DiskSync(std::function<int()> syncData)
    : syncData_(std::move(syncData))
{
    try {
        thread_ = std::thread([this] { serve(); });
    } catch (const std::system_error &) {
        // Without a thread of its own, the caller's fsync does it all.
    }
}

DiskSync::~DiskSync() { finish(); }

void DiskSync::request()
{
    {
        std::lock_guard lock(mutex_);
        pending_ = true;
    }
    wake_.notify_one();
}

int DiskSync::finish()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
    return failure_;
}

void DiskSync::serve()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return pending_ || stopping_; });
        // What is left at the end is the caller's own fsync.
        if (stopping_)
            return;
        pending_ = false;
        lock.unlock();
        const int failed = syncData_();
        lock.lock();
        if (failed != 0 && failure_ == 0)
            failure_ = failed;
    }
}

} // namespace osmira
