// The real osmira.exe's command line: the default files, -i and -o taken
// literally, --dut1, --help, --version and bad options.
#include "calculatorrun.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace calctest;

// Runs the built calculator as a child process, each time in a temporary folder, and judges it by
// exit status, stdout, stderr and the files it leaves. In these tests status 0 is a finished run,
// 1 a file that cannot be opened or created, and 2 a refused command line. Most runs go through
// the run() helper with a QStringList; names that are not valid UTF-8 are passed by posix_spawn
// instead. The last two tests look at the computed angles themselves, for the shipped sample and
// for a published example of the Sun's position.
class TestArgs : public QObject {
    Q_OBJECT

private slots:
    void arguments_data();
    void arguments();
    void pathsAreTakenByteForByte_data();
    void pathsAreTakenByteForByte();
    void missingDefaultInput();
    void shippedSample();
    void dut1FollowsDeltaT();
};

// Each row runs in a fresh folder holding in.txt and egeo_loc.txt, both of
// them good input.
void TestArgs::arguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");     // stdout, as a pattern
    QTest::addColumn<QString>("error");   // the one stderr line, as a pattern
    QTest::addColumn<QString>("written"); // the output file, if any

    QTest::newRow("no arguments: the default files") << QStringList{} << 0 << "" << ""
                                                     << "egeo_loc_ang.txt";
    QTest::newRow("input and output") << QStringList{"-i", "in.txt", "-o", "out.txt"} << 0 << ""
                                      << "" << "out.txt";
    QTest::newRow("output first") << QStringList{"-o", "out.txt", "-i", "in.txt"} << 0 << "" << ""
                                  << "out.txt";
    QTest::newRow("only the input") << QStringList{"-i", "in.txt"} << 0 << "" << ""
                                    << "egeo_loc_ang.txt";
    QTest::newRow("only the output") << QStringList{"-o", "out.txt"} << 0 << "" << ""
                                     << "out.txt";
    // The argument after -o is its value whatever it looks like, so -x is a file name here and not
    // an unknown option.
    QTest::newRow("output named like an option") << QStringList{"-i", "in.txt", "-o", "-x"} << 0
                                                 << "" << "" << "-x";
    // The name wins over the option's meaning: the run computes and writes a file called --help,
    // and prints no usage.
    QTest::newRow("output named --help") << QStringList{"-o", "--help"} << 0 << "" << ""
                                         << "--help";
    QTest::newRow("output with blanks, quotes and a newline")
        << QStringList{"-i", "in.txt", "-o", " my \"angles\"\n'file'.txt"} << 0 << "" << ""
        << " my \"angles\"\n'file'.txt";
    // The value begins with a dash and still belongs to --dut1.
    QTest::newRow("dUT1 negative") << QStringList{"-i", "in.txt", "-o", "out.txt", "--dut1", "-2.816"}
                                   << 0 << "" << "" << "out.txt";
    QTest::newRow("dUT1 as large as DeltaT") << QStringList{"--dut1", "+66.184"} << 0 << "" << ""
                                             << "egeo_loc_ang.txt";
    // The bound itself is allowed; 200.5 further down is refused.
    QTest::newRow("dUT1 at its bound") << QStringList{"--dut1", "-200"} << 0 << "" << ""
                                       << "egeo_loc_ang.txt";
    QTest::newRow("one thread") << QStringList{"--threads", "1"} << 0 << "" << ""
                                << "egeo_loc_ang.txt";
    QTest::newRow("more threads than cores") << QStringList{"--threads", "16", "-o", "out.txt"} << 0
                                             << "" << "" << "out.txt";

    // The pattern has no closing $, so any text may follow the usage lines.
    const QString usage = R"(^Usage: osmira\.exe \[-i INPUT\] \[-o OUTPUT\] \[--dut1 SECONDS\] \[--threads N\]\n +\[--help\] \[--version\]\n)";
    QTest::newRow("help") << QStringList{"--help"} << 0 << usage << "" << "";
    // --help takes over even after a valid -i: the expected output file is empty, so the run must
    // leave the folder as it was.
    QTest::newRow("help after other options") << QStringList{"-i", "in.txt", "--help"} << 0 << usage
                                              << "" << "";
    // The version is escaped because its dots would otherwise match any character.
    QTest::newRow("version") << QStringList{"--version"} << 0
                             << R"(^osmira\.exe )" + QRegularExpression::escape(OSMIRA_VERSION) + "\n$"
                             << "" << "";

    // From this row on the command line is refused: status 2, nothing on stdout, one line on
    // stderr and no output file, although the folder holds good input.
    QTest::newRow("empty output name") << QStringList{"-i", "in.txt", "-o", ""} << 2 << ""
                                       << R"(^osmira\.exe: the output file name after -o is empty$)"
                                       << "";
    QTest::newRow("empty input name") << QStringList{"-i", ""} << 2 << ""
                                      << R"(^osmira\.exe: the input file name after -i is empty$)"
                                      << "";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << ""
                                    << R"(^osmira\.exe: unknown option "--bogus" \(see --help\)$)"
                                    << "";
    QTest::newRow("unknown short option") << QStringList{"-x", "in.txt"} << 2 << ""
                                          << R"(^osmira\.exe: unknown option "-x" \(see --help\)$)"
                                          << "";
    // Only the first of the two stray arguments is named.
    QTest::newRow("stray argument") << QStringList{"in.txt", "out.txt"} << 2 << ""
                                    << R"(^osmira\.exe: unexpected argument "in\.txt" \(see --help\)$)"
                                    << "";
    QTest::newRow("-i without its value") << QStringList{"-o", "out.txt", "-i"} << 2 << ""
                                          << R"(^osmira\.exe: option -i needs a value \(see --help\)$)"
                                          << "";
    QTest::newRow("-o without its value") << QStringList{"-o"} << 2 << ""
                                          << R"(^osmira\.exe: option -o needs a value)" << "";
    QTest::newRow("input given twice") << QStringList{"-i", "in.txt", "-i", "egeo_loc.txt"} << 2 << ""
                                       << R"(^osmira\.exe: option -i is given twice$)" << "";
    QTest::newRow("dUT1 not a number") << QStringList{"--dut1", "0,3"} << 2 << ""
                                       << R"(^osmira\.exe: --dut1 0,3 is not a number$)" << "";
    // nan is read as a number and refused for not being finite, so its message differs from that
    // for 0,3.
    QTest::newRow("dUT1 not finite") << QStringList{"--dut1", "nan"} << 2 << ""
                                     << R"(^osmira\.exe: --dut1 nan is not a finite number$)" << "";
    QTest::newRow("dUT1 empty") << QStringList{"--dut1", ""} << 2 << ""
                                << R"(^osmira\.exe: the value after --dut1 is empty$)" << "";
    QTest::newRow("dUT1 beyond any use")
        << QStringList{"--dut1", "200.5"} << 2 << ""
        << R"(^osmira\.exe: --dut1 200\.5 is outside \[-200, 200\] seconds \(UT1 - UTC stays within 0\.9 s\)$)"
        << "";
    // -1e308 is still a finite double, so it passes the check for nan and has to be caught by the
    // range.
    QTest::newRow("dUT1 overflowing") << QStringList{"--dut1", "-1e308"} << 2 << ""
                                      << R"(^osmira\.exe: --dut1 -1e308 is outside )" << "";
    // %1 takes the value as a piece of the pattern, so a value with a special character must come
    // escaped, as 1\.5 does below.
    const QString threads = R"(^osmira\.exe: --threads %1 is not a whole number in \[1, 1024\]$)";
    QTest::newRow("no threads") << QStringList{"--threads", "0"} << 2 << "" << threads.arg("0") << "";
    QTest::newRow("negative threads") << QStringList{"--threads", "-2"} << 2 << "" << threads.arg("-2")
                                      << "";
    QTest::newRow("threads not whole") << QStringList{"--threads", "1.5"} << 2 << ""
                                       << threads.arg(R"(1\.5)") << "";
    // 99999999999 does not fit in 32 bits; cut down to them it could pass for some other count.
    QTest::newRow("threads beyond reason") << QStringList{"--threads", "99999999999"} << 2 << ""
                                           << threads.arg("99999999999") << "";
    // Giving an option twice is refused even when both values agree.
    QTest::newRow("threads given twice") << QStringList{"--threads", "2", "--threads", "2"} << 2 << ""
                                         << R"(^osmira\.exe: option --threads is given twice$)" << "";
    QTest::newRow("threads without a value") << QStringList{"--threads"} << 2 << ""
                                             << R"(^osmira\.exe: option --threads needs a value)" << "";
    QTest::newRow("dUT1 without its value") << QStringList{"--dut1"} << 2 << ""
                                            << R"(^osmira\.exe: option --dut1 needs a value)" << "";
}

// Takes one row through a single run: the folder is listed before, the program runs, and status,
// both streams and the folder's new contents are compared with the row.
void TestArgs::arguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, error);
    QFETCH(QString, written);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeFile(dir.filePath("in.txt"), kPoint + "\n");
    writeFile(dir.filePath("egeo_loc.txt"), kPoint + "\n" + kPoint + "\n");
    // Listed before the run, so that the comparison at the end shows whatever the program added or
    // removed.
    QStringList expected = entries(dir.path());

    const Result r = run(dir.path(), arguments);

    QCOMPARE(r.status, status);
    // An empty pattern would match any output, so a row that expects silence is checked apart.
    if (out.isEmpty())
        QVERIFY2(r.out.isEmpty(), r.out.constData());
    else
        QVERIFY2(QRegularExpression(out).match(QString::fromUtf8(r.out)).hasMatch(), r.out.constData());
    QVERIFY2(isOneLine(r.err, error), r.err.constData());
    if (!written.isEmpty()) {
        // A file that merely exists is not enough: it must hold at least one line of data.
        QVERIFY2(!dataLines(readFile(dir.filePath(written))).isEmpty(), qPrintable(written));
        expected.append(written);
        // The lists are compared place by place, so the new name has to be sorted in: -x, for one,
        // comes before egeo_loc.txt.
        expected.sort();
    }
    // The folder must hold the two inputs and the expected output and nothing else, so a leftover
    // temporary file fails the row, as does any file written by a refused run.
    QCOMPARE(entries(dir.path()), expected);
}

void TestArgs::pathsAreTakenByteForByte_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("error");

    // Bytes that are not UTF-8 cannot travel through a QString, so these
    // runs start the program with the raw argument vector.
    QTest::newRow("output name not UTF-8") << QByteArray("in.txt") << QByteArray("\xff\xfe out\x80.txt")
                                           << 0 << QByteArray();
    // The message spells the byte ff as the four characters \xff and the newline as \n, so it
    // stays one line of plain text whatever the name holds.
    QTest::newRow("missing input, not UTF-8, with a newline")
        << QByteArray("gone\xff\n.txt") << QByteArray("out.txt") << 1
        << QByteArray("@/gone\\xff\\n.txt: cannot open: No such file or directory\n");
    // The folder no\ndir does not exist, and the message names the folder, not the file that was
    // to go into it.
    QTest::newRow("unwritable output, with a newline")
        << QByteArray("in.txt") << QByteArray("no\ndir/\xc3\xa1ngulos.txt") << 1
        << QByteArray("@/no\\ndir: cannot create a file in this folder: No such file or directory\n");
}

void TestArgs::pathsAreTakenByteForByte()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    QFETCH(int, status);
    QFETCH(QByteArray, error);

    QTemporaryDir dir;
    writeFile(dir.filePath("in.txt"), kPoint + "\n");
    const QByteArray errPath = QFile::encodeName(dir.filePath("stderr.txt"));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stderr goes straight to a file, so no pipe has to be emptied while it runs. The
    // child carries out these actions in the order they are added.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const QByteArray folder = QFile::encodeName(dir.path());
    // Only the child changes folder, which makes the relative names in argv resolve there; the
    // test's own working folder stays as it is.
    posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    // The list must end in a null pointer, and the byte arrays behind the other pointers have to
    // live until the spawn is done.
    const char *argv[] = {"osmira.exe", "-i", input.constData(), "-o", output.constData(), nullptr};
    pid_t pid = 0;
    // posix_spawn returns the error number itself, 0 for success, and does not report through
    // errno. Its parameter type lacks the const of the strings, hence the cast.
    QCOMPARE(posix_spawn(&pid, OSMIRA_CALCULATOR, &actions, nullptr, const_cast<char **>(argv),
                         environ),
             0);
    posix_spawn_file_actions_destroy(&actions);
    int wait = 0;
    // Waiting comes before any check of the results: until the child has ended, its status is not
    // known and stderr.txt may be incomplete.
    QCOMPARE(waitpid(pid, &wait, 0), pid);

    // The exit status means something only after a normal exit; a child ended by a signal fails
    // here.
    QVERIFY(WIFEXITED(wait));
    QCOMPARE(WEXITSTATUS(wait), status);
    // @ stands for the folder, which names the relative paths.
    QCOMPARE(readFile(dir.filePath("stderr.txt")),
             error.replace('@', QFile::encodeName(runFolder(dir.path()))));
    if (status == 0) {
        struct stat st;
        const QByteArray written = folder + '/' + output;
        // The name goes to stat and unlink as raw bytes, since a QString could not carry it.
        QCOMPARE(::stat(written.constData(), &st), 0);
        // The file must be longer than the start of its header, so an empty one does not pass.
        QVERIFY(st.st_size > kHeaderStart.size());
        // QTemporaryDir cannot name it to clean up.
        ::unlink(written.constData());
    }
}

void TestArgs::missingDefaultInput()
{
    QTemporaryDir dir;
    const Result r = run(dir.path(), {});
    QCOMPARE(r.status, 1);
    QVERIFY2(isOneLine(r.err, inFolder(R"(^@/egeo_loc\.txt: cannot open: No such file or directory$)",
                                       dir.path())),
             r.err.constData());
    // A run that cannot open its input must leave nothing behind, not even an empty
    // egeo_loc_ang.txt.
    QVERIFY(entries(dir.path()).isEmpty());
}

void TestArgs::shippedSample()
{
    // The build puts the sample beside osmira.exe; run there without
    // arguments, as the launcher's default-file run does, it computes whole.
    const QString shipped = QFileInfo(QStringLiteral(OSMIRA_CALCULATOR)).dir().filePath("egeo_loc.txt");
    // The copy beside the program has to equal the source sample byte for byte.
    QCOMPARE(readFile(shipped), readFile(QStringLiteral(OSMIRA_SAMPLE)));
    QTemporaryDir dir;
    // The run works on a copy in the temporary folder, so its output does not land in the build
    // folder.
    QVERIFY(QFile::copy(shipped, dir.filePath("egeo_loc.txt")));
    const Result r = run(dir.path(), {});
    QCOMPARE(r.status, 0);
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    const QList<QByteArray> lines = dataLines(readFile(dir.filePath("egeo_loc_ang.txt")));
    QCOMPARE(lines.size(), 300);
    // One image line: one instant, the Sun high in a July late morning, and
    // the satellite from near the zenith out to some 30 degrees.
    double minVza = 90.0, maxVza = 0.0;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> f = line.split(' ');
        // After time, latitude and longitude in places 0 to 2, place 3 is the Sun's zenith angle
        // and place 5 the satellite's.
        QVERIFY(f[3].toDouble() > 15.0 && f[3].toDouble() < 35.0);
        minVza = qMin(minVza, f[5].toDouble());
        maxVza = qMax(maxVza, f[5].toDouble());
    }
    // Both ends are tested: the smallest angle must come near 0 and the largest near 30, so a
    // column stuck at one value fails.
    QVERIFY(minVza < 0.5);
    QVERIFY(maxVza > 25.0 && maxVza < 35.0);
}

// NREL's SPA worked example takes DeltaT = TT - UT1 = 67 s at 19:30:30 UT1.
// In 2003 TT - UTC was 64.184 s, so the same TT and UT1 are UTC 19:30:32.816
// with UT1 - UTC = -2.816 s. Its geometric zenith and azimuth are 50.127954
// and 194.340241 degrees (Reda & Andreas, NREL/TP-560-34302, table A5.1).
void TestArgs::dut1FollowsDeltaT()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("in.txt"),
              "2003-10-17T19:30:32.816Z 39.742476 -105.1786 1830.14 -1523659.4737 -5234359.3069 "
              "4504747.1928\n");
    // Runs the program with the extra options and returns the Sun's zenith and azimuth from the
    // first data line.
    const auto sun = [&](const QStringList &extra) {
        const Result r = run(dir.path(), QStringList{"-i", "in.txt", "-o", "out.txt"} + extra);
        // QVERIFY and QCOMPARE leave by a bare return, which a lambda returning a pair cannot
        // have; qFatal ends the whole test program instead, with the child's message.
        if (r.status != 0)
            qFatal("%s", r.err.constData());
        // value() gives an empty item where a line or field is missing, and that converts to 0.
        // Short output then fails the comparisons below instead of reading past the list's end.
        const QList<QByteArray> f = dataLines(readFile(dir.filePath("out.txt"))).value(0).split(' ');
        return std::make_pair(f.value(3).toDouble(), f.value(4).toDouble());
    };

    const auto [zenith, azimuth] = sun({"--dut1", "-2.816"});
    // The tolerance is far smaller than the shift that 2.816 s makes, so an ignored --dut1 cannot
    // pass the two checks.
    QVERIFY2(qAbs(zenith - 50.127954) <= 0.0003, qPrintable(QString::number(zenith, 'f', 6)));
    QVERIFY2(qAbs(azimuth - 194.340241) <= 0.0003, qPrintable(QString::number(azimuth, 'f', 6)));

    // Without it the Earth is taken to have turned 2.816 s further: some
    // 0.01 degree in the Sun's hour angle.
    const auto [zenith0, azimuth0] = sun({});
    // The Earth turns 360 degrees in about 86400 s, so 2.816 s make about 0.0117 degree of hour
    // angle. The threshold is under half of that and well above the 0.0003 allowed before.
    QVERIFY(qAbs(azimuth0 - azimuth) > 0.005);
    // A structured binding has to name both parts; this keeps the compiler from warning about the
    // one not used.
    Q_UNUSED(zenith0);
}

// This main creates a QCoreApplication and no GUI, so the tests run without a display.
QTEST_GUILESS_MAIN(TestArgs)
#include "tst_calc_args.moc"
