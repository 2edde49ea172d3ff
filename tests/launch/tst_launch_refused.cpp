// Starts that the kernel refuses a system call on the way, refused for real:
// a seccomp filter on a thread of the test's own answers the call with an
// error, as an older or a stricter kernel would, and the start runs on that
// thread. Where no filter can be set the program skips as a whole.

#include "children.h"
#include "console.h"
#include "terminal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <memory>
#include <optional>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A system call answered with `error`: `call`, or only those of its calls
// whose argument `argument` is `value`.
struct Refusal {
    long call = -1;
    int argument = -1;
    unsigned value = 0;
    int error = 0;
};

// Runs `work` on a thread of its own that the kernel refuses `refusal`: what
// the thread starts inherits the filter, the rest of the test keeps its
// system calls. False if the filter could not be set here.
bool withRefusal(const Refusal &refusal, const std::function<void()> &work)
{
#if defined(__x86_64__)
    constexpr unsigned arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned arch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    const auto load = [](std::size_t offset) -> sock_filter { return BPF_STMT(BPF_LD | BPF_W | BPF_ABS, std::uint32_t(offset)); };
    const sock_filter allow = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    std::vector<sock_filter> filter {
        load(offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        allow,
        load(offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(refusal.call), 1, 0),
        allow,
    };
    if (refusal.argument >= 0) {
        // The argument's low half (little-endian), enough for the numbers
        // refused here.
        filter.push_back(load(offsetof(seccomp_data, args) + std::size_t(refusal.argument) * sizeof(std::uint64_t)));
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, refusal.value, 1, 0));
        filter.push_back(allow);
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (std::uint32_t(refusal.error) & SECCOMP_RET_DATA)));
    const sock_fprog program {static_cast<unsigned short>(filter.size()), filter.data()};

    bool set = false;
    std::thread refused([&] {
        set = prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
            && syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
        if (set)
            work();
    });
    refused.join();
    return set;
}

int openDescriptorCount()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

// Whether a process whose command line mentions `word` runs (a zombie does
// not).
bool anyRunning(const QString &word)
{
    const auto pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().contains(QFile::encodeName(word))
            || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        if (line.mid(line.lastIndexOf(')') + 2, 1) != "Z")
            return true;
    }
    return false;
}

} // namespace

Q_DECLARE_METATYPE(Refusal)

class TestLaunchRefused : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startFailsAtOnce_data();
    void startFailsAtOnce();
};

void TestLaunchRefused::initTestCase()
{
    // The one skip in here, and all or nothing: CTest shows the program as
    // skipped by it, which could hide no failure of a case that ran.
    if (!withRefusal({SYS_getppid, -1, 0, EPERM}, [] {}))
        QSKIP("the kernel refuses no system call here (no seccomp filter can be set)");
}

void TestLaunchRefused::startFailsAtOnce_data()
{
    // What the kernel may refuse on the way: pidfd_open() before Linux 5.3
    // (without it a program's end cannot be watched), the terminal's size,
    // and our side of the terminal made non-blocking. Either side fails its
    // start there and then, with the reason, and leaves nothing running: the
    // terminal the console runs the calculator on, and the console that the
    // launcher starts (which would otherwise be heard of only as its time's
    // silence).
    QTest::addColumn<bool>("console");
    QTest::addColumn<Refusal>("refusal");
    QTest::newRow("terminal, no pidfd_open") << false << Refusal {SYS_pidfd_open, -1, 0, ENOSYS};
    QTest::newRow("terminal, its size refused") << false << Refusal {SYS_ioctl, 1, TIOCSWINSZ, EINVAL};
    QTest::newRow("terminal, non-blocking refused") << false << Refusal {SYS_fcntl, 1, F_SETFL, EPERM};
    QTest::newRow("console, no pidfd_open") << true << Refusal {SYS_pidfd_open, -1, 0, ENOSYS};
}

void TestLaunchRefused::startFailsAtOnce()
{
    QFETCH(bool, console);
    QFETCH(Refusal, refusal);
    // A program that would run until told.
    QTemporaryDir dir;
    const launch::Command command {
        OSMIRA_PRINTER, {"wait:" + QFile::encodeName(dir.filePath(QStringLiteral("never"))).toStdString()}, std::nullopt};
    const int descriptors = openDescriptorCount();
    std::optional<launch::StartResult> started;
    std::string failed;
    std::unique_ptr<launch::ConsoleStart> consoleStart;
    launch::TerminalRun run;
    if (console) {
        // What arrancarEnConsola first does; a result here is one before
        // any wait.
        failed = OSMIRA_CONSOLE;
        QVERIFY(withRefusal(refusal, [&] { consoleStart = std::make_unique<launch::ConsoleStart>(failed, command); }));
        started = consoleStart->result();
    } else {
        failed = OSMIRA_PRINTER;
        QVERIFY(withRefusal(refusal, [&] { started = run.start(command, launch::kTerminalColumns, launch::kTerminalRows); }));
    }
    QVERIFY2(started, "no failure at once");
    QVERIFY(!*started);
    QCOMPARE(started->error, refusal.error);
    QCOMPARE(QString::fromStdString(started->reason), QString::fromLocal8Bit(std::strerror(refusal.error)));
    QCOMPARE(started->program, failed);
    if (console) {
        consoleStart.reset();
        QTRY_COMPARE(childrenOf(getpid()).size(), 0);
    } else {
        // Stopped and collected before the start came back.
        QCOMPARE(childrenOf(getpid()).size(), 0);
        QVERIFY(!run.running());
    }
    QVERIFY(!anyRunning(dir.path()));
    QCOMPARE(openDescriptorCount(), descriptors);
}

QTEST_GUILESS_MAIN(TestLaunchRefused)
#include "tst_launch_refused.moc"
