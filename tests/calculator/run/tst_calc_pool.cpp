// The pool that shares the blocks of a run among threads: every block read
// is worked on once and written once, in the order read, with a bounded
// number in memory, whatever the threads do in between, and any failure
// ends the run instead of hanging it.
#include "orderedpool.h"

#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace osmira;

namespace {

struct TestBlock {
    int number = -1;
    int worked = 0;
};

// Watches a run from inside its three callbacks.
struct Watch {
    std::atomic<int> reading{0}, writing{0}, working{0};
    std::atomic<int> mostReading{0}, mostWriting{0}, mostWorking{0};
    std::atomic<int> inMemory{0}, mostInMemory{0};
    std::atomic<bool> twiceWorked{false};
    std::mutex mutex;
    std::set<const TestBlock *> blocksSeen;
    std::set<unsigned> workersSeen;
    std::vector<int> written;

    static void enter(std::atomic<int> &now, std::atomic<int> &most)
    {
        const int n = ++now;
        int seen = most.load();
        while (n > seen && !most.compare_exchange_weak(seen, n)) {
        }
    }
};

// Some blocks take longer than others, so that they finish out of order.
void workFor(int number)
{
    std::this_thread::sleep_for(std::chrono::microseconds(number % 7 == 3 ? 2000 : (number % 3) * 200));
}

enum class FailIn { Nothing, Read, Work, Write };

// Runs `blocks` blocks through a pool of `threads`; the block numbered
// `failAt` throws in the step named.
void runPool(Watch &w, unsigned threads, int blocks, FailIn fail = FailIn::Nothing, int failAt = -1)
{
    int next = 0;
    OrderedPool<TestBlock> pool(threads);
    pool.run(
        [&](TestBlock &b) {
            Watch::enter(w.reading, w.mostReading);
            Watch::enter(w.inMemory, w.mostInMemory);
            {
                std::lock_guard lock(w.mutex);
                w.blocksSeen.insert(&b);
            }
            b.number = next++;
            b.worked = 0;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            --w.reading;
            if (fail == FailIn::Read && b.number == failAt) {
                --w.inMemory;
                throw std::runtime_error("read " + std::to_string(b.number));
            }
            return next < blocks;
        },
        [&](TestBlock &b, unsigned worker) {
            Watch::enter(w.working, w.mostWorking);
            {
                std::lock_guard lock(w.mutex);
                w.workersSeen.insert(worker);
            }
            if (++b.worked != 1)
                w.twiceWorked = true;
            workFor(b.number);
            --w.working;
            if (fail == FailIn::Work && b.number == failAt)
                throw std::runtime_error("work " + std::to_string(b.number));
        },
        [&](TestBlock &b) {
            Watch::enter(w.writing, w.mostWriting);
            std::this_thread::sleep_for(std::chrono::microseconds(30));
            const bool failing = fail == FailIn::Write && b.number == failAt;
            if (!failing) {
                std::lock_guard lock(w.mutex);
                w.written.push_back(b.number);
            }
            --w.writing;
            --w.inMemory;
            if (failing)
                throw std::runtime_error("write " + std::to_string(b.number));
        });
}

std::vector<int> upTo(int n)
{
    std::vector<int> v(static_cast<std::size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = i;
    return v;
}

} // namespace

class TestPool : public QObject {
    Q_OBJECT

private slots:
    void everyBlockOnceInOrder_data();
    void everyBlockOnceInOrder();
    void aFailureEndsTheRun_data();
    void aFailureEndsTheRun();
};

void TestPool::everyBlockOnceInOrder_data()
{
    QTest::addColumn<unsigned>("threads");
    QTest::addColumn<int>("blocks");

    // A read that finds nothing still gives one (empty) block.
    QTest::newRow("1 thread, an empty input") << 1u << 1;
    QTest::newRow("1 thread") << 1u << 200;
    QTest::newRow("2 threads, one block") << 2u << 1;
    QTest::newRow("2 threads, fewer blocks than room") << 2u << 3;
    QTest::newRow("2 threads") << 2u << 300;
    QTest::newRow("3 threads") << 3u << 300;
    QTest::newRow("8 threads") << 8u << 400;
}

void TestPool::everyBlockOnceInOrder()
{
    QFETCH(unsigned, threads);
    QFETCH(int, blocks);

    Watch w;
    runPool(w, threads, blocks);

    QCOMPARE(w.written, upTo(blocks));
    QVERIFY(!w.twiceWorked);
    QCOMPARE(w.mostReading.load(), 1);
    QCOMPARE(w.mostWriting.load(), 1);
    // Bounded memory: never more blocks than the pool promises, and only
    // the blocks it owns.
    const std::size_t bound = OrderedPool<TestBlock>::kBlocksPerThread * threads;
    QVERIFY2(std::size_t(w.mostInMemory) <= bound, qPrintable(QString::number(w.mostInMemory)));
    QVERIFY(w.blocksSeen.size() <= bound);
    for (unsigned worker : w.workersSeen)
        QVERIFY(worker < threads);
    // The threads did work side by side. Sleeping work overlaps even on a
    // busy machine with one core.
    if (threads > 1 && blocks >= 100) {
        QCOMPARE(w.workersSeen.size(), std::size_t(threads));
        QVERIFY(w.mostWorking >= 2);
    } else if (threads == 1) {
        QCOMPARE(w.mostWorking.load(), 1);
        QCOMPARE(w.blocksSeen.size(), std::size_t(1));
    }
}

void TestPool::aFailureEndsTheRun_data()
{
    QTest::addColumn<unsigned>("threads");
    QTest::addColumn<int>("fail");
    QTest::addColumn<int>("failAt");
    QTest::addColumn<QString>("message");

    for (unsigned threads : {1u, 2u, 8u}) {
        const QByteArray t = QByteArray::number(threads) + " threads, ";
        QTest::newRow(t + "a read fails") << threads << int(FailIn::Read) << 57 << "read 57";
        QTest::newRow(t + "the first read fails") << threads << int(FailIn::Read) << 0 << "read 0";
        QTest::newRow(t + "a work fails") << threads << int(FailIn::Work) << 57 << "work 57";
        // Block 3 is one of the slow ones: later blocks finish before it.
        QTest::newRow(t + "a slow work fails") << threads << int(FailIn::Work) << 3 << "work 3";
        QTest::newRow(t + "a write fails") << threads << int(FailIn::Write) << 57 << "write 57";
        QTest::newRow(t + "the last write fails") << threads << int(FailIn::Write) << 199
                                                  << "write 199";
    }
}

void TestPool::aFailureEndsTheRun()
{
    QFETCH(unsigned, threads);
    QFETCH(int, fail);
    QFETCH(int, failAt);
    QFETCH(QString, message);

    Watch w;
    QString thrown;
    try {
        runPool(w, threads, 200, FailIn(fail), failAt);
    } catch (const std::runtime_error &e) {
        thrown = e.what();
    }
    QCOMPARE(thrown, message);
    // What was written before the failure is the input's beginning, in
    // order, and nothing from the failed block on.
    QVERIFY(w.written.size() <= std::size_t(failAt));
    QCOMPARE(w.written, upTo(int(w.written.size())));
    QVERIFY(!w.twiceWorked);
}

QTEST_GUILESS_MAIN(TestPool)
#include "tst_calc_pool.moc"
