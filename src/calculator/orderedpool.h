#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace osmira {

// Work on a stream of blocks by several threads, with the blocks given back
// in the order they were handed in, and never more than a fixed number of
// them in memory. With one thread there are no threads: the work runs in
// the caller's, as soon as a block is handed in.
template <class Block>
class OrderedPool {
public:
    // work(block, worker) runs on the pool's threads; `worker` numbers the
    // thread from 0, so that each may keep state of its own.
    OrderedPool(unsigned threads, std::function<void(Block &, unsigned)> work)
        : work_(std::move(work)),
          blocks_(threads <= 1 ? 1 : 2 * std::size_t(threads) + 2)
    {
        for (Block &b : blocks_)
            vacant_.push_back(&b);
        if (threads > 1) {
            for (unsigned i = 0; i < threads; ++i)
                threads_.emplace_back([this, i] { serve(i); });
        }
    }

    ~OrderedPool()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread &t : threads_)
            t.join();
    }

    OrderedPool(const OrderedPool &) = delete;
    OrderedPool &operator=(const OrderedPool &) = delete;

    // A block to fill, or nullptr when all of them are in flight.
    Block *vacant()
    {
        std::lock_guard lock(mutex_);
        if (vacant_.empty())
            return nullptr;
        Block *b = vacant_.back();
        vacant_.pop_back();
        return b;
    }

    void submit(Block *block)
    {
        if (threads_.empty()) {
            work_(*block, 0);
            std::lock_guard lock(mutex_);
            inFlight_.push_back({block, true});
            return;
        }
        {
            std::lock_guard lock(mutex_);
            inFlight_.push_back({block, false});
            waiting_.push_back(block);
        }
        wake_.notify_one();
    }

    // The oldest block handed in, once its work is done; nullptr when none
    // is in flight.
    Block *oldest()
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return inFlight_.empty() || inFlight_.front().done; });
        return inFlight_.empty() ? nullptr : inFlight_.front().block;
    }

    // Gives back the block oldest() returned, to be filled again.
    void release(Block *block)
    {
        std::lock_guard lock(mutex_);
        inFlight_.pop_front();
        vacant_.push_back(block);
    }

private:
    struct Entry {
        Block *block;
        bool done;
    };

    void serve(unsigned worker)
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            if (stopping_)
                return;
            Block *block = waiting_.front();
            waiting_.pop_front();
            lock.unlock();
            work_(*block, worker);
            lock.lock();
            for (Entry &e : inFlight_) {
                if (e.block == block)
                    e.done = true;
            }
            if (inFlight_.front().block == block)
                done_.notify_one();
        }
    }

    std::function<void(Block &, unsigned)> work_;
    std::vector<Block> blocks_;
    std::vector<Block *> vacant_;
    std::deque<Entry> inFlight_; // in the order handed in
    std::deque<Block *> waiting_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    bool stopping_ = false;
};

// How many cores this process may run on (its CPU affinity), at least 1.
unsigned usableCores();

} // namespace osmira
