// The real osmira.exe on lists of jobs (--batch, --task, --dry-run): which
// lines a list takes and which it refuses, where relative paths lead, and how
// a job's failure is said and counted.
#include "calculatorrun.h"

#include <QTemporaryDir>
#include <QThread>

using namespace calctest;

namespace {

// A bad second point: what a job with a bad line fails on.
const QByteArray kBadInput = kPoint + "\n" + QByteArray(kPoint).replace("39.742476", "95") + "\n";

} // namespace

class TestBatch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void lists_data();
    void lists();
    void dryRunNamesEachJobInFull();
    void threadsForEachJob();

private:
    QByteArray reference_; // what a run of in.txt writes
};

void TestBatch::initTestCase()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("in.txt"), points(3));
    const Result r = run(dir.path(), {"-i", "in.txt", "-o", "ref.txt"});
    QCOMPARE(r.status, 0);
    reference_ = readFile(dir.filePath("ref.txt"));
    QVERIFY(!dataLines(reference_).isEmpty());
}

// Each row runs in a fresh folder, with the list and its jobs' inputs in its
// folder job/: in.txt and "en espacio.txt" (good), bad.txt (a bad second
// point). The folder the run starts in has an in.txt of its own, with a bad
// point, so that a path taken against it instead of the list's folder shows.
// In the list and the messages, @ stands for the run's folder.
void TestBatch::lists_data()
{
    QTest::addColumn<QByteArray>("list");        // job/list.txt
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("errors");     // stderr, a pattern a line
    QTest::addColumn<QStringList>("written");    // in job/, each as a run of in.txt writes it

    const QStringList batch = {"--batch", "job/list.txt"};
    const QString list = R"(^@/job/list\.txt)";
    const QString form = ": a job is the input path, a tab, and the output path$";

    QTest::newRow("one job") << QByteArray("in.txt\tout.txt\n") << batch << 0 << QStringList()
                             << QStringList{"out.txt"};
    QTest::newRow("blanks inside paths")
        << QByteArray("en espacio.txt\tsalida con ñ.txt\n") << batch << 0 << QStringList()
        << QStringList{"salida con ñ.txt"};
    QTest::newRow("blanks around the tab belong to the names")
        << QByteArray("in.txt \tout.txt\n") << batch << 1
        << QStringList{list + R"(:1: @/job/in\.txt : cannot open: No such file or directory$)"}
        << QStringList();
    QTest::newRow("comments, blank lines, CRLF and a byte order mark")
        << QByteArray("\xEF\xBB\xBF# jobs\r\n\r\n \t \r\n   # in.txt\tnot.txt\r\nin.txt\tout.txt\r\n")
        << batch << 0 << QStringList() << QStringList{"out.txt"};
    QTest::newRow("absolute paths as given") << QByteArray("@/job/in.txt\t@/job/out.txt\n") << batch
                                             << 0 << QStringList() << QStringList{"out.txt"};
    QTest::newRow("every job, in order") << QByteArray("in.txt\ta.txt\nen espacio.txt\tb.txt\n")
                                         << batch << 0 << QStringList()
                                         << QStringList{"a.txt", "b.txt"};
    QTest::newRow("--task 0: the first job")
        << QByteArray("# first\nin.txt\ta.txt\n\nin.txt\tb.txt\n") << batch + QStringList{"--task", "0"}
        << 0 << QStringList() << QStringList{"a.txt"};
    QTest::newRow("--task counts jobs, not lines")
        << QByteArray("# first\nin.txt\ta.txt\n\nin.txt\tb.txt\n") << QStringList{"--task", "1"} + batch
        << 0 << QStringList() << QStringList{"b.txt"};

    // Failed jobs: the rest still run; the status is the worst.
    QTest::newRow("a failed job does not stop the rest")
        << QByteArray("missing.txt\ta.txt\nbad.txt\tb.txt\nin.txt\tc.txt\n") << batch << 2
        << QStringList{list + R"(:1: @/job/missing\.txt: cannot open: No such file or directory$)",
                       list + R"(:2: @/job/bad\.txt:2: latitude 95 is outside \[-90, 90\]$)"}
        << QStringList{"c.txt"};
    QTest::newRow("the worst status, whatever comes last")
        << QByteArray("bad.txt\ta.txt\nmissing.txt\tb.txt\nin.txt\tc.txt\n") << batch << 2
        << QStringList{list + R"(:1: @/job/bad\.txt:2: )", list + R"(:2: @/job/missing\.txt: )"}
        << QStringList{"c.txt"};
    QTest::newRow("a missing input alone: status 1")
        << QByteArray("missing.txt\ta.txt\nin.txt\tb.txt\n") << batch << 1
        << QStringList{list + R"(:1: @/job/missing\.txt: cannot open: )"} << QStringList{"b.txt"};
    QTest::newRow("--task of a failing job")
        << QByteArray("in.txt\ta.txt\nbad.txt\tb.txt\n") << batch + QStringList{"--task", "1"} << 2
        << QStringList{list + R"(:2: @/job/bad\.txt:2: latitude 95 )"} << QStringList();

    // Lists refused before any job runs: nothing is written.
    QTest::newRow("a line with no tab") << QByteArray("in.txt\ta.txt\nin.txt b.txt\n") << batch << 2
                                        << QStringList{list + ":2: no tab" + form} << QStringList();
    QTest::newRow("a line with two tabs") << QByteArray("in.txt\ta.txt\t\n") << batch << 2
                                          << QStringList{list + ":1: more than one tab" + form}
                                          << QStringList();
    QTest::newRow("no input before the tab")
        << QByteArray("in.txt\ta.txt\n\tb.txt\n") << batch << 2
        << QStringList{list + ":2: the input path before the tab is empty$"} << QStringList();
    QTest::newRow("no output after the tab")
        << QByteArray("in.txt\t\n") << batch << 2
        << QStringList{list + ":1: the output path after the tab is empty$"} << QStringList();
    const QString noJobs = list + ": no jobs: the list is empty or holds only blank and comment lines$";
    QTest::newRow("an empty list") << QByteArray() << batch << 2 << QStringList{noJobs}
                                   << QStringList();
    QTest::newRow("only comments and blank lines")
        << QByteArray("# in.txt\tout.txt\n\n  \n") << batch << 2 << QStringList{noJobs} << QStringList();
    QTest::newRow("the same output twice")
        << QByteArray("in.txt\tout.txt\nen espacio.txt\tb.txt\nin.txt\tout.txt\n") << batch << 2
        << QStringList{list + R"(:3: the output @/job/out\.txt is written by line 1 too$)"}
        << QStringList();
    QTest::newRow("the same output spelt otherwise")
        << QByteArray("in.txt\t./out.txt\nin.txt\t@/job//out.txt\n") << batch << 2
        << QStringList{list + R"(:2: the output @/job//out\.txt is written by line 1 too$)"}
        << QStringList();
    QTest::newRow("an image's header named as another output")
        << QByteArray("in.txt\tangles.hdr\nin.txt\tangles.BIN\n") << batch << 2
        << QStringList{list + R"(:2: the output @/job/angles\.hdr is written by line 1 too$)"}
        << QStringList();
    QTest::newRow("two images, one header")
        << QByteArray("in.txt\tangles.bin\nin.txt\t./angles.Bin\n") << batch << 2
        << QStringList{list + R"(:2: the output @/job/angles\.hdr is written by line 1 too$)"}
        << QStringList();
    QTest::newRow("a job whose output is its input")
        << QByteArray("in.txt\t./in.txt\n") << batch << 2
        << QStringList{list + R"(:1: the output @/job/in\.txt is this job's own input$)"} << QStringList();
    QTest::newRow("the list itself as an output")
        << QByteArray("in.txt\ta.txt\nin.txt\tlist.txt\n") << batch << 2
        << QStringList{list + R"(:2: the output @/job/list\.txt is this list itself$)"} << QStringList();
    QTest::newRow("--task past the last job")
        << QByteArray("in.txt\ta.txt\nin.txt\tb.txt\n") << batch + QStringList{"--task", "2"} << 2
        << QStringList{list + ": --task 2 is out of range: the list holds 2 jobs, 0 to 1$"}
        << QStringList();
    QTest::newRow("--task beyond any list")
        << QByteArray("in.txt\ta.txt\n") << batch + QStringList{"--task", "18446744073709551615"} << 2
        << QStringList{list + ": --task 18446744073709551615 is out of range: the list holds 1 job, 0 to 0$"}
        << QStringList();
    QTest::newRow("--task not a count")
        << QByteArray("in.txt\ta.txt\n") << batch + QStringList{"--task", "-1"} << 2
        << QStringList{R"(^osmira\.exe: --task -1 is not a whole number from 0$)"} << QStringList();
    QTest::newRow("--task without --batch")
        << QByteArray("in.txt\ta.txt\n") << QStringList{"--task", "0"} << 2
        << QStringList{R"(^osmira\.exe: --task needs --batch LIST \(see --help\)$)"} << QStringList();
    QTest::newRow("--batch with -o")
        << QByteArray("in.txt\ta.txt\n") << batch + QStringList{"-o", "job/x.txt"} << 2
        << QStringList{R"(^osmira\.exe: --batch takes the inputs and outputs from its list, not from -i or -o$)"}
        << QStringList();
    QTest::newRow("no such list") << QByteArray("in.txt\ta.txt\n") << QStringList{"--batch", "job/none.txt"}
                                  << 1
                                  << QStringList{R"(^@/job/none\.txt: cannot open: No such file or directory$)"}
                                  << QStringList();
}

void TestBatch::lists()
{
    QFETCH(QByteArray, list);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QStringList, errors);
    QFETCH(QStringList, written);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString job = dir.filePath("job");
    QVERIFY(QDir().mkdir(job));
    writeFile(dir.filePath("in.txt"), kBadInput);
    writeFile(job + "/in.txt", points(3));
    writeFile(job + "/en espacio.txt", points(3));
    writeFile(job + "/bad.txt", kBadInput);
    writeFile(job + "/list.txt", list.replace('@', QFile::encodeName(dir.path())));
    QStringList expected = entries(job);

    const Result r = run(dir.path(), arguments);

    QCOMPARE(r.status, status);
    QVERIFY2(r.out.isEmpty(), r.out.constData());
    const QStringList lines = QString::fromUtf8(r.err).split('\n', Qt::SkipEmptyParts);
    QVERIFY2(r.err.isEmpty() || r.err.endsWith('\n'), r.err.constData());
    QCOMPARE(lines.size(), errors.size());
    for (int i = 0; i < errors.size(); ++i) {
        QVERIFY2(QRegularExpression(inFolder(errors[i], dir.path())).match(lines[i]).hasMatch(),
                 qPrintable(lines[i]));
    }
    for (const QString &name : written)
        QVERIFY2(readFile(job + "/" + name) == reference_, qPrintable(name));
    expected += written;
    expected.sort();
    QCOMPARE(entries(job), expected);
}

// For a script that submits the jobs elsewhere: each job's input and output
// as the jobs open them, named in full, and nothing run.
void TestBatch::dryRunNamesEachJobInFull()
{
    QTemporaryDir dir;
    const QString job = dir.filePath("job");
    QVERIFY(QDir().mkdir(job));
    writeFile(job + "/list.txt", "# two\nin.txt\tsalida con ñ.txt\n\n/abs/in.txt\t../out.txt\n");

    Result r = run(dir.path(), {"--batch", "job/list.txt", "--dry-run"});
    QCOMPARE(r.status, 0);
    QCOMPARE(r.err, QByteArray());
    const QByteArray folder = QFile::encodeName(runFolder(dir.path()));
    QCOMPARE(r.out, folder + "/job/in.txt\t" + folder + "/job/salida con ñ.txt\n/abs/in.txt\t" + folder
                        + "/job/../out.txt\n");
    QCOMPARE(entries(job), QStringList{"list.txt"});

    // The list is checked all the same.
    writeFile(job + "/list.txt", "in.txt\tout.txt\nin.txt\n");
    r = run(dir.path(), {"--batch", "job/list.txt", "--dry-run"});
    QCOMPARE(r.status, 2);
    QCOMPARE(r.out, QByteArray());
    QVERIFY(isOneLine(r.err, inFolder(R"(^@/job/list\.txt:2: no tab)", dir.path())));
}

QTEST_GUILESS_MAIN(TestBatch)
// --threads N: each job of the list runs on N threads, its own first and
// N - 1 it starts, rather than on every core. strace counts the threads
// started; N is more than the cores, so that "every core" cannot pass.
void TestBatch::threadsForEachJob()
{
    if (straceProgram().isEmpty())
        QSKIP("strace is not installed: scripts/test.sh installs it");
    QTemporaryDir dir;
    writeFile(dir.filePath("in.txt"), points(3));
    writeFile(dir.filePath("list.txt"), "in.txt\ta.txt\nin.txt\tb.txt\n");
    const int threads = 2 * QThread::idealThreadCount() + 3;

    QProcess process;
    startUnderStrace(process, dir.path(), {"-o", dir.filePath("trace.txt"), "-e", "trace=clone,clone3"},
                     {"--batch", "list.txt", "--threads", QString::number(threads)});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(readFile(dir.filePath("a.txt")), reference_);
    QCOMPARE(readFile(dir.filePath("b.txt")), reference_);
    const QByteArray trace = readFile(dir.filePath("trace.txt"));
    QCOMPARE(trace.count("CLONE_THREAD"), 2 * (threads - 1));
}

#include "tst_calc_batch.moc"
