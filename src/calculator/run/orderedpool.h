#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace osmira {

// Works on a stream of blocks with several threads and hands the results on
// in the order the blocks were read, with never more than a fixed number of
// blocks in memory.
//
// There is no reading or writing thread: every thread takes the next block
// from the input, works on it, and whoever finishes the oldest block writes
// it out, with any later ones already done. So N threads keep N cores busy,
// and a thread only waits when another holds the input or every block is in
// use. With one thread, all of it runs in the caller's, one block at a time.
template <class Block>
class OrderedPool {
public:
    // read(block) fills a block and says whether more input may follow; it
    // runs one at a time, in order. work(block, worker) runs on any thread;
    // `worker` numbers the thread from 0, so that each may keep state of its
    // own. write(block) runs one at a time, in the order of reading.
    using Read = std::function<bool(Block &)>;
    using Work = std::function<void(Block &, unsigned)>;
    using Write = std::function<void(Block &)>;

    // Blocks in memory for each thread, at most. One is the block in hand;
    // the others let a thread go on while the oldest block is still being
    // worked on elsewhere.
    static constexpr std::size_t kBlocksPerThread = 4;

    explicit OrderedPool(unsigned threads)
        : threads_(threads < 1 ? 1 : threads),
          blocks_(threads_ == 1 ? 1 : kBlocksPerThread * threads_)
    {
        for (Block &b : blocks_)
            vacant_.push_back(&b);
        done_.assign(blocks_.size(), nullptr);
    }

    OrderedPool(const OrderedPool &) = delete;
    OrderedPool &operator=(const OrderedPool &) = delete;

    // Runs until the input ends and all of it is written, or until any of
    // the three throws: then the others stop after the block in hand, and
    // the first exception thrown leaves run(). The caller's thread is the
    // first worker. A pool runs once.
    void run(Read read, Work work, Write write)
    {
        read_ = std::move(read);
        work_ = std::move(work);
        write_ = std::move(write);
        std::vector<std::thread> others;
        others.reserve(threads_ - 1);
        try {
            for (unsigned i = 1; i < threads_; ++i)
                others.emplace_back([this, i] { serve(i); });
        } catch (const std::system_error &) {
            // A thread the system will not give leaves the work to those
            // there are.
        }
        serve(0);
        for (std::thread &t : others)
            t.join();
        if (failure_)
            std::rethrow_exception(failure_);
    }

private:
    void serve(unsigned worker)
    {
        try {
            Block *block;
            std::uint64_t number;
            while (take(block, number)) {
                work_(*block, worker);
                finish(block, number);
            }
        } catch (...) {
            std::lock_guard lock(mutex_);
            if (!failure_)
                failure_ = std::current_exception();
            stopping_ = true;
            vacancy_.notify_all();
        }
    }

    // A vacant block filled with the next input, and its number in reading
    // order; false when there is nothing more to do.
    bool take(Block *&block, std::uint64_t &number)
    {
        {
            std::unique_lock lock(mutex_);
            vacancy_.wait(lock, [this] { return stopping_ || inputEnded_ || !vacant_.empty(); });
            if (stopping_ || inputEnded_)
                return false;
            block = vacant_.back();
            vacant_.pop_back();
        }
        std::lock_guard reading(readMutex_);
        {
            // The input may have ended, or the run failed, while we waited.
            std::lock_guard lock(mutex_);
            if (inputEnded_ || stopping_) {
                vacant_.push_back(block);
                vacancy_.notify_one();
                return false;
            }
        }
        number = readCount_++;
        if (!read_(*block)) {
            std::lock_guard lock(mutex_);
            inputEnded_ = true;
            vacancy_.notify_all();
        }
        return true;
    }

    // Leaves a block whose work is done, and writes out what is ready, in
    // order. A block being written has left its slot and is not yet counted
    // as written, so no other thread can write the blocks after it: a thread
    // that finishes one meanwhile leaves it to the writing thread.
    void finish(Block *block, std::uint64_t number)
    {
        std::unique_lock lock(mutex_);
        done_[number % done_.size()] = block;
        for (;;) {
            Block *&next = done_[written_ % done_.size()];
            if (!next || stopping_)
                return;
            Block *ready = std::exchange(next, nullptr);
            lock.unlock();
            write_(*ready);
            lock.lock();
            ++written_;
            vacant_.push_back(ready);
            vacancy_.notify_one();
        }
    }

    const unsigned threads_;
    std::vector<Block> blocks_;
    Read read_;
    Work work_;
    Write write_;

    // Held while a block is read.
    std::mutex readMutex_;
    std::uint64_t readCount_ = 0; // blocks read; under readMutex_

    // Guards everything below.
    std::mutex mutex_;
    std::condition_variable vacancy_;
    std::vector<Block *> vacant_;
    // Blocks done and not yet written, by their number modulo the number of
    // blocks: no two blocks in flight can share a slot, since there are no
    // more blocks than slots.
    std::vector<Block *> done_;
    std::uint64_t written_ = 0; // blocks written, so the number of the next
    bool inputEnded_ = false;   // set under readMutex_ as well
    bool stopping_ = false;
    std::exception_ptr failure_;
};

// How many cores this process may run on (its CPU affinity), at least 1.
unsigned usableCores();

} // namespace osmira
