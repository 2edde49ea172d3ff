// The real osmira.exe on real files: which lines it takes, which it refuses
// and how it says so, and that nothing is lost on the way: the input is
// never written, and the output appears whole or not at all.
#include "calculatorrun.h"
#include "children.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <erfa.h>

#include <csignal>
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <vector>

using namespace calctest;

namespace {

// The good point with one field (0 the time ... 6 the satellite's z) replaced.
QByteArray withField(int field, const QByteArray &value)
{
    QList<QByteArray> fields = kPoint.split(' ');
    fields[field] = value;
    return fields.join(' ');
}

// An image of `count` points, 20 000 to a line, a line a minute.
QByteArray imageOf(int count)
{
    QByteArray points;
    points.reserve(count * 100);
    for (int i = 0; i < count; ++i) {
        points += withField(0, "2003-10-17T19:" + QByteArray::number(30 + i / 20000) + ":30Z")
                      .replace("39.742476", QByteArray::number(39.0 + (i % 20000) * 1e-4, 'f', 6))
                  + "\n";
    }
    return points;
}

// A folder of ours seen through bindfs, a FUSE file system that makes no
// nameless files (open() with O_TMPFILE says EOPNOTSUPP) but has hard and
// symbolic links. Mounting it takes root, or a user that FUSE lets mount;
// `error` says why there is none.
struct MirrorMount {
    MirrorMount()
    {
        if (QStandardPaths::findExecutable("bindfs").isEmpty()) {
            error = "bindfs is not installed";
            return;
        }
        QDir(dir.path()).mkdir("real");
        QDir(dir.path()).mkdir("mirror");
        QProcess bindfs;
        bindfs.start("bindfs", {dir.filePath("real"), path()});
        // It returns once the mount is there, leaving its server running.
        if (!bindfs.waitForFinished(60000) || bindfs.exitStatus() != QProcess::NormalExit
            || bindfs.exitCode() != 0) {
            error = "bindfs cannot mount here: " + QString::fromLocal8Bit(bindfs.readAllStandardError());
            return;
        }
        mounted = true;
    }
    ~MirrorMount()
    {
        if (mounted)
            QProcess::execute("fusermount", {"-u", path()});
    }
    MirrorMount(const MirrorMount &) = delete;
    MirrorMount &operator=(const MirrorMount &) = delete;

    QString path() const { return dir.filePath("mirror"); }

    QTemporaryDir dir;
    QString error;
    bool mounted = false;
};

// The first year that the installed ERFA calls dubious: past the leap
// seconds it can vouch for.
int firstDubiousYear()
{
    for (int year = 2017;; ++year) {
        double taiMinusUtc = 0;
        if (eraDat(year, 1, 1, 0.0, &taiMinusUtc) == 1)
            return year;
    }
}

} // namespace

class TestFiles : public QObject {
    Q_OBJECT

private slots:
    void rules_data();
    void rules();
    void angles();
    void namesRelativePathsInFull_data();
    void namesRelativePathsInFull();
    void outputThroughALink_data();
    void outputThroughALink();
    void outputToAPipe();
    void closedPipe();
    void textCutDuringTheRun();
    void folderNotSyncedAfterTheRename();
    void sameOutputWhateverTheThreads_data();
    void sameOutputWhateverTheThreads();
    void keepsOrderAcrossTheReadBuffer();
    void worksWhenTheSystemGivesNoThread();
    void pointsSharingATimeShareTheSun();
    void interruptedRunLeavesNothingBehind_data();
    void interruptedRunLeavesNothingBehind();
    void folderRemovedMidRun();
    void progressOnlyOnATerminal_data();
    void progressOnlyOnATerminal();
    void progressOfAnImage();
};

// Each row runs in a fresh folder holding in.txt (the row's input), out.txt
// (an earlier output), a folder sub/, a symbolic link link.txt and a hard
// link hard.txt to in.txt, and a hard link kept.txt to out.txt.
void TestFiles::rules_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error"); // the one stderr line, as a pattern
    QTest::addColumn<int>("written");   // points in out.txt, when it is replaced

    const QStringList plain = {"-i", "in.txt", "-o", "out.txt"};

    // Taken.
    QTest::newRow("one point") << points(1) << plain << 0 << "" << 1;
    QTest::newRow("blank line skipped") << kPoint + "\n\n" + kPoint + "\n" << plain << 0 << "" << 2;
    QTest::newRow("line of only blanks skipped")
        << kPoint + "\n  \t \n" + kPoint + "\n" << plain << 0 << "" << 2;
    QTest::newRow("comments skipped") << "# time lat lon h x y z\n   # indented\n" + points(1)
                                      << plain << 0 << "" << 1;
    QTest::newRow("CRLF line ends") << kPoint + "\r\n" + kPoint + "\r\n" << plain << 0 << "" << 2;
    QTest::newRow("no newline at the end") << kPoint << plain << 0 << "" << 1;
    QTest::newRow("byte order mark") << "\xEF\xBB\xBF" + points(1) << plain << 0 << "" << 1;
    QTest::newRow("tabs and runs of blanks") << QByteArray(kPoint).replace(' ', "\t  ") + "\n"
                                             << plain << 0 << "" << 1;
    // ERFA vouches for its leap seconds up to a few years past its release;
    // the warning starts where ERFA itself says the year is dubious,
    // whichever release is installed.
    const int dubious = firstDubiousYear();
    const QByteArray lastSure = QByteArray::number(dubious - 1) + "-12-31T12:00:00Z";
    const QByteArray firstDubious = QByteArray::number(dubious) + "-01-01T12:00:00Z";
    const QByteArray later = QByteArray::number(dubious + 10) + "-06-01T12:00:00Z";
    QTest::newRow("last year ERFA vouches for: no warning")
        << withField(0, lastSure) + "\n" << plain << 0 << "" << 1;
    QTest::newRow("past the leap seconds ERFA knows: one warning")
        << withField(0, lastSure) + "\n" + withField(0, firstDubious) + "\n" + withField(0, later)
               + "\n"
        << plain << 0
        << R"(^@/in\.txt:2: warning: year )" + QString::number(dubious)
               + R"( is past the leap seconds known here; any added since is not applied$)"
        << 3;
    QTest::newRow("tiny numbers taken alike, as zero") << withField(3, "1e-400") + "\n"
                                                            + withField(3, "4e-320") + "\n"
                                                       << plain << 0 << "" << 2;
    // The limit is on the line itself, CRLF or not.
    const QByteArray padded = kPoint + QByteArray(65536 - kPoint.size(), ' ');
    QTest::newRow("longest line, with CRLF") << padded + "\r\n" + padded + "\r\n" << plain << 0
                                             << "" << 2;
    QTest::newRow("longest line, with CR at the end of the file") << padded + "\r" << plain << 0
                                                                  << "" << 1;
    QTest::newRow("very long comment") << "# " + QByteArray(200000, 'x') + "\n" + points(1) << plain
                                       << 0 << "" << 1;

    // Refused, with the line that is at fault.
    QTest::newRow("missing field") << points(1) + withField(6, "") + "\n" << plain << 2
                                   << R"(^@/in\.txt:2: expected 7 fields \(time lat lon h x y z\), found 6$)"
                                   << 0;
    QTest::newRow("field too many") << withField(6, "4504747.1928 9") + "\n" << plain << 2
                                    << R"(^@/in\.txt:1: expected 7 fields .*, found 8$)" << 0;
    QTest::newRow("time without Z") << withField(0, "2003-10-17T19:30:30") << plain << 2
                                    << R"(^@/in\.txt:1: time "2003-10-17T19:30:30" is not of the form YYYY-MM-DDThh:mm:ss\[\.sss\]Z$)"
                                    << 0;
    QTest::newRow("impossible date") << withField(0, "2003-02-29T19:30:30Z") << plain << 2
                                     << R"(^@/in\.txt:1: time "2003-02-29T19:30:30Z": day 29 is not in that month$)"
                                     << 0;
    QTest::newRow("before the leap-second table")
        << withField(0, "1959-06-01T00:00:00Z") << plain << 2
        << R"(^@/in\.txt:1: time "1959-06-01T00:00:00Z": year 1959 is before 1960, where the leap-second table begins$)"
        << 0;
    QTest::newRow("latitude out of range") << withField(1, "95") << plain << 2
                                           << R"(^@/in\.txt:1: latitude 95 is outside \[-90, 90\]$)" << 0;
    QTest::newRow("longitude out of range") << withField(2, "360") << plain << 2
                                            << R"(^@/in\.txt:1: longitude 360 is outside \[-180, 360\)$)"
                                            << 0;
    QTest::newRow("not a number") << withField(3, "1830,14") << plain << 2
                                  << R"(^@/in\.txt:1: height 1830,14 is not a number$)" << 0;
    QTest::newRow("not finite") << withField(4, "inf") << plain << 2
                                << R"(^@/in\.txt:1: satellite x inf is not a finite number$)" << 0;
    QTest::newRow("control character shown escaped")
        << withField(5, QByteArray("12\x01", 3) + QByteArray("3\x00", 2)) << plain << 2
        << R"(^@/in\.txt:1: satellite y 12\\x013\\x00 is not a number$)" << 0;
    QTest::newRow("old Mac line ends") << kPoint + "\r" + kPoint + "\r" << plain << 2
                                       << R"(^@/in\.txt:1: expected 7 fields .*, found 13$)" << 0;
    QTest::newRow("bad line after good ones")
        << points(2) + "# fine so far\n" + withField(1, "-90.5") + "\n" + points(1) << plain << 2
        << R"(^@/in\.txt:4: latitude -90\.5 is outside \[-90, 90\]$)" << 0;
    QTest::newRow("line too long") << points(1) + kPoint + QByteArray(70000, ' ') + "\n" << plain << 2
                                   << R"(^@/in\.txt:2: the line is longer than 65536 bytes$)" << 0;
    QTest::newRow("a byte too long, with CRLF") << padded + " \r\n" << plain << 2
                                                << R"(^@/in\.txt:1: the line is longer than 65536 bytes$)"
                                                << 0;

    // Refused rather than computed into a plausible wrong number.
    QTest::newRow("overflowing height")
        << QByteArray("2020-01-01T00:00:00Z 0 0 1e308 -1e308 0 0") << plain << 2
        << R"(^@/in\.txt:1: height 1e308 is outside \[-12000, 10000\] m, from the deepest sea floor to above the highest peak$)"
        << 0;
    QTest::newRow("height far above any ground") << withField(3, "1e300") << plain << 2
                                                 << R"(^@/in\.txt:1: height 1e300 is outside )" << 0;
    QTest::newRow("height far below any ground") << withField(3, "-12000.5") << plain << 2
                                                 << R"(^@/in\.txt:1: height -12000\.5 is outside )" << 0;
    QTest::newRow("overflowing satellite")
        << withField(4, "1e308") << plain << 2
        << R"(^@/in\.txt:1: satellite position is farther than 1e10 m from the Earth's centre, beyond any orbit that sees the ground$)"
        << 0;
    QTest::newRow("satellite in kilometres")
        << withField(4, "-1523.6594737").replace("-5234359.3069", "-5234.3593069").replace("4504747.1928", "4504.7471928")
        << plain << 2
        << R"(^@/in\.txt:1: satellite position is not above the point's horizon \(view zenith 1\d\d\.\d+ degrees\); x, y and z are in metres: were they given in kilometres\?$)"
        << 0;
    // A fill in one coordinate may also put it inside the Earth, where the
    // three as kilometres would make no orbit: no question of units.
    QTest::newRow("satellite with a 0 for x")
        << QByteArray("2021-07-14T11:02:37.418Z 35 -1.7 0 0 -1000000 4500000") << plain << 2
        << R"(^@/in\.txt:1: satellite position is not above the point's horizon \(view zenith 1\d\d\.\d+ degrees\)$)"
        << 0;
    QTest::newRow("satellite with a denormal for x")
        << QByteArray("2021-07-14T11:02:37.418Z 35 -1.7 0 4.9e-324 -1000000 4500000") << plain << 2
        << R"(^@/in\.txt:1: satellite position is not above the point's horizon \(view zenith 1\d\d\.\d+ degrees\)$)"
        << 0;
    QTest::newRow("satellite at the Earth's centre")
        << QByteArray("2020-01-01T00:00:00Z 0 0 0 0 0 0") << plain << 2
        << R"(^@/in\.txt:1: satellite position is not above the point's horizon \(view zenith 180 degrees\)$)"
        << 0;
    QTest::newRow("satellite at the ground point")
        << QByteArray("2020-01-01T00:00:00Z 0 0 0 6378137 0 0") << plain << 2
        << R"(^@/in\.txt:1: satellite position is at the ground point itself \(0 m from it\)$)" << 0;
    QTest::newRow("satellite on the horizon")
        << QByteArray("2020-01-01T00:00:00Z 0 0 0 6378137 7000000 0") << plain << 2
        << R"(^@/in\.txt:1: satellite position is not above the point's horizon \(view zenith 90 degrees\)$)"
        << 0;
    QTest::newRow("satellite below the horizon")
        << QByteArray("2020-01-01T00:00:00Z 0 0 0 6378000 7000000 0") << plain << 2
        << R"(^@/in\.txt:1: satellite position is not above the point's horizon \(view zenith 90\.0011 degrees\)$)"
        << 0;
    // A point's numbers are read before any angle of its block is worked
    // out; what is said is still what the first point at fault has.
    const QByteArray belowTheHorizon = "2020-01-01T00:00:00Z 0 0 0 6378000 7000000 0\n";
    QTest::newRow("refused satellite, then a line that cannot be read")
        << points(2) + belowTheHorizon + withField(1, "-90.5") + "\n" << plain << 2
        << R"(^@/in\.txt:3: satellite position is not above the point's horizon \(view zenith 90\.0011 degrees\)$)"
        << 0;
    QTest::newRow("refused satellite, then a year past the leap seconds: no warning")
        << belowTheHorizon + withField(0, firstDubious) + "\n" << plain << 2
        << R"(^@/in\.txt:1: satellite position is not above the point's horizon \(view zenith 90\.0011 degrees\)$)"
        << 0;
    QTest::newRow("refused satellite after many good points")
        << points(1001) + belowTheHorizon + points(5) << plain << 2
        << R"(^@/in\.txt:1002: satellite position is not above the point's horizon \(view zenith 90\.0011 degrees\)$)"
        << 0;
    QTest::newRow("satellite low over the horizon")
        << QByteArray("2020-01-01T00:00:00Z 0 0 0 6378147 7000000 0") << plain << 0 << "" << 1;
    QTest::newRow("empty file") << QByteArray() << plain << 2
                                << R"(^@/in\.txt: no points: the file is empty or holds only blank and comment lines$)"
                                << 0;
    QTest::newRow("only comments and blanks") << QByteArray("# nothing yet\n\n   \n") << plain << 2
                                              << R"(^@/in\.txt: no points: )" << 0;

    // The files themselves.
    QTest::newRow("missing input") << points(1) << QStringList{"-i", "missing.txt", "-o", "out.txt"}
                                   << 1 << R"(^@/missing\.txt: cannot open: No such file or directory$)"
                                   << 0;
    QTest::newRow("input is a folder") << points(1) << QStringList{"-i", "sub", "-o", "out.txt"} << 1
                                       << R"(^@/sub: cannot read: Is a directory$)" << 0;
    QTest::newRow("output in a missing folder")
        << points(1) << QStringList{"-i", "in.txt", "-o", "nowhere/out.txt"} << 1
        << R"(^@/nowhere: cannot create a file in this folder: No such file or directory$)" << 0;
    QTest::newRow("output below a file")
        << points(1) << QStringList{"-i", "in.txt", "-o", "in.txt/out.txt"} << 1
        << R"(^@/in\.txt: cannot create a file in this folder: Not a directory$)" << 0;
    QTest::newRow("output is a folder") << points(1) << QStringList{"-i", "in.txt", "-o", "sub"} << 1
                                        << R"(^@/sub: cannot write: Is a directory$)" << 0;
    const QString sameFile = R"(: refusing to write the output over the input file$)";
    QTest::newRow("output is the input") << points(1) << QStringList{"-i", "in.txt", "-o", "in.txt"}
                                         << 2 << R"(^@/in\.txt)" + sameFile << 0;
    QTest::newRow("output is the input by another path")
        << points(1) << QStringList{"-i", "in.txt", "-o", "./sub/../in.txt"} << 2
        << R"(^@/sub/\.\./in\.txt)" + sameFile << 0;
    QTest::newRow("output is a link to the input")
        << points(1) << QStringList{"-i", "in.txt", "-o", "link.txt"} << 2 << R"(^@/link\.txt)" + sameFile
        << 0;
    QTest::newRow("output is a hard link to the input")
        << points(1) << QStringList{"-i", "in.txt", "-o", "hard.txt"} << 2 << R"(^@/hard\.txt)" + sameFile
        << 0;
    QTest::newRow("input through a link") << points(1) << QStringList{"-i", "link.txt", "-o", "in.txt"}
                                          << 2 << R"(^@/in\.txt)" + sameFile << 0;
}

void TestFiles::rules()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, error);
    QFETCH(int, written);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeFile(dir.filePath("in.txt"), input);
    writeFile(dir.filePath("out.txt"), kEarlier);
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    QVERIFY(QFile::link("in.txt", dir.filePath("link.txt")));
    QCOMPARE(::link(QFile::encodeName(dir.filePath("in.txt")).constData(),
                    QFile::encodeName(dir.filePath("hard.txt")).constData()),
             0);
    QCOMPARE(::link(QFile::encodeName(dir.filePath("out.txt")).constData(),
                    QFile::encodeName(dir.filePath("kept.txt")).constData()),
             0);
    const QStringList before = entries(dir.path());

    const Result r = run(dir.path(), arguments);

    QCOMPARE(r.status, status);
    QVERIFY2(isOneLine(r.err, inFolder(error, dir.path())), r.err.constData());
    QVERIFY(r.out.isEmpty());
    QCOMPARE(readFile(dir.filePath("in.txt")), input);
    if (written > 0) {
        QCOMPARE(dataLines(readFile(dir.filePath("out.txt"))).size(), written);
    } else {
        QCOMPARE(readFile(dir.filePath("out.txt")), kEarlier);
    }
    // A new file took the name: the old one is still the earlier output.
    QCOMPARE(readFile(dir.filePath("kept.txt")), kEarlier);
    // No temporary file left behind, and nothing else new either.
    QCOMPARE(entries(dir.path()), before);
}

void TestFiles::angles()
{
    // The satellite was placed 700 km up the normal and 100 km west of the
    // ground point: tan(vza) = 100/700.
    QTemporaryDir dir;
    writeFile(dir.filePath("in.txt"), points(1));
    QCOMPARE(run(dir.path(), {"-i", "in.txt", "-o", "out.txt"}).status, 0);
    const QList<QByteArray> lines = dataLines(readFile(dir.filePath("out.txt")));
    QCOMPARE(lines.size(), 1);
    const QList<QByteArray> f = lines[0].split(' ');
    QCOMPARE(f[0], "2003-10-17T19:30:30Z");
    QCOMPARE(f[1], "39.742476");
    QCOMPARE(f[2], "-105.1786");
    QCOMPARE(f[5], "8.130102");
    QCOMPARE(f[6], "270.000000");
    // raa is |saa - vaa| folded into [0, 180].
    const double saa = f[4].toDouble();
    QVERIFY(qAbs(f[7].toDouble() - qAbs(saa - 270.0)) <= 1e-6);
}

// Runs in a fresh folder (called @ in the rows; % is the same without its
// leading slash, a relative path from the root folder) holding
//   work/    in.txt, bad.txt (a bad second line), late.txt (a year past the
//            known leap seconds), egeo_loc.txt and a folder sub/
//   gone/    empty, and removed by the run itself once it is in it
// with `folder` the run's current directory. The run's stderr is a terminal,
// as in the run's window, so that a run that works says where it wrote. (A
// folder that the run may not write takes an ordinary user: tst_calc_users.)
void TestFiles::namesRelativePathsInFull_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("message"); // all of stderr

    const QByteArray missing = ": cannot open: No such file or directory\n";
    QTest::newRow("missing input") << "work" << QStringList{"-i", "missing.txt", "-o", "out.txt"}
                                   << 1 << "@/work/missing.txt" + missing;
    QTest::newRow("missing input, absolute: as given")
        << "work" << QStringList{"-i", "@/work/../work/missing.txt", "-o", "out.txt"} << 1
        << "@/work/../work/missing.txt" + missing;
    QTest::newRow("missing input up a folder: the .. stays")
        << "work" << QStringList{"-i", "../missing.txt", "-o", "out.txt"} << 1
        << "@/work/../missing.txt" + missing;
    QTest::newRow("missing input after ./") << "work"
                                            << QStringList{"-i", ".//./missing.txt", "-o", "out.txt"}
                                            << 1 << "@/work/missing.txt" + missing;
    QTest::newRow("missing input from the root folder")
        << "/" << QStringList{"-i", "%/work/missing.txt", "-o", "%/work/out.txt"} << 1
        << "@/work/missing.txt" + missing;
    QTest::newRow("input is a folder") << "work" << QStringList{"-i", "sub", "-o", "out.txt"}
                                       << 1 << QByteArray("@/work/sub: cannot read: Is a directory\n");

    const QByteArray badLine = ":2: latitude 95 is outside [-90, 90]\n";
    QTest::newRow("bad line") << "work" << QStringList{"-i", "bad.txt", "-o", "out.txt"} << 2
                              << "@/work/bad.txt" + badLine;
    QTest::newRow("bad line, absolute input") << "work"
                                              << QStringList{"-i", "@/work/bad.txt", "-o", "out.txt"}
                                              << 2 << "@/work/bad.txt" + badLine;

    QTest::newRow("written") << "work" << QStringList{"-i", "in.txt", "-o", "out.txt"} << 0
                             << QByteArray("osmira.exe: 1 point written to @/work/out.txt\n");
    QTest::newRow("written into a folder")
        << "work" << QStringList{"-i", "in.txt", "-o", "sub/out.txt"} << 0
        << QByteArray("osmira.exe: 1 point written to @/work/sub/out.txt\n");
    QTest::newRow("written, absolute: as given")
        << "work" << QStringList{"-i", "in.txt", "-o", "@/work/sub/../out.txt"} << 0
        << QByteArray("osmira.exe: 1 point written to @/work/sub/../out.txt\n");
    QTest::newRow("default files")
        << "work" << QStringList{} << 0
        << QByteArray("osmira.exe: 1 point written to @/work/egeo_loc_ang.txt\n");
    QTest::newRow("warning, then written")
        << "work" << QStringList{"-i", "late.txt", "-o", "out.txt"} << 0
        << "@/work/late.txt:1: warning: year " + QByteArray::number(firstDubiousYear())
               + " is past the leap seconds known here; any added since is not applied\n"
                 "osmira.exe: 1 point written to @/work/out.txt\n";

    QTest::newRow("output names the input")
        << "work" << QStringList{"-i", "in.txt", "-o", "./in.txt"} << 2
        << QByteArray("@/work/in.txt: refusing to write the output over the input file\n");
    QTest::newRow("output is a folder") << "work" << QStringList{"-i", "in.txt", "-o", "sub"}
                                        << 1 << QByteArray("@/work/sub: cannot write: Is a directory\n");
    const QByteArray cannotCreate = ": cannot create a file in this folder: ";
    QTest::newRow("output in a missing folder")
        << "work" << QStringList{"-i", "in.txt", "-o", "nowhere/out.txt"} << 1
        << "@/work/nowhere" + cannotCreate + "No such file or directory\n";

    // Without a current folder to read there is nothing to put in front.
    QTest::newRow("folder removed: the input as given")
        << "gone" << QStringList{"-i", "in.txt", "-o", "out.txt"} << 1 << "in.txt" + missing;
    QTest::newRow("folder removed: the output's folder as given")
        << "gone" << QStringList{"-i", "@/work/in.txt", "-o", "out.txt"} << 1
        << "." + cannotCreate + "No such file or directory\n";
}

void TestFiles::namesRelativePathsInFull()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QByteArray, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString base = runFolder(dir.path());
    QVERIFY(QDir(base).mkpath("work/sub") && QDir(base).mkpath("gone"));
    writeFile(base + "/work/in.txt", points(1));
    writeFile(base + "/work/bad.txt", points(1) + withField(1, "95") + "\n");
    writeFile(base + "/work/late.txt",
              withField(0, QByteArray::number(firstDubiousYear()) + "-01-01T12:00:00Z") + "\n");
    writeFile(base + "/work/egeo_loc.txt", points(1));

    const QByteArray absolute = QFile::encodeName(base);
    QList<QByteArray> argv;
    for (const QString &argument : arguments)
        argv.append(QFile::encodeName(argument).replace('@', absolute).replace('%', absolute.mid(1)));
    const QByteArray cwd = folder == "/" ? QByteArray("/") : absolute + '/' + QFile::encodeName(folder);
    const Result ran = runOnTerminal(cwd, argv, false, folder == "gone");

    QCOMPARE(ran.status, status);
    const QByteArray &err = ran.err;
    QCOMPARE(err, message.replace('@', absolute));
    if (status == 0) {
        // The file named is where the angles are.
        const QByteArray written = err.mid(err.lastIndexOf(" written to ") + 12).chopped(1);
        QCOMPARE(dataLines(readFile(QFile::decodeName(written))).size(), 1);
    }
}

// out.txt is a link (to a link, for some rows) to a file in results/, which
// may not be there yet.
void TestFiles::outputThroughALink_data()
{
    QTest::addColumn<QString>("link");   // what out.txt points to
    QTest::addColumn<QString>("second"); // what that points to, when it is a link too
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QString>("error");

    QTest::newRow("to a file") << "results/angles.txt" << "" << true << "";
    QTest::newRow("dangling: creates the file") << "results/angles.txt" << "" << false << "";
    QTest::newRow("absolute and dangling") << "@/results/angles.txt" << "" << false << "";
    QTest::newRow("to a dangling link") << "hop.txt" << "results/angles.txt" << false << "";
    QTest::newRow("dangling, into a missing folder")
        << "missing/angles.txt" << "" << false
        << R"(^@/missing: cannot create a file in this folder: No such file or directory$)";
}

void TestFiles::outputThroughALink()
{
    QFETCH(QString, link);
    QFETCH(QString, second);
    QFETCH(bool, existing);
    QFETCH(QString, error);

    QTemporaryDir dir;
    writeFile(dir.filePath("in.txt"), points(2));
    QVERIFY(QDir(dir.path()).mkdir("results"));
    const QString target = dir.filePath("results/angles.txt");
    if (existing)
        writeFile(target, kEarlier);
    link.replace('@', dir.path());
    QCOMPARE(::symlink(QFile::encodeName(link).constData(),
                       QFile::encodeName(dir.filePath("out.txt")).constData()),
             0);
    if (!second.isEmpty()) {
        QCOMPARE(::symlink(QFile::encodeName(second).constData(),
                           QFile::encodeName(dir.filePath(link)).constData()),
                 0);
    }
    const QStringList before = entries(dir.path());

    const Result r = run(dir.path(), {"-i", "in.txt", "-o", "out.txt"});
    QVERIFY2(isOneLine(r.err, inFolder(error, dir.path())), r.err.constData());
    // The links stay links; the file at their end gets the angles.
    QCOMPARE(entries(dir.path()), before);
    QCOMPARE(QFileInfo(dir.filePath("out.txt")).isSymLink(), true);
    if (error.isEmpty()) {
        QCOMPARE(r.status, 0);
        QCOMPARE(dataLines(readFile(target)).size(), 2);
        QCOMPARE(entries(dir.filePath("results")), QStringList{"angles.txt"});
    } else {
        QCOMPARE(r.status, 1);
        QVERIFY(entries(dir.filePath("results")).isEmpty());
    }
}

void TestFiles::outputToAPipe()
{
    // A pipe (like a device) has nothing to replace: the lines go straight
    // into it, and it stays a pipe.
    QTemporaryDir dir;
    writeFile(dir.filePath("in.txt"), points(3));
    const QByteArray fifo = QFile::encodeName(dir.filePath("out.fifo"));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);

    const Result r = run(dir.path(), {"-i", "in.txt", "-o", "out.fifo"});
    QCOMPARE(r.status, 0);
    QByteArray received(65536, '\0');
    const ssize_t n = ::read(reader, received.data(), size_t(received.size()));
    ::close(reader);
    QVERIFY(n > 0);
    received.truncate(int(n));
    QCOMPARE(dataLines(received).size(), 3);
    struct stat st;
    QCOMPARE(::stat(fifo.constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
    QCOMPARE(entries(dir.path()), (QStringList{"in.txt", "out.fifo"}));
}

// A text input cut short on a line's end while the run reads it: the run
// is held by its output, a pipe we do not read yet, while we cut the input
// in half; then what the input held at the start says it ended early.
void TestFiles::textCutDuringTheRun()
{
    QTemporaryDir dir;
    const int count = 250000;
    const QByteArray input = imageOf(count);
    writeFile(dir.filePath("in.txt"), input);
    const QByteArray fifo = QFile::encodeName(dir.filePath("out.fifo"));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);

    QProcess process;
    process.setWorkingDirectory(dir.path());
    // Two threads read at most a few blocks ahead of what the pipe takes.
    process.start(QStringLiteral(OSMIRA_CALCULATOR), {"-i", "in.txt", "-o", "out.fifo", "--threads", "2"});
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    // The first lines out: the run is under way, and then held by the pipe.
    pollfd ready = {reader, POLLIN, 0};
    QCOMPARE(::poll(&ready, 1, 120000), 1);
    QVERIFY(::fcntl(reader, F_SETFL, 0) == 0);
    QByteArray received(4096, '\0');
    QVERIFY(::read(reader, received.data(), size_t(received.size())) > 0);
    const qsizetype half = input.indexOf('\n', input.size() / 2) + 1;
    QVERIFY(::truncate(QFile::encodeName(dir.filePath("in.txt")).constData(), off_t(half)) == 0);
    while (::read(reader, received.data(), size_t(received.size())) > 0) {
    }
    ::close(reader);
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitCode(), 1);
    QVERIFY2(isOneLine(process.readAllStandardError(),
                       inFolder(QString(R"(^@/in\.txt: cannot read: the file ended early, after %1 of the %2 bytes it held when the run began \(was it cut short during the run\?\)$)")
                                    .arg(half).arg(input.size()),
                                dir.path())),
             "the run did not say the input ended early");
}

// The new output has taken the old one's name, and then the folder cannot
// be synced to disk (strace fails that fsync): the run fails, saying that
// the output is in place but may not outlast a crash.
void TestFiles::folderNotSyncedAfterTheRename()
{
    if (straceProgram().isEmpty())
        QSKIP("strace is not installed: scripts/test.sh installs it");
    QTemporaryDir dir;
    writeFile(dir.filePath("in.txt"), points(3));
    writeFile(dir.filePath("out.txt"), kEarlier);

    // The output's own fsync first, then its folder's.
    QProcess process;
    startUnderStrace(process, dir.path(), {"-o", "/dev/null", "-e", "trace=fsync", "-e", "inject=fsync:error=EIO:when=2"},
                     {"-i", "in.txt", "-o", "out.txt"});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitCode(), 1);
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(isOneLine(err, inFolder(R"(^@/out\.txt: written and in place, but its folder could not be synced to disk, so a crash may yet lose it: Input/output error$)", dir.path())),
             err.constData());
    QCOMPARE(dataLines(readFile(dir.filePath("out.txt"))).size(), 3);
    QCOMPARE(entries(dir.path()), QStringList({"in.txt", "out.txt"}));
}

void TestFiles::closedPipe()
{
    // -o /dev/stdout into a pipe whose reader takes ten bytes and leaves,
    // like "| head -c10": a failed write, in one line, not a silent death by
    // SIGPIPE.
    QTemporaryDir dir;
    writeFile(dir.filePath("in.txt"), points(5000)); // more than the pipe holds
    const QByteArray folder = QFile::encodeName(dir.path());
    int out[2], err[2];
    QCOMPARE(::pipe(out), 0);
    QCOMPARE(::pipe(err), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        for (int fd : {out[0], out[1], err[0], err[1]})
            ::close(fd);
        if (::chdir(folder.constData()) != 0)
            ::_exit(98);
        ::execl(OSMIRA_CALCULATOR, "osmira.exe", "-i", "in.txt", "-o", "/dev/stdout",
                static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    char head[10];
    QCOMPARE(::read(out[0], head, sizeof head), ssize_t(sizeof head));
    ::close(out[0]);
    QByteArray message;
    char buffer[4096];
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, int(n));
    ::close(err[0]);
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);

    QVERIFY2(WIFEXITED(status), "killed by a signal");
    QCOMPARE(WEXITSTATUS(status), 1);
    QVERIFY2(isOneLine(message, R"(^/dev/stdout: cannot write: Broken pipe$)"), message.constData());
    QCOMPARE(QByteArray(head, sizeof head), kHeaderStart.left(sizeof head));
}

// The same file through 1, 2, 3 and 8 threads: the same bytes out, the
// same words on stderr, the same status. The files span many blocks; the
// largest output is synced in the background several times on the way.
void TestFiles::sameOutputWhateverTheThreads_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("points");

    QByteArray image, instants, failing, warning;
    const int dubious = firstDubiousYear();
    for (int i = 0; i < 12000; ++i) {
        const QByteArray lat = QByteArray::number(39.0 + (i % 1500) * 1e-3, 'f', 6);
        const QByteArray line = QByteArray(kPoint).replace("39.742476", lat);
        image += withField(0, "2003-10-17T19:" + QByteArray::number(30 + i / 1500) + ":30Z")
                     .replace("39.742476", lat)
                 + (i % 700 == 0 ? "\n# a comment\n\n" : "\n");
        const int ms = 30000 + 10 * i;
        instants += withField(0, "2003-10-17T19:" + QByteArray::number(ms / 60000 + 30) + ":"
                                     + QByteArray::number(ms / 1000 % 60).rightJustified(2, '0') + "."
                                     + QByteArray::number(ms % 1000).rightJustified(3, '0') + "Z")
                        .replace("39.742476", lat)
                    + "\n";
        failing += (i == 9000 ? withField(3, "1e300") : line) + "\n";
        warning += (i >= 7000 ? withField(0, QByteArray::number(dubious) + "-03-01T10:00:00Z") : line)
                   + "\n";
    }
    QTest::newRow("image lines") << image << 0 << 12000;
    QTest::newRow("an instant per point") << instants << 0 << 12000;
    QTest::newRow("a bad line far down") << failing << 2 << 0;
    QTest::newRow("a warning far down") << warning << 0 << 12000;

    // Over 40 MiB out.
    const int largeCount = 400000;
    const QByteArray large = imageOf(largeCount);
    QTest::newRow("an output of many megabytes") << large << 0 << largeCount;
}

void TestFiles::sameOutputWhateverTheThreads()
{
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(int, points);

    QTemporaryDir dir;
    writeFile(dir.filePath("in.txt"), input);
    QByteArray firstOut, firstErr;
    for (const char *threads : {"1", "2", "3", "8"}) {
        writeFile(dir.filePath("out.txt"), kEarlier);
        const Result r = run(dir.path(), {"-i", "in.txt", "-o", "out.txt", "--threads", threads});
        QCOMPARE(r.status, status);
        const QByteArray out = readFile(dir.filePath("out.txt"));
        if (qstrcmp(threads, "1") == 0) {
            firstOut = out;
            firstErr = r.err;
            if (status == 0)
                QCOMPARE(dataLines(out).size(), points);
            continue;
        }
        QVERIFY2(out == firstOut, threads);
        QCOMPARE(r.err, firstErr);
    }
    QCOMPARE(entries(dir.path()), QStringList({"in.txt", "out.txt"}));
}

// Where a user may start no more threads, the run goes on in its own
// thread, syncing its output only at the end.
void TestFiles::worksWhenTheSystemGivesNoThread()
{
    QTemporaryDir dir;
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0777) == 0);
    const int count = 250000; // more than 20 MiB out
    writeFile(dir.filePath("in.txt"), imageOf(count));
    QCOMPARE(run(dir.path(), {"-i", "in.txt", "-o", "expected.txt", "--threads", "1"}).status, 0);

    QProcess process;
    process.setWorkingDirectory(dir.path());
    // The leak checker of a sanitizer build needs a thread of its own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
    process.setProcessEnvironment(environment);
    process.setChildProcessModifier([] {
        // As root the limit would not hold.
        if (::geteuid() == 0 && !becomeOrdinaryUser())
            ::_exit(99);
        const rlimit one = {1, 1};
        if (::setrlimit(RLIMIT_NPROC, &one) != 0)
            ::_exit(98);
    });
    process.start(QStringLiteral(OSMIRA_CALCULATOR),
                  {"-i", "in.txt", "-o", "out.txt", "--threads", "4"});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.readAllStandardError(), QByteArray());
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(readFile(dir.filePath("out.txt")), readFile(dir.filePath("expected.txt")));
    QCOMPARE(entries(dir.path()), QStringList({"expected.txt", "in.txt", "out.txt"}));
}

void TestFiles::keepsOrderAcrossTheReadBuffer()
{
    // About 1.5 MB: the reader's buffer fills and refills many times, with
    // lines cut across its edges.
    QTemporaryDir dir;
    QByteArray input;
    const int count = 20000;
    for (int i = 0; i < count; ++i) {
        const QByteArray time = "2003-10-17T19:" + QByteArray::number(30 + i / 1000) + ":30Z";
        input += withField(0, time).replace("39.742476", QByteArray::number(30.0 + i * 1e-4, 'f', 4))
                 + (i % 3 ? "\n" : "\r\n");
    }
    writeFile(dir.filePath("in.txt"), input);
    QCOMPARE(run(dir.path(), {"-i", "in.txt", "-o", "out.txt"}).status, 0);
    const QList<QByteArray> lines = dataLines(readFile(dir.filePath("out.txt")));
    QCOMPARE(lines.size(), count);
    for (int i = 0; i < count; i += 997) {
        const QList<QByteArray> f = lines[i].split(' ');
        QCOMPARE(f[1], QByteArray::number(30.0 + i * 1e-4, 'f', 4));
    }
}

void TestFiles::pointsSharingATimeShareTheSun()
{
    // Times A, B, A again, then A at another place: the terms kept for one
    // time must not leak into the next.
    QTemporaryDir dir;
    const QByteArray a = kPoint;
    const QByteArray b = withField(0, "2003-10-17T21:30:30Z");
    const QByteArray elsewhere = QByteArray(kPoint).replace("39.742476", "40.5");
    writeFile(dir.filePath("in.txt"), a + "\n" + b + "\n" + a + "\n" + elsewhere + "\n");
    QCOMPARE(run(dir.path(), {"-i", "in.txt", "-o", "out.txt"}).status, 0);
    const QList<QByteArray> lines = dataLines(readFile(dir.filePath("out.txt")));
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[2], lines[0]);
    QVERIFY(lines[1].split(' ')[3] != lines[0].split(' ')[3]);
    QVERIFY(lines[3].split(' ')[3] != lines[0].split(' ')[3]);
}

void TestFiles::interruptedRunLeavesNothingBehind_data()
{
    QTest::addColumn<int>("signo");
    QTest::addColumn<QString>("where"); // the output's folder: "here", "tmpfs" or "no O_TMPFILE"

    QTest::newRow("SIGTERM") << int(SIGTERM) << "here";
    QTest::newRow("SIGHUP, its terminal gone") << int(SIGHUP) << "here";
    QTest::newRow("SIGINT, Ctrl-C") << int(SIGINT) << "here";
    QTest::newRow("SIGKILL") << int(SIGKILL) << "here";
    QTest::newRow("SIGKILL, on a tmpfs") << int(SIGKILL) << "tmpfs";
    // Where the file system makes no nameless file, the temporary file has
    // a name from the start: a signal's handler removes it, SIGKILL cannot.
    QTest::newRow("SIGTERM, on a file system without O_TMPFILE") << int(SIGTERM) << "no O_TMPFILE";
    QTest::newRow("SIGKILL, on a file system without O_TMPFILE") << int(SIGKILL) << "no O_TMPFILE";
}

void TestFiles::interruptedRunLeavesNothingBehind()
{
    QFETCH(int, signo);
    QFETCH(QString, where);

    // Reading from a pipe, the run waits for more points with part of its
    // output written; stopping it there must leave the earlier output as it
    // was, and the folder as it was.
    QTemporaryDir dir;
    std::unique_ptr<QTemporaryDir> shm;
    std::unique_ptr<MirrorMount> mirror;
    QString folder = dir.path();
    if (where == "tmpfs") {
        struct statfs fs;
        if (::statfs("/dev/shm", &fs) != 0 || fs.f_type != TMPFS_MAGIC)
            QSKIP("no tmpfs at /dev/shm here");
        shm = std::make_unique<QTemporaryDir>("/dev/shm/tst_calc_files-XXXXXX");
        QVERIFY(shm->isValid());
        folder = shm->path();
    } else if (where == "no O_TMPFILE") {
        mirror = std::make_unique<MirrorMount>();
        if (!mirror->error.isEmpty())
            QSKIP(qPrintable(mirror->error));
        folder = mirror->path();
    }
    folder = runFolder(folder);
    const QString fifo = runFolder(dir.path()) + "/in.fifo";
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString out = folder + "/out.txt";
    writeFile(out, kEarlier);
    const QStringList before = entries(folder);

    QProcess process;
    process.start(QStringLiteral(OSMIRA_CALCULATOR), {"-i", fifo, "-o", out});
    QVERIFY(process.waitForStarted());
    const pid_t pid = pid_t(process.processId());
    QFile writer(fifo);
    QVERIFY(writer.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    // More than the output's buffer holds, so that part of it is written.
    QVERIFY(writer.write(points(5000)) > 0);
    const auto temporary = [&] {
        for (const OpenFile &file : filesOpenIn(pid, folder)) {
            if (file.path != QFile::encodeName(out) && file.path != QFile::encodeName(fifo))
                return file;
        }
        return OpenFile{};
    };
    QTRY_VERIFY_WITH_TIMEOUT(temporary().size > 0, 60000);

    const bool named = where == "no O_TMPFILE";
    if (named) {
        QCOMPARE(entries(folder).size(), before.size() + 1);
    } else {
        // Nameless: nothing that a death could leave behind.
        QCOMPARE(entries(folder), before);
        QVERIFY2(temporary().path.endsWith(" (deleted)"), temporary().path.constData());
    }
    QCOMPARE(::kill(pid, signo), 0);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QCOMPARE(process.exitCode(), signo); // died of it, as the signal asks
    QCOMPARE(readFile(out), kEarlier);
    if (named && signo == SIGKILL) {
        // Said so in the README: nothing could remove it.
        const QStringList after = entries(folder);
        QCOMPARE(after.size(), before.size() + 1);
        QVERIFY2(QStringList(after).filter(QRegularExpression("^\\.osmira-")).size() == 1,
                 qPrintable(after.join(' ')));
    } else {
        QCOMPARE(entries(folder), before);
    }
}

void TestFiles::folderRemovedMidRun()
{
    // Until the end, nothing of the run has a name in the output's folder,
    // which may then be removed: the run fails saying so, and leaves nothing.
    QTemporaryDir dir;
    const QString base = runFolder(dir.path());
    const QString fifo = base + "/in.fifo";
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(QDir(base).mkdir("out"));
    const QString out = base + "/out/angles.txt";

    QProcess process;
    process.start(QStringLiteral(OSMIRA_CALCULATOR), {"-i", fifo, "-o", out});
    QVERIFY(process.waitForStarted());
    QFile writer(fifo);
    QVERIFY(writer.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    QVERIFY(writer.write(points(5000)) > 0);
    const auto writing = [&] {
        const QList<OpenFile> files = filesOpenIn(pid_t(process.processId()), base + "/out");
        return !files.isEmpty() && files.first().size > 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(writing(), 60000);
    QVERIFY(QDir(base).rmdir("out"));
    writer.close();

    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(process.readAllStandardError(),
             QFile::encodeName(out) + ": cannot write: No such file or directory\n");
    QCOMPARE(entries(base), QStringList{"in.fifo"});
}

void TestFiles::progressOnlyOnATerminal_data()
{
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<bool>("relative"); // the run given in.fifo and out.txt in a long folder
    QTest::newRow("stderr is a terminal") << true << false;
    QTest::newRow("stderr is a terminal, relative paths") << true << true;
    QTest::newRow("stderr is a pipe") << false << false;
}

// A run that lasts over a second, fed through a pipe, with stderr on a
// pseudo-terminal or on a pipe.
void TestFiles::progressOnlyOnATerminal()
{
    QFETCH(bool, terminal);
    QFETCH(bool, relative);

    QTemporaryDir dir;
    // Its full path is longer than the progress line gives a name.
    const QString longFolder = "imagenes de la escena 0412, tomada el 17 de octubre de 2003";
    const QString folder = relative ? runFolder(dir.path()) + '/' + longFolder : dir.path();
    QVERIFY(QDir().mkpath(folder));
    const QByteArray cwd = QFile::encodeName(folder);
    const QByteArray fifo = QFile::encodeName(folder + "/in.fifo");
    const QByteArray out = QFile::encodeName(folder + "/out.txt");
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);

    int errPipe[2] = {-1, -1};
    int master = -1;
    pid_t pid = -1;
    if (terminal) {
        pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    } else {
        QCOMPARE(::pipe(errPipe), 0);
        pid = ::fork();
        if (pid == 0) {
            ::dup2(errPipe[1], STDERR_FILENO);
            ::close(errPipe[0]);
            ::close(errPipe[1]);
        }
    }
    QVERIFY(pid >= 0);
    if (pid == 0) {
        if (relative && ::chdir(cwd.constData()) != 0)
            ::_exit(98);
        ::execl(OSMIRA_CALCULATOR, "osmira.exe", "-i", relative ? "in.fifo" : fifo.constData(), "-o",
                relative ? "out.txt" : out.constData(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    if (!terminal)
        ::close(errPipe[1]);
    const int errFd = terminal ? master : errPipe[0];

    QByteArray err;
    const auto drain = [&](int milliseconds) {
        pollfd p = {errFd, POLLIN, 0};
        while (::poll(&p, 1, milliseconds) > 0) {
            char buffer[4096];
            const ssize_t n = ::read(errFd, buffer, sizeof buffer);
            if (n <= 0)
                break; // EIO from a terminal whose other end has closed
            err.append(buffer, int(n));
        }
    };

    const int writer = ::open(fifo.constData(), O_WRONLY);
    QVERIFY(writer >= 0);
    const QByteArray batch = points(5000);
    QVERIFY(::write(writer, batch.constData(), size_t(batch.size())) == batch.size());
    drain(1300); // past the quiet first second
    for (int i = 0; i < 3; ++i)
        QVERIFY(::write(writer, batch.constData(), size_t(batch.size())) == batch.size());
    ::close(writer);
    drain(5000);
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    ::close(errFd);

    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(dataLines(readFile(QFile::decodeName(out))).size(), 20000);
    if (terminal) {
        // Rewritten in place with \r, wiped at the end, and then one line
        // that says what was done (the terminal turns its \n into \r\n).
        // A path too long keeps its end, from a slash on.
        const QString name = relative ? R"(\.\.\./)" + QRegularExpression::escape(longFolder) + "/"
                                      : ".*";
        QVERIFY2(QRegularExpression(R"(\rosmira\.exe: )" + name + R"(in\.fifo: \d+ points)")
                     .match(QString::fromUtf8(err))
                     .hasMatch(),
                 err.constData());
        const QByteArray summary = "\r\x1b[Kosmira.exe: 20000 points written to " + out + "\r\n";
        QVERIFY2(err.endsWith(summary), err.constData());
        QCOMPARE(err.count('\n'), 1);
    } else {
        QVERIFY2(err.isEmpty(), err.constData());
    }
}

// An image's progress is told by its bytes as a text's is: a run of 20 000
// points (five blocks), as an ENVI image, whose text output goes to a pipe
// that we read slowly until the progress line shows, then to its end.
void TestFiles::progressOfAnImage()
{
    QTemporaryDir dir;
    const QString folder = runFolder(dir.path());
    const QByteArray image = QFile::encodeName(folder + "/escena.bin");
    const QByteArray out = QFile::encodeName(folder + "/out.fifo");
    constexpr int kCount = 20000;
    // kPoint's numbers, its time in seconds since 1970.
    const double values[7] = {1066419030.0, 39.742476, -105.1786, 1830.14, -1523659.4737, -5234359.3069, 4504747.1928};
    QByteArray pixels;
    for (int i = 0; i < kCount; ++i)
        pixels.append(reinterpret_cast<const char *>(values), sizeof values); // bip, this machine's order
    writeFile(QFile::decodeName(image), pixels);
    writeFile(folder + "/escena.hdr", "ENVI\nsamples = " + QByteArray::number(kCount)
                                          + "\nlines = 1\nbands = 7\ndata type = 5\ninterleave = bip\n"
                                            "byte order = 0\nband names = {time, lat, lon, h, x, y, z}\n");
    QCOMPARE(::mkfifo(out.constData(), 0600), 0);

    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    QVERIFY(pid >= 0);
    if (pid == 0) {
        ::execl(OSMIRA_CALCULATOR, "osmira.exe", "-i", image.constData(), "-o", out.constData(), "--threads", "1",
                static_cast<char *>(nullptr));
        ::_exit(127);
    }
    auto reap = qScopeGuard([pid] {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    });
    // Our end of the pipe opens before the calculator's, without waiting.
    const int reader = ::open(out.constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);

    const QRegularExpression progress(R"(\rosmira\.exe: [^\r]*escena\.bin: +(\d+)%, (\d+) points)");
    QByteArray err, text;
    bool shown = false, ended = false, writerSeen = false;
    QDeadlineTimer deadline(120000);
    while (!ended && !deadline.hasExpired()) {
        // Until the line shows, a little of the output each time the
        // terminal has been quiet for 20 ms keeps the run going past its
        // quiet first second; then the rest at once. (The pipe is always
        // ready: waiting on it would not slow us.)
        pollfd p = {terminal, POLLIN, 0};
        ::poll(&p, 1, shown ? 0 : 20);
        char buffer[8192];
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::read(terminal, buffer, sizeof buffer);
            if (n > 0)
                err.append(buffer, int(n));
            shown = shown || progress.match(QString::fromUtf8(err)).hasMatch();
        }
        for (int i = 0; i < (shown ? 64 : 1); ++i) {
            const ssize_t n = ::read(reader, buffer, sizeof buffer);
            if (n > 0) {
                writerSeen = true;
                text.append(buffer, int(n));
            } else {
                // 0 before the calculator has opened its end is not the end.
                ended = n == 0 && writerSeen;
                break;
            }
        }
    }
    ::close(reader);
    QVERIFY2(ended, "the calculator's output never ended");
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    reap.dismiss();
    // What is left on the terminal: the last words.
    pollfd p = {terminal, POLLIN, 0};
    while (::poll(&p, 1, 5000) > 0) {
        char buffer[4096];
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        if (n <= 0)
            break; // EIO once its side is closed
        err.append(buffer, int(n));
    }
    ::close(terminal);

    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(dataLines(text).size(), kCount);
    const QRegularExpressionMatch first = progress.match(QString::fromUtf8(err));
    QVERIFY2(first.hasMatch(), err.constData());
    // Whole blocks done, and as far through the file.
    const int percent = first.captured(1).toInt(), done = first.captured(2).toInt();
    QVERIFY2(done > 0 && (done % 4096 == 0 || done == kCount), err.constData());
    QCOMPARE(percent, qRound(100.0 * done / kCount));
    const QByteArray summary = "\r\x1b[Kosmira.exe: 20000 points written to " + out + "\r\n";
    QVERIFY2(err.endsWith(summary), err.constData());
}

QTEST_GUILESS_MAIN(TestFiles)
#include "tst_calc_files.moc"
