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
// point); image.bin with image.hdr and cap.bin with Cap.HDR (images only by
// name: no row runs them); sub/, a folder; here, a link to job/ itself;
// in-link.txt, a link to in.txt, and out-link.txt, one to out.txt, which is
// not there. The folder the run starts in has an in.txt of its own, with a
// bad point, so that a path taken against it instead of the list's folder
// shows. In the list and the messages, @ stands for the run's folder.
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

    // Lists refused before any job runs: nothing is written. --dry-run,
    // which checks a list before its jobs are sent elsewhere, refuses each
    // alike.
    const auto refused = [&](const char *name, const QByteArray &jobs, const QString &error) {
        QTest::newRow(name) << jobs << batch << 2 << QStringList{error} << QStringList();
        QTest::addRow("%s, --dry-run", name) << jobs << batch + QStringList{"--dry-run"} << 2
                                             << QStringList{error} << QStringList();
    };
    refused("a line with no tab", "in.txt\ta.txt\nin.txt b.txt\n", list + ":2: no tab" + form);
    refused("a line with two tabs", "in.txt\ta.txt\t\n", list + ":1: more than one tab" + form);
    refused("no input before the tab", "in.txt\ta.txt\n\tb.txt\n",
            list + ":2: the input path before the tab is empty$");
    refused("no output after the tab", "in.txt\t\n", list + ":1: the output path after the tab is empty$");
    const QString noJobs = list + ": no jobs: the list is empty or holds only blank and comment lines$";
    refused("an empty list", "", noJobs);
    refused("only comments and blank lines", "# in.txt\tout.txt\n\n  \n", noJobs);
    refused("the list itself as an output", "in.txt\ta.txt\nin.txt\tlist.txt\n",
            list + R"(:2: the output @/job/list\.txt is this list itself$)");

    // Two jobs that write one file, however the list spells it.
    refused("the same output twice", "in.txt\tout.txt\nen espacio.txt\tb.txt\nin.txt\tout.txt\n",
            list + R"(:3: the output @/job/out\.txt is written by line 1 too$)");
    refused("the same output spelt otherwise", "in.txt\t./out.txt\nin.txt\t@/job//out.txt\n",
            list + R"(:2: the output @/job//out\.txt is written by line 1 too$)");
    refused("the same output through ..", "in.txt\tout.txt\nen espacio.txt\tsub/../out.txt\n",
            list + R"(:2: the output @/job/sub/\.\./out\.txt is written by line 1 too$)");
    refused("the same output through a link to a folder", "in.txt\tout.txt\nen espacio.txt\there/./out.txt\n",
            list + R"(:2: the output @/job/here/\./out\.txt is written by line 1 too$)");
    refused("the same output through a link to a file not yet there",
            "in.txt\tout-link.txt\nen espacio.txt\tout.txt\n",
            list + R"(:2: the output @/job/out\.txt is written by line 1 too$)");
    refused("an image's header named as another output", "in.txt\tangles.hdr\nin.txt\tangles.BIN\n",
            list + R"(:2: the output @/job/angles\.hdr is written by line 1 too$)");
    refused("two images, one header", "in.txt\tangles.bin\nin.txt\t./angles.Bin\n",
            list + R"(:2: the output @/job/angles\.hdr is written by line 1 too$)");

    // A job that writes a file another job reads: whichever comes first,
    // the one the other reads is replaced under it.
    refused("an output that is another job's input", "in.txt\ta.txt\nen espacio.txt\t./in.txt\n",
            list + R"(:2: the output @/job/in\.txt is read by line 1 \(its input\)$)");
    refused("an output that is another job's input through a link to it", "in.txt\ta.txt\nbad.txt\tin-link.txt\n",
            list + R"(:2: the output @/job/in-link\.txt is read by line 1 \(its input\)$)");
    refused("an input that is another job's output", "in.txt\ta.txt\nsub/../a.txt\tb.txt\n",
            list + R"(:2: the input @/job/sub/\.\./a\.txt is written by line 1 \(its output\)$)");
    refused("an output that is another job's input's header", "image.bin\ta.txt\nin.txt\timage.hdr\n",
            list + R"(:2: the output @/job/image\.hdr is read by line 1 \(its input's header\)$)");
    refused("an output that is another job's input's header in other capitals", "cap.bin\ta.txt\nin.txt\tCap.HDR\n",
            list + R"(:2: the output @/job/Cap\.HDR is read by line 1 \(its input's header\)$)");
    refused("an input's header that is another job's output", "in.txt\timage.hdr\nimage.bin\ta.txt\n",
            list + R"(:2: the input's header @/job/image\.hdr is written by line 1 \(its output\)$)");
    refused("an input's header not yet there that is another job's output", "in.txt\tnew.hdr\nnew.bin\ta.txt\n",
            list + R"(:2: the input's header @/job/new\.hdr is written by line 1 \(its output\)$)");
    refused("an image output's header that is another job's input", "in.txt\tangles.bin\nangles.hdr\ta.txt\n",
            list + R"(:2: the input @/job/angles\.hdr is written by line 1 \(its output's header\)$)");
    refused("an image output's header in capitals that is another job's input",
            "in.txt\tANGLES.BIN\nANGLES.HDR\ta.txt\n",
            list + R"(:2: the input @/job/ANGLES\.HDR is written by line 1 \(its output's header\)$)");
    refused("an output that is the header beside another job's .img input", "image.img\ta.txt\nin.txt\timage.hdr\n",
            list + R"(:2: the output @/job/image\.hdr is read by line 1 \(its input's header\)$)");
    refused("another job's input as an image output's header", "image.hdr\ta.txt\nin.txt\timage.bin\n",
            list + R"(:2: the output @/job/image\.hdr is read by line 1 \(its input\)$)");

    // A job that writes its own input: the run would refuse it.
    refused("a job whose output is its input", "in.txt\t./in.txt\n",
            list + R"(:1: the output @/job/in\.txt is this job's own input$)");
    refused("a job whose output is its input through ..", "in.txt\ta.txt\nin.txt\tsub/../in.txt\n",
            list + R"(:2: the output @/job/sub/\.\./in\.txt is this job's own input$)");
    refused("a job whose output is its input's header", "image.bin\timage.hdr\n",
            list + R"(:1: the output @/job/image\.hdr is this job's own input's header$)");
    refused("a job whose image output's header is its input", "image.hdr\timage.bin\n",
            list + R"(:1: the output @/job/image\.hdr is this job's own input$)");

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
    writeFile(job + "/image.bin", "not read");
    writeFile(job + "/image.hdr", "ENVI\n");
    writeFile(job + "/cap.bin", "not read");
    writeFile(job + "/Cap.HDR", "ENVI\n");
    QVERIFY(QDir().mkdir(job + "/sub"));
    QVERIFY(QFile::link(".", job + "/here"));
    QVERIFY(QFile::link("in.txt", job + "/in-link.txt"));
    QVERIFY(QFile::link("out.txt", job + "/out-link.txt"));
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

    // Jobs that read one image and its header are no clash.
    writeFile(job + "/in.bin", "not read");
    writeFile(job + "/in.hdr", "ENVI\n");
    writeFile(job + "/list.txt", "in.bin\tangles.bin\nin.bin\tangles.txt\n");
    r = run(dir.path(), {"--batch", "job/list.txt", "--dry-run"});
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out.count('\n'), 2);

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
