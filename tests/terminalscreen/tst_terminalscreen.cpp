// The screen that the calculator's window shows: what it keeps for the bytes a
// program writes, held against what a real terminal shows for the same bytes,
// and what its keys send back to the program.

#include "screen.h"

#include <QSize>
#include <QTest>

#include <random>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

using namespace terminalscreen;

namespace {

// The expected rows in the tables below are worked out for this size: a line of 80 characters
// fills a row exactly and one of 79 leaves the last column free. Changing either constant means
// working those rows out again.
constexpr int kRows = 25;
constexpr int kColumns = 80;
// Small enough that scrollbackKeepsTheNewestLines() and endlessLineStaysBounded() overrun it, so
// that both see lines being dropped, and large enough that the other tests that use it lose
// nothing.
constexpr std::size_t kScrollback = 10000;

// Holds 36 characters of one column each, the ó among them, so that endingIsTheLastLine() can take
// the string's length as the number of cells to check. It must also fit in one row of 80 for the
// expected rows to hold.
const QString kEnding = QStringLiteral("El programa terminó con el estado 0.");

// Passes the size along, so that a NUL among the bytes does not end them early. The view owns
// nothing: a call such as write(view(bytes + "X")) works because the temporary array lives until
// the whole expression is done, but a view of a temporary must not be kept in a variable.
std::string_view view(const QByteArray &bytes)
{
    return {bytes.constData(), std::size_t(bytes.size())};
}

QString rowText(const Screen &screen, int row)
{
    const int index = int(screen.scrollbackLines()) + row;
    return QString::fromStdString(screen.text({index, 0}, {index, screen.columns()}));
}

// The screen's rows from the top down to the last one that shows anything,
// each without its trailing blanks: what a terminal's pane capture gives.
QStringList shownRows(const Screen &screen)
{
    QStringList rows;
    for (int r = 0; r < screen.rows(); ++r)
        rows << rowText(screen, r);
    // Blank rows are removed only from the bottom; one between two lines of text stays as an empty
    // string. A screen that shows nothing gives an empty list, not a list of 25 empty strings.
    while (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    return rows;
}

// Gives the cell itself, for its colours and attributes, which the text of a row cannot show. The
// row is offset past the scrollback as in rowText(). The reference points into the screen's own
// storage, so the tests fetch the cells they compare again after a further write.
const Cell &cellAt(const Screen &screen, int row, int column)
{
    return screen.line(screen.scrollbackLines() + std::size_t(row)).cells.at(std::size_t(column));
}

// The range is half open: numbered("L", 2, 27) gives L2 to L26, which is 25 lines, just one
// screen.
QStringList numbered(const QString &prefix, int from, int to)
{
    QStringList lines;
    for (int i = from; i < to; ++i)
        lines << prefix + QString::number(i);
    return lines;
}

// The lines joined by CRLF, without a newline after the last one: the cursor
// stays on the last line's row.
QByteArray crlfLines(const QStringList &lines)
{
    // With no CRLF at the end, n lines take exactly n rows: 30 lines on 25 rows push 5 off the
    // top. A final newline would push one more and leave an empty row under the text.
    return lines.join(QStringLiteral("\r\n")).toUtf8();
}

// The program's bytes given to the screen, and what it sends back.
struct Typing {
    // The sink captures this, so a Typing must stay where it was made; copying or moving it would
    // leave the sink writing into the old object. Bytes are appended, so an answer that comes in
    // several calls still compares as one stream.
    Typing()
    {
        screen.setInputSink([this](std::string_view bytes) { sent.append(bytes.data(), qsizetype(bytes.size())); });
    }

    // Starts at the usual size; restoredCursorStaysOnTheScreen() resizes it before it writes
    // anything.
    Screen screen {kRows, kColumns, kScrollback};
    QByteArray sent;
};

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// is not a test: it fills the table for the slot of the same name without the suffix, which then
// runs once for each row and reads that row with QFETCH.
class TestTerminalScreen : public QObject
{
    Q_OBJECT

private slots:
    void showsWhatATerminalShows_data();
    void showsWhatATerminalShows();
    void colorsAndAttributes_data();
    void colorsAndAttributes();
    void eightAndSixteenColors();
    void boldBrightensTheFirstEight_data();
    void boldBrightensTheFirstEight();
    void scrollbackKeepsTheNewestLines();
    void noScrollback();
    void endlessLineStaysBounded();
    void wrappedLinesCopyAsOne();
    void resizeKeepsTheCursorRow();
    void resizeColumns();
    void resizeDropsTheRegion();
    void restoredCursorStaysOnTheScreen_data();
    void restoredCursorStaysOnTheScreen();
    void endingIsTheLastLine_data();
    void endingIsTheLastLine();
    void keys_data();
    void keys();
    void paste_data();
    void paste();
    void answersTheProgram_data();
    void answersTheProgram();
    void fuzz_data();
    void fuzz();
};

// Each entry gives the bytes and the rows expected from shownRows(), so blank rows below the last
// text are left out of the lists. The tag names the entry and can be given on the command line to
// run it alone.
void TestTerminalScreen::showsWhatATerminalShows_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("rows");

    // Each row as a terminal multiplexer showed it for the same bytes on an
    // 80 x 25 terminal in raw mode, save for bytes that are not UTF-8: it
    // drops them, where we show U+FFFD.
    const QString longLine = QStringLiteral("0123456789").repeated(10);
    // fullRow fills the 80 columns exactly and manyAs stops one short, which sets up the two cases
    // at the right edge: a cursor waiting to wrap, and a wide character with one column left.
    const QString fullRow = QStringLiteral("0123456789").repeated(8);
    const QString manyAs = QString(79, QLatin1Char('a'));

    QTest::newRow("crlf") << QByteArray("uno\r\ndos\r\n") << QStringList {"uno", "dos"};
    // A line feed moves down and leaves the column alone: after "uno" the cursor is in column 3,
    // so "dos" starts there, and "tres" in column 6. The carriage return of a CRLF is what goes
    // back to column 0.
    QTest::newRow("bare lf keeps the column") << QByteArray("uno\ndos\ntres")
                                              << QStringList {"uno", "   dos", "      tres"};
    QTest::newRow("vertical tab and form feed as lf") << QByteArray("a\vb\fc") << QStringList {"a", " b", "  c"};
    QTest::newRow("progress rewritten with cr")
        << QByteArray("Progreso 10%\rProgreso 55%\rProgreso 100%\r\nlisto") << QStringList {"Progreso 100%", "listo"};
    QTest::newRow("shorter text over longer") << QByteArray("abcdef\rxy") << QStringList {"xycdef"};
    QTest::newRow("backspace over text") << QByteArray("abc\b\bX") << QStringList {"aXc"};
    // The cursor goes to column 5, counted from 0, and CSI 1 K erases up to and including it,
    // which takes "abcdef". The bar is then written in column 5, just before the "ghij" that
    // stays.
    QTest::newRow("erase to the start of line") << QByteArray("abcdefghij\r\x1b[5C\x1b[1K|")
                                                << QStringList {"     |ghij"};
    QTest::newRow("to a column") << QByteArray("a\x1b[20Gb") << QStringList {"a                  b"};
    QTest::newRow("up and rewrite") << QByteArray("uno\r\ndos\r\ntres\x1b[2A\rUNO")
                                    << QStringList {"UNO", "dos", "tres"};
    // From column 0 the next tab stop is column 8, so the X replaces the "i" and the eight letters
    // passed over stay as they were.
    QTest::newRow("tab moves without erasing") << QByteArray("abcdefghijkl\r\tX") << QStringList {"abcdefghXjkl"};
    QTest::newRow("tab stops") << QByteArray("a\tb\tc") << QStringList {"a       b       c"};
    QTest::newRow("cr over wide characters") << QByteArray("你好世界\rab") << QStringList {"ab好世界"};
    // After two wide characters the cursor is in column 4; one step back is column 3, the right
    // half of the second one. Writing there destroys that character, and its left half, column 2,
    // becomes a blank.
    QTest::newRow("backspace into a wide character") << QByteArray("你好\bx") << QStringList {"你 x"};
    // Here the x lands on the left half, in column 2. The right half in column 3 is blanked too,
    // but as a trailing blank it does not show in the row.
    QTest::newRow("backspace onto a wide character") << QByteArray("你好\b\bx") << QStringList {"你x"};
    QTest::newRow("wide character at the edge wraps")
        << (manyAs + QStringLiteral("你b")).toUtf8() << QStringList {manyAs, "你b"};
    // A control character inside a sequence acts at once and the sequence goes on after it: the
    // newline moves down, then "1" and "2" together make CSI 12 m, and the b is written in column
    // 1 of the second row.
    QTest::newRow("newline inside a sequence") << QByteArray("a\x1b[1\n2mb") << QStringList {"a", " b"};
    QTest::newRow("erase line to the end") << QByteArray("abcdef\r\x1b[2C\x1b[K") << QStringList {"ab"};
    QTest::newRow("erase line to the end, 0") << QByteArray("abcdef\r\x1b[2C\x1b[0K") << QStringList {"ab"};
    // Erasing does not move the cursor: it stays in column 6 after "abcdef", so the x comes after
    // six blanks. The same holds for erasing the display, a few rows below.
    QTest::newRow("erase whole line") << QByteArray("uno\r\nabcdef\x1b[2Kx") << QStringList {"uno", "      x"};
    QTest::newRow("erase display to the end") << QByteArray("uno\r\ndos\r\ntres\x1b[2;2H\x1b[J")
                                              << QStringList {"uno", "d"};
    // The erased part includes the cursor's own cell: with the cursor on the "o" of "dos", the
    // first row and "do" go, and the "s" stays in its column.
    QTest::newRow("erase display to the start") << QByteArray("uno\r\ndos\r\ntres\x1b[2;2H\x1b[1J")
                                                << QStringList {"", "  s", "tres"};
    QTest::newRow("erase whole display") << QByteArray("uno\r\ndos\x1b[2Jx") << QStringList {"", "   x"};
    // Setting a region homes the cursor, hence the move to row 4, the region's bottom. Two line
    // feeds there scroll only rows 2 to 4: "2" and "3" leave, "4" climbs to row 2, the X is
    // written on row 4, and "1" and "5" do not move.
    QTest::newRow("scroll region up") << QByteArray("1\r\n2\r\n3\r\n4\r\n5\x1b[2;4r\x1b[4;1H\n\nX")
                                      << QStringList {"1", "4", "", "X", "5"};
    // A reverse index on the region's top row scrolls the region down: "2" and "3" move one row
    // lower, "4" falls out at the bottom, and "5", below the region, stays.
    QTest::newRow("scroll region down") << QByteArray("1\r\n2\r\n3\r\n4\r\n5\x1b[2;4r\x1b[2;1H\x1bMX")
                                        << QStringList {"1", "X", "2", "3", "5"};
    QTest::newRow("full screen scrolls") << crlfLines(numbered("L", 0, 27)) << numbered("L", 2, 27);
    QTest::newRow("insert characters") << QByteArray("abcdef\r\x1b[2@") << QStringList {"  abcdef"};
    QTest::newRow("delete characters") << QByteArray("abcdef\r\x1b[2P") << QStringList {"cdef"};
    QTest::newRow("insert line") << QByteArray("uno\r\ndos\r\ntres\x1b[2;1H\x1b[L")
                                 << QStringList {"uno", "", "dos", "tres"};
    QTest::newRow("delete line") << QByteArray("uno\r\ndos\r\ntres\x1b[2;1H\x1b[M") << QStringList {"uno", "tres"};
    QTest::newRow("combining mark") << QByteArray("cafe\xcc\x81!") << QStringList {QStringLiteral("cafe\u0301!")};
    // Mode 1049 saves the cursor on entry and restores it on leaving, so "back" is written on the
    // second row of the main screen, where the program was before, and nothing of the alternate
    // screen is left.
    QTest::newRow("alternate screen left") << QByteArray("main\r\n\x1b[?1049halt\r\nmore\x1b[?1049lback")
                                           << QStringList {"main", "back"};
    // Entering does not home the cursor: it keeps column 4, where "main" left it, on the blank
    // alternate screen.
    QTest::newRow("alternate screen entered") << QByteArray("main\x1b[?1049hx") << QStringList {"    x"};
    QTest::newRow("long line wraps") << longLine.toUtf8() << QStringList {fullRow, longLine.mid(80)};
    // Filling the last column does not wrap yet. The cursor waits there until another character
    // comes, so a CRLF gives no blank row between the two lines, and a lone CR goes back to the
    // start of the same row, as two rows below.
    QTest::newRow("exactly a row, then crlf") << (fullRow + "\r\nnext").toUtf8() << QStringList {fullRow, "next"};
    QTest::newRow("exactly a row, then text") << (fullRow + "next").toUtf8() << QStringList {fullRow, "next"};
    QTest::newRow("exactly a row, then cr") << (fullRow + "\rX").toUtf8() << QStringList {"X" + fullRow.mid(1)};
    // The multiplexer keeps its cursor past the last column there and counts
    // back from it; xterm, like the VT100, from the last column.
    QTest::newRow("backspace from the edge") << (fullRow + "\bX").toUtf8() << QStringList {fullRow.left(78) + "X9"};
    // Two to the left of column 79 is column 77, so the X replaces the "7" there and "89" stays
    // behind it.
    QTest::newRow("left from the edge") << (fullRow + "\x1b[2DX").toUtf8()
                                        << QStringList {fullRow.left(77) + "X89"};
    // Moving down ends the wait to wrap but keeps the last column, so the X is written at the
    // right edge of the second row and not at the start of the third.
    QTest::newRow("down from the edge") << (fullRow + "\x1b[BX").toUtf8()
                                        << QStringList {fullRow, QString(79, QLatin1Char(' ')) + "X"};
    // With wrapping off, each character past the edge overwrites the last column: X, Y and Z all
    // go to column 79 and the last one is what stays.
    QTest::newRow("no wrap") << ("\x1b[?7l" + fullRow + "XYZ").toUtf8() << QStringList {fullRow.left(79) + "Z"};
    // The cursor is in column 77 and the last tab stop is at 72. With no stop ahead the tab goes
    // to the last column, and neither wraps nor moves to the next row.
    QTest::newRow("tab to the edge") << QByteArray("abc\x1b[78G\tX")
                                     << QStringList {"abc" + QString(76, QLatin1Char(' ')) + "X"};
    // The literals are split after \x1b because a hexadecimal escape takes in every hex digit that
    // follows: "\x1b7" would be read as one number, not as ESC and a 7. The same goes for ESC 8
    // and ESC c, and for "\xff" before a b.
    QTest::newRow("save and restore the cursor") << QByteArray("ab\x1b" "7\r\ncd\x1b" "8X")
                                                 << QStringList {"abX", "cd"};
    QTest::newRow("repeat") << QByteArray("a\x1b[3b") << QStringList {"aaaa"};
    QTest::newRow("erase characters") << QByteArray("abcdef\r\x1b[2X") << QStringList {"  cdef"};
    QTest::newRow("insert mode") << QByteArray("abc\r\x1b[4hX") << QStringList {"Xabc"};
    QTest::newRow("scroll up") << QByteArray("1\r\n2\r\n3\x1b[S") << QStringList {"2", "3"};
    QTest::newRow("scroll down") << QByteArray("1\r\n2\r\n3\x1b[T") << QStringList {"", "1", "2", "3"};
    QTest::newRow("reverse index at the top") << QByteArray("1\r\n2\x1b[H\x1bMX") << QStringList {"X", "1", "2"};
    QTest::newRow("screen alignment") << QByteArray("\x1b#8")
                                      << QStringList(kRows, QString(kColumns, QLatin1Char('E')));
    // The e fills the last column and leaves the cursor waiting to wrap. A combining mark takes no
    // column, so it joins the e instead of starting a new row; the x is what wraps.
    QTest::newRow("combining mark at the edge") << (manyAs + "e\u0301x").toUtf8()
                                                << QStringList {manyAs + "e\u0301", "x"};
    QTest::newRow("combining mark on a wide character") << QByteArray("\xe4\xbd\xa0\xcc\x81x")
                                                        << QStringList {QStringLiteral("\u4f60\u0301x")};
    QTest::newRow("utf-8 of 2, 3 and 4 bytes") << QByteArray("\xc3\xb1\xe2\x82\xac\xf0\x9f\x98\x80!")
                                               << QStringList {QStringLiteral("ñ€\U0001F600!")};
    // A lead byte with the continuation bytes that may validly follow it counts as one broken
    // character and gives one U+FFFD. Here the rest never comes, and it is endOfOutput() that
    // makes the character show.
    QTest::newRow("cut off at the end") << QByteArray("a\xe2\x82") << QStringList {QStringLiteral("a\uFFFD")};
    QTest::newRow("cut off by ascii") << QByteArray("a\xe2\x82" "b") << QStringList {QStringLiteral("a\uFFFDb")};
    QTest::newRow("cut off by a sequence") << QByteArray("\xc3\x1b[1mb") << QStringList {QStringLiteral("\uFFFDb")};
    // The bytes 0xC0 and 0xFF cannot start any character in UTF-8, and 0xAF cannot stand by
    // itself, so each gives its own U+FFFD.
    QTest::newRow("invalid bytes") << QByteArray("a\xff" "b\xc0\xaf" "c")
                                   << QStringList {QStringLiteral("a\uFFFDb\uFFFD\uFFFDc")};
    // After 0xE0 the next byte must be 0xA0 or more, so 0x80 does not belong to it and the two
    // give one U+FFFD each. The surrogate and the value past U+10FFFF break at their second byte
    // in the same way, and give one for each byte.
    QTest::newRow("overlong") << QByteArray("\xe0\x80x") << QStringList {QStringLiteral("\uFFFD\uFFFDx")};
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << QStringList {QStringLiteral("\uFFFD\uFFFD\uFFFD")};
    QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80")
                                   << QStringList {QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD")};
    // These three bytes are a valid beginning of a four-byte character, so they give a single
    // U+FFFD, unlike the overlong form above.
    QTest::newRow("three of four bytes") << QByteArray("\xf0\x9f\x98x") << QStringList {QStringLiteral("\uFFFDx")};
    QTest::newRow("title ended by bel") << QByteArray("\x1b]0;t\xc3\xadtulo\aok") << QStringList {"ok"};
    QTest::newRow("title ended by st") << QByteArray("\x1b]2;title\x1b\\ok") << QStringList {"ok"};

    // REP with nothing of some width to repeat: dropped, where libvterm 0.1.4
    // would loop for ever.
    QTest::newRow("repeat with nothing before") << QByteArray("\x1b[5bab") << QStringList {"ab"};
    // The mark has no character before it on its row, so there is nothing with a width for the
    // repeat to copy.
    QTest::newRow("repeat after a lone mark") << QByteArray("a\r\n\xcc\x81\x1b[3bx") << QStringList {"a", "x"};
    QTest::newRow("repeat after the alignment pattern")
        << QByteArray("\x1b#8\x1b[3b") << QStringList(kRows, QString(kColumns, QLatin1Char('E')));
    // The question mark makes it a private sequence with the same final letter, so it must not be
    // taken for REP.
    QTest::newRow("repeat with a leader is no repeat") << QByteArray("\x1b[?5bab") << QStringList {"ab"};
    // The ESC cuts the unfinished title off and starts a sequence of its own, so the repeat is
    // read as one here, with nothing before it, and "ab" is shown rather than swallowed by the
    // title.
    QTest::newRow("repeat in a title's place") << QByteArray("\x1b]0;\x1b[5bab") << QStringList {"ab"};
    // Both the region's bottom and the cursor's row are held to row 25. The line feed there
    // scrolls rows 3 to 25: "3" goes, "4" and "5" move up, then come kRows - 5 = 20 blank rows and
    // the X at the bottom.
    QTest::newRow("region past the bottom")
        << QByteArray("1\r\n2\r\n3\r\n4\r\n5\x1b[3;999r\x1b[99;1H\nX")
        << (QStringList {"1", "2", "4", "5"} + QStringList(kRows - 5, QString()) + QStringList {"X"});
    // DECCOLM clears and homes; the width is the window's.
    QTest::newRow("132 columns") << QByteArray("abc\r\ndef\x1b[?3hX") << QStringList {"X"};
    // The region of rows 2 to 4 must go as well. The five line feeds carry the Y from row 1 to row
    // 6; had the region stayed, the cursor would have been held at row 4.
    QTest::newRow("80 columns") << QByteArray("abc\x1b[2;4r\x1b[?3lX\r\n\n\n\n\nY")
                                << QStringList {"X", "", "", "", "", "Y"};
    QTest::newRow("132 columns, the width stays") << ("\x1b[?3h" + longLine).toUtf8()
                                                  << QStringList {fullRow, longLine.mid(80)};
    // ESC 7 keeps the character sets, and ESC 8 brings them back.
    QTest::newRow("restore the character set") << QByteArray("ab\x1b(0\x1b" "7\x1b(Bx\x1b" "8qq")
                                               << QStringList {"ab──"};
    // Here the drawing set is put in G1 and a shift selects it. What has to come back is the
    // shift, since the designation itself was not changed between the save and the restore.
    QTest::newRow("restore the shift") << QByteArray("\x1b)0\x0e\x1b" "7\x0fx\x1b" "8q") << QStringList {"─"};
    QTest::newRow("restore ascii") << QByteArray("\x1b" "7\x1b(0q\x1b" "8q") << QStringList {"q"};
}

void TestTerminalScreen::showsWhatATerminalShows()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, rows);

    // The whole text in one write is the reference for the second pass. endOfOutput() comes before
    // the comparison because an incomplete character at the end is not shown until then.
    Screen whole(kRows, kColumns, kScrollback);
    whole.write(view(bytes));
    whole.endOfOutput();
    QCOMPARE(shownRows(whole), rows);

    // As a pipe may hand it over: split anywhere, in a character or a sequence.
    Screen bytewise(kRows, kColumns, kScrollback);
    // A piece of one byte cuts every sequence and every character of several bytes at every place
    // it can be cut, so the screen must carry its decoding state from one write to the next.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytewise.write(view(bytes.mid(i, 1)));
    bytewise.endOfOutput();
    QCOMPARE(shownRows(bytewise), rows);
    // The cursor is compared too, since the rows do not tell where it stands: a cursor that
    // differs between the passes would show only with the next text.
    QCOMPARE(bytewise.cursor().row, whole.cursor().row);
    QCOMPARE(bytewise.cursor().column, whole.cursor().column);
}

void TestTerminalScreen::colorsAndAttributes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("column");
    // The values streamed into a row must have exactly the column's type, or Qt Test stops. That
    // is why the flags are wrapped in uint() and zero is given as a uint constant instead of a
    // plain 0, which would be an int.
    QTest::addColumn<uint>("attributes");
    QTest::addColumn<uint>("foreground");
    QTest::addColumn<uint>("background");

    // "X" follows the bytes; the cell checked is at `column` on the first row.
    const uint none = 0;
    QTest::newRow("plain") << QByteArray() << 0 << none << kDefault << kDefault;
    QTest::newRow("bold") << QByteArray("\x1b[1m") << 0 << uint(Bold) << kDefault << kDefault;
    QTest::newRow("italic") << QByteArray("\x1b[3m") << 0 << uint(Italic) << kDefault << kDefault;
    QTest::newRow("underline") << QByteArray("\x1b[4m") << 0 << uint(Underline) << kDefault << kDefault;
    QTest::newRow("reverse") << QByteArray("\x1b[7m") << 0 << uint(Reverse) << kDefault << kDefault;
    QTest::newRow("strike") << QByteArray("\x1b[9m") << 0 << uint(Strike) << kDefault << kDefault;
    QTest::newRow("all at once") << QByteArray("\x1b[1;3;4;7;9m") << 0
                                 << uint(Bold | Italic | Underline | Reverse | Strike) << kDefault << kDefault;
    // SGR 22 takes away bold only and the italic set with it stays, so a screen that treats it as
    // a full reset is caught.
    QTest::newRow("bold off") << QByteArray("\x1b[1;3m\x1b[22m") << 0 << uint(Italic) << kDefault << kDefault;
    QTest::newRow("underline and reverse off") << QByteArray("\x1b[1;4;7m\x1b[24;27m") << 0 << uint(Bold)
                                               << kDefault << kDefault;
    QTest::newRow("reset") << QByteArray("\x1b[1;4;38;2;1;2;3;48;5;196m\x1b[0m") << 0 << none << kDefault
                           << kDefault;
    QTest::newRow("reset, no number") << QByteArray("\x1b[3;31;42m\x1b[m") << 0 << none << kDefault << kDefault;
    // The three decimal channels go into one number, red highest: 18, 52 and 86 are 0x12, 0x34 and
    // 0x56, hence 0x123456.
    QTest::newRow("24-bit foreground") << QByteArray("\x1b[38;2;18;52;86m") << 0 << none << 0x123456u << kDefault;
    QTest::newRow("24-bit background") << QByteArray("\x1b[48;2;255;128;1m") << 0 << none << kDefault << 0xff8001u;
    QTest::newRow("24-bit both, bold") << QByteArray("\x1b[1;38;2;0;0;0;48;2;255;255;255m") << 0 << uint(Bold)
                                       << 0x000000u << 0xffffffu;
    // The corners of the colour cube are the same in every palette.
    QTest::newRow("256: red") << QByteArray("\x1b[38;5;196m") << 0 << none << 0xff0000u << kDefault;
    // In the cube an index is 16 + 36 red + 6 green + blue, each from 0 to 5. So 46 is 16 + 6 * 5,
    // pure green, 196 is 16 + 36 * 5, pure red, 21 is pure blue, and 16 and 231 are the black and
    // white corners.
    QTest::newRow("256: green") << QByteArray("\x1b[38;5;46m") << 0 << none << 0x00ff00u << kDefault;
    QTest::newRow("256: blue background") << QByteArray("\x1b[48;5;21m") << 0 << none << kDefault << 0x0000ffu;
    QTest::newRow("256: black and white") << QByteArray("\x1b[38;5;16;48;5;231m") << 0 << none << 0x000000u
                                          << 0xffffffu;
    // SGR 39 gives back the default foreground alone; the background set in the same sequence has
    // to stay. The next row checks SGR 49 the other way round.
    QTest::newRow("default foreground again") << QByteArray("\x1b[31;48;2;1;2;3m\x1b[39m") << 0 << none << kDefault
                                              << 0x010203u;
    QTest::newRow("default background again") << QByteArray("\x1b[38;2;1;2;3;41m\x1b[49m") << 0 << none << 0x010203u
                                              << kDefault;
    // Erasing fills with the background then set, as terminals do.
    QTest::newRow("concealed") << QByteArray("\x1b[8m") << 0 << uint(Conceal) << kDefault << kDefault;
    QTest::newRow("concealed, then shown") << QByteArray("\x1b[8m\x1b[28m") << 0 << none << kDefault << kDefault;
    QTest::newRow("concealed and bold") << QByteArray("\x1b[1;8m") << 0 << uint(Bold | Conceal) << kDefault
                                        << kDefault;
    // The 8s are channels of the colour, so they must be used up with the 38;2 before them. Read
    // one by one, each would turn concealing on.
    QTest::newRow("a colour of 8 is no concealing") << QByteArray("\x1b[38;2;8;8;8m") << 0 << none << 0x080808u
                                                    << kDefault;
    // Looks at column 79, which no character reached: its background can come only from the erase.
    // The foreground stays default, as none was set.
    QTest::newRow("erase with a background") << QByteArray("\x1b[48;2;0;0;255m\x1b[K") << kColumns - 1 << none
                                             << kDefault << 0x0000ffu;
}

void TestTerminalScreen::colorsAndAttributes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, column);
    QFETCH(uint, attributes);
    QFETCH(uint, foreground);
    QFETCH(uint, background);

    Screen screen(kRows, kColumns, kScrollback);
    // The X makes sure that there is a written cell in column 0 whatever the bytes do, even for
    // the plain row, which has none.
    screen.write(view(bytes + "X"));
    const Cell &cell = cellAt(screen, 0, column);
    QCOMPARE(uint(cell.attributes), attributes);
    QCOMPARE(uint(cell.foreground), foreground);
    QCOMPARE(uint(cell.background), background);
    // The pen goes on to what follows, and stops where it is reset.
    screen.write("Y\x1b[mZ");
    // Fetched again after the write, and compared with the Y beside it rather than with the table,
    // so that the check also holds for the row whose table entry describes column 79.
    const Cell &first = cellAt(screen, 0, 0);
    const Cell &next = cellAt(screen, 0, 1);
    QCOMPARE(next.attributes, first.attributes);
    QCOMPARE(next.foreground, first.foreground);
    QCOMPARE(next.background, first.background);
    const Cell &after = cellAt(screen, 0, 2);
    QCOMPARE(uint(after.attributes), 0u);
    QCOMPARE(uint(after.foreground), uint(kDefault));
    QCOMPARE(uint(after.background), uint(kDefault));
}

void TestTerminalScreen::eightAndSixteenColors()
{
    // The palette's shades are the terminal's own choice; what holds in
    // every terminal: the 16 colours differ, black is black, bright white is
    // white, the primaries are pure, bright ones are brighter, and the first
    // 16 of the 256 are the same 16, as foreground and as background.
    const auto channels = [](Color c) { return (c >> 16) + ((c >> 8) & 0xff) + (c & 0xff); };
    // Filled in pairs, so colour n is at 2 * n and its bright form at 2 * n + 1. The checks after
    // the loop rely on that: index 0 is black, 15 is bright white, and 2 * 1, 2 * 2 and 2 * 4 are
    // red, green and blue.
    QList<Color> colors;
    for (int n = 0; n < 8; ++n) {
        Screen screen(kRows, kColumns, kScrollback);
        // Eight letters in columns 0 to 7, each with the colour set another way. For n = 1 they
        // use 31, 91, 41, 101, then 38;5;1, 38;5;9, 48;5;1 and 48;5;9. The reset after D keeps its
        // background off the letters that follow.
        const QByteArray bytes = QStringLiteral("\x1b[3%1mA\x1b[9%1mB\x1b[4%1mC\x1b[10%1mD\x1b[m"
                                                "\x1b[38;5;%1mE\x1b[38;5;%2mF\x1b[48;5;%1mG\x1b[48;5;%2mH")
                                     .arg(n)
                                     .arg(n + 8)
                                     .toLatin1();
        screen.write(view(bytes));
        const Color normal = cellAt(screen, 0, 0).foreground;
        const Color bright = cellAt(screen, 0, 1).foreground;
        QCOMPARE(cellAt(screen, 0, 2).background, normal);
        QCOMPARE(cellAt(screen, 0, 3).background, bright);
        QCOMPARE(cellAt(screen, 0, 4).foreground, normal);
        QCOMPARE(cellAt(screen, 0, 5).foreground, bright);
        QCOMPARE(cellAt(screen, 0, 6).background, normal);
        QCOMPARE(cellAt(screen, 0, 7).background, bright);
        QVERIFY2(channels(bright) > channels(normal), qPrintable(QString::number(n)));
        colors << normal << bright;
    }
    // A count of 1 for each of the 16 entries means that no two are alike, and none may be the
    // marker for the default colour, which is not a colour of the palette.
    for (const Color c : colors) {
        QVERIFY(c != kDefault);
        QCOMPARE(colors.count(c), 1);
    }
    QCOMPARE(colors[0], 0x000000u);
    QCOMPARE(colors[15], 0xffffffu);
    // True when the colour has something in the masked channel and nothing in the other two. The
    // exact shade is left open.
    const auto only = [](Color c, Color mask) { return (c & mask) != 0 && (c & ~mask) == 0; };
    QVERIFY(only(colors[2 * 1], 0xff0000));
    QVERIFY(only(colors[2 * 2], 0x00ff00));
    QVERIFY(only(colors[2 * 4], 0x0000ff));
}

void TestTerminalScreen::scrollbackKeepsTheNewestLines()
{
    Screen screen(kRows, kColumns, kScrollback);
    QByteArray bytes;
    for (int i = 0; i < 30000; ++i)
        bytes += "line " + QByteArray::number(i) + "\r\n";
    // Pieces of 4096 bytes end anywhere in a line, even between a CR and its LF.
    for (qsizetype at = 0; at < bytes.size(); at += 4096)
        screen.write(view(bytes.mid(at, 4096)));

    // 30 000 lines and the cursor's empty row after them: 29 976 went up off
    // the screen, the oldest of them dropped.
    const auto lineText = [&](std::size_t i) {
        return QString::fromStdString(screen.text({int(i), 0}, {int(i), kColumns}));
    };
    QCOMPARE(screen.scrollbackLines(), kScrollback);
    QCOMPARE(screen.linesDropped(), std::uint64_t(29976 - kScrollback));
    QCOMPARE(screen.lineCount(), kScrollback + kRows);
    QCOMPARE(lineText(0), QStringLiteral("line %1").arg(screen.linesDropped()));
    QCOMPARE(lineText(kScrollback - 1), QStringLiteral("line 29975"));
    // Twenty-four lines and not 25: the last row is the empty one under the final newline, which
    // shownRows() leaves out.
    QCOMPARE(shownRows(screen), numbered("line ", 29976, 30000));
    QCOMPARE(screen.cursor().row, kRows - 1);
    QCOMPARE(screen.cursor().column, 0);
    const QString all = QString::fromStdString(screen.allText());
    QCOMPARE(all, numbered("line ", 19976, 30000).join(QLatin1Char('\n')));
}

void TestTerminalScreen::endlessLineStaysBounded()
{
    // 40 MB without a newline: rows of 80 that all continue one another.
    constexpr qint64 kLength = 40'000'003;
    const auto charAt = [](qint64 i) { return char('a' + i % 26); };
    constexpr qint64 kChunk = 65536;
    std::string pattern;
    // A piece that starts at offset `at` has to begin with letter at % 26. With 26 characters to
    // spare, each piece can be cut out of this one string from that position, without building 40
    // MB of text.
    for (qint64 i = 0; i < kChunk + 26; ++i)
        pattern += charAt(i);
    Screen screen(kRows, kColumns, kScrollback);
    for (qint64 at = 0; at < kLength; at += kChunk) {
        const auto size = std::size_t(std::min(kChunk, kLength - at));
        screen.write(std::string_view(pattern).substr(std::size_t(at % 26), size));
    }

    // Rounded up: 40 000 003 characters take 500 001 rows. Less the 25 on the screen and the 10
    // 000 kept, 489 976 must have been dropped.
    const qint64 rowsWritten = (kLength + kColumns - 1) / kColumns;
    QCOMPARE(screen.scrollbackLines(), kScrollback);
    QCOMPARE(screen.linesDropped(), std::uint64_t(rowsWritten - kRows - qint64(kScrollback)));
    for (std::size_t i = 0; i < screen.lineCount(); ++i)
        QVERIFY(screen.line(i).cells.size() <= std::size_t(kColumns));
    QCOMPARE(screen.cursor().row, kRows - 1);
    QCOMPARE(screen.cursor().column, int(kLength % kColumns));

    // What is kept is the end of the stream, as one line.
    const qint64 kept = qint64(kScrollback + kRows - 1) * kColumns + kLength % kColumns;
    std::string expected;
    for (qint64 i = kLength - kept; i < kLength; ++i)
        expected += charAt(i);
    QCOMPARE(rowText(screen, kRows - 1), QString::fromStdString(expected.substr(expected.size() - 3)));
    QCOMPARE(rowText(screen, kRows - 2),
             QString::fromStdString(expected.substr(expected.size() - 3 - kColumns, kColumns)));
    // The equal size alone shows that no newline was put between the rows: the 10 025 rows come
    // back as one line.
    const std::string all = screen.allText();
    QCOMPARE(all.size(), expected.size());
    QVERIFY(all == expected);
}

void TestTerminalScreen::wrappedLinesCopyAsOne()
{
    const QString longLine = QStringLiteral("0123456789").repeated(10);
    const QString fullRow = QStringLiteral("0123456789").repeated(8);
    Screen screen(kRows, kColumns, kScrollback);
    // Gives six rows: the long line takes rows 0 and 1, the full one row 2, "next" row 3, and the
    // last line rows 4 and 5. The positions asked of text() below count on this.
    screen.write(view((longLine + "\r\n" + fullRow + "\r\nnext\r\n" + fullRow + "more").toUtf8()));

    const QString expected = longLine + "\n" + fullRow + "\nnext\n" + fullRow + "more";
    QCOMPARE(QString::fromStdString(screen.allText()), expected);
    // Five characters from the end of row 0 and five from the start of row 1, with nothing between
    // them because row 1 continues row 0.
    QCOMPARE(QString::fromStdString(screen.text({0, 75}, {1, 5})), QStringLiteral("5678901234"));
    // Row 2 is as full as row 0, but a CRLF ended it, so here a newline is expected. What joins
    // rows is that the text wrapped, not that the row is full.
    QCOMPARE(QString::fromStdString(screen.text({2, 70}, {3, 2})), QStringLiteral("0123456789\nne"));
    QCOMPARE(QString::fromStdString(screen.text({4, 78}, {5, 2})), QStringLiteral("89mo"));

    // Still one line once it went up into the scrollback.
    screen.write(QByteArray("\r\n").repeated(40).toStdString());
    QVERIFY(screen.scrollbackLines() > 5);
    QCOMPARE(QString::fromStdString(screen.allText()), expected);

    // Erasing the rest of a continued row ends the line there, as in xterm
    // (the multiplexer would join them across the blanks).
    Screen erased(kRows, kColumns, kScrollback);
    // The cursor stands in column 20 of the second row, so moving up puts it in column 20 of the
    // first, and the erase leaves 20 characters there. The second row keeps its own, now as a line
    // apart.
    erased.write(view((longLine + "\x1b[A\x1b[K").toUtf8()));
    QCOMPARE(QString::fromStdString(erased.allText()), fullRow.left(20) + "\n" + longLine.mid(80));

    // A wide character that did not fit in the last column wrapped the
    // line: still one line, without the column it left empty.
    const QString manyAs(79, QLatin1Char('a'));
    Screen wide(kRows, kColumns, kScrollback);
    // Both lines leave the last column empty. In the first the wide character wrapped, so the rows
    // are joined without a blank; in the second a CRLF ended the row, so a newline stays and no
    // blank comes before it.
    wide.write(view((manyAs + QStringLiteral("你b\r\n") + manyAs + QStringLiteral("\r\n你")).toUtf8()));
    QCOMPARE(QString::fromStdString(wide.allText()), manyAs + QStringLiteral("你b\n") + manyAs + QStringLiteral("\n你"));
    // A space the program wrote in the last column stays.
    Screen spaced(kRows, kColumns, kScrollback);
    // The space fills column 79, the very cell that was left empty in the case above, so the
    // screen has to tell a written space from a column that was never written.
    spaced.write(view((manyAs + QStringLiteral(" 你")).toUtf8()));
    QCOMPARE(QString::fromStdString(spaced.allText()), manyAs + QStringLiteral(" 你"));
}

void TestTerminalScreen::resizeKeepsTheCursorRow()
{
    Screen screen(kRows, kColumns, kScrollback);
    // Thirty lines on 25 rows: 5 are in the scrollback and the cursor is on the last row, after
    // "L29".
    screen.write(view(crlfLines(numbered("L", 0, 30))));
    QCOMPARE(screen.scrollbackLines(), std::size_t(5));

    // The cursor is on the last row, so the rows leave at the top: 15 more join the 5 in the
    // scrollback, and nothing is lost.
    screen.resize(10, kColumns);
    QCOMPARE(screen.rows(), 10);
    QCOMPARE(shownRows(screen), numbered("L", 20, 30));
    QCOMPARE(screen.scrollbackLines(), std::size_t(20));
    QCOMPARE(QString::fromStdString(screen.allText()), numbered("L", 0, 30).join(QLatin1Char('\n')));
    QCOMPARE(screen.cursor().row, 9);
    QCOMPARE(screen.cursor().column, 3);

    // The program goes on at the new height.
    screen.write("\r\nnext");
    QCOMPARE(shownRows(screen), numbered("L", 21, 30) << "next");

    // Taller again: the lines come back from the scrollback, and the cursor
    // stays on its line.
    screen.resize(20, kColumns);
    // There are 31 lines by now, 21 of them in the scrollback. Ten come back to fill the new rows,
    // which leaves 11, and the cursor moves from row 9 to row 19 along with its line.
    QCOMPARE(screen.rows(), 20);
    QCOMPARE(screen.lineCount(), std::size_t(21 + 10));
    QCOMPARE(screen.scrollbackLines(), std::size_t(11));
    QCOMPARE(shownRows(screen), numbered("L", 11, 30) << "next");
    QCOMPARE(screen.cursor().row, 19);
    QCOMPARE(screen.cursor().column, 4);
    QCOMPARE(QString::fromStdString(screen.allText()), (numbered("L", 0, 30) << "next").join(QLatin1Char('\n')));
    screen.write("\r\nmore");
    QCOMPARE(shownRows(screen), numbered("L", 12, 30) << "next" << "more");

    // Taller than all there is: blank rows under it.
    Screen few(kRows, kColumns, kScrollback);
    // Two lines are in the scrollback. The five new rows take them back first, and the other three
    // are blank at the bottom, so the text starts on row 0 and the cursor is on row 26.
    few.write(view(crlfLines(numbered("L", 0, 27))));
    few.resize(30, kColumns);
    QCOMPARE(few.scrollbackLines(), std::size_t(0));
    QCOMPARE(shownRows(few), numbered("L", 0, 27));
    QCOMPARE(few.cursor().row, 26);
    // Row 30 must exist for the program as well: "bottom" goes to the last row, with two blank
    // rows between it and L26. At the old height it would have been held at row 25.
    few.write("\r\n\x1b[30;1Hbottom");
    QCOMPARE(shownRows(few), numbered("L", 0, 27) << "" << "" << "bottom");

    // With the cursor near the top, the rows under it go instead.
    Screen top(kRows, kColumns, kScrollback);
    // The cursor is sent home, so its row stays in view and rows are cut from below. "c" is lost
    // rather than put into the scrollback, which holds only what left at the top.
    top.write("a\r\nb\r\nc\x1b[H");
    top.resize(2, kColumns);
    QCOMPARE(shownRows(top), QStringList({"a", "b"}));
    QCOMPARE(top.scrollbackLines(), std::size_t(0));
    QCOMPARE(top.cursor().row, 0);
}

void TestTerminalScreen::resizeColumns()
{
    Screen screen(kRows, kColumns, kScrollback);
    // Three rows for three ways to be cut at width 4: plain text, a wide character that ends
    // exactly at the new edge, and one whose left half would be in the last column.
    screen.write("abcdefghij\r\nab你\r\nabc你好");
    screen.resize(kRows, 4);
    QCOMPARE(screen.columns(), 4);
    // Half of the second 你 would stand at the edge: it goes.
    QCOMPARE(shownRows(screen), QStringList({"abcd", "ab你", "abc"}));
    // The cursor was in column 7, after the second wide character, and is brought back to the last
    // column there is.
    QCOMPARE(screen.cursor().column, 3);

    screen.write("\r\n0123456789");
    // Text already on the screen is cut and not wrapped again, while text written after the resize
    // wraps at 4 columns. Only the latter is joined again in the copy.
    QCOMPARE(shownRows(screen), QStringList({"abcd", "ab你", "abc", "0123", "4567", "89"}));
    QCOMPARE(QString::fromStdString(screen.allText()), QStringLiteral("abcd\nab你\nabc\n0123456789"));

    // Wider again, the letters cut off earlier do not return, and the digits stay as three rows.
    // Only the new text uses the 12 columns.
    screen.resize(kRows, 12);
    screen.write("\r\nabcdefghijklmnop");
    QCOMPARE(shownRows(screen), QStringList({"abcd", "ab你", "abc", "0123", "4567", "89", "abcdefghijkl", "mnop"}));
    // The old rows must have grown to 12 cells too, or reading them by column would run past their
    // end.
    for (std::size_t i = 0; i < screen.lineCount(); ++i)
        QCOMPARE(screen.line(i).cells.size(), std::size_t(12));
}

void TestTerminalScreen::endingIsTheLastLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("scrolledOff");

    // With all 25 rows in use, the blank row and the ending need two more, so L0 and L1 go to the
    // scrollback. That is the 2 in the last column of these rows.
    const QByteArray fullScreen = crlfLines(numbered("L", 0, kRows));
    const QStringList afterFullScreen = numbered("L", 2, kRows) << QString() << kEnding;
    // One blank row comes before the ending whether or not the program ended its last line, so
    // this row and the next expect the same.
    QTest::newRow("after a newline") << QByteArray("uno\r\ndos\r\n") << QStringList {"uno", "dos", "", kEnding} << 0;
    QTest::newRow("without a newline") << QByteArray("uno\r\ndos") << QStringList {"uno", "dos", "", kEnding} << 0;
    QTest::newRow("nothing written") << QByteArray() << QStringList {kEnding} << 0;
    // A character still waiting for its second byte is shown as U+FFFD before the ending is
    // written, and must not mix with the ending's first byte.
    QTest::newRow("character cut off") << QByteArray("a\xc3")
                                       << QStringList {QStringLiteral("a\uFFFD"), "", kEnding} << 0;
    QTest::newRow("pen left bold and coloured") << QByteArray("\x1b[1;31;44mrojo")
                                                << QStringList {"rojo", "", kEnding} << 0;
    // The ending belongs on the main screen, after what was there before; what the alternate
    // screen showed is gone. The next two rows put the cursor above and below that text, since its
    // place on the alternate screen must not matter.
    QTest::newRow("alternate screen left on") << QByteArray("uno\r\n\x1b[?1049hpantalla")
                                              << QStringList {"uno", "", kEnding} << 0;
    QTest::newRow("alternate screen left on, cursor high")
        << QByteArray("uno\r\ndos\r\ntres\r\n\x1b[?1049h\x1b[Hmenu") << QStringList {"uno", "dos", "tres", "", kEnding}
        << 0;
    QTest::newRow("alternate screen left on, cursor low")
        << QByteArray("uno\r\n\x1b[?1049h\x1b[20;1Hmenu") << QStringList {"uno", "", kEnding} << 0;
    QTest::newRow("scroll region") << QByteArray("uno\r\ndos\r\n\x1b[1;2r") << QStringList {"uno", "dos", "", kEnding}
                                   << 0;
    // The cursor is on row 3 with text down to row 5. The ending goes after the last row with
    // text, not after the cursor, and a line feed at the region's bottom must not scroll the text
    // away.
    QTest::newRow("scroll region above text") << QByteArray("1\r\n2\r\n3\r\n4\r\n5\x1b[1;3r\x1b[3;1H")
                                              << QStringList {"1", "2", "3", "4", "5", "", kEnding} << 0;
    QTest::newRow("scroll region, full screen") << fullScreen + "\x1b[1;10r\x1b[10;1H" << afterFullScreen << 2;
    QTest::newRow("cursor moved up") << QByteArray("uno\r\ndos\r\ntres\x1b[2A")
                                     << QStringList {"uno", "dos", "tres", "", kEnding} << 0;
    QTest::newRow("cursor home, full screen") << fullScreen + "\x1b[H" << afterFullScreen << 2;
    // Modes a program may leave on, which the end line does without.
    QTest::newRow("drawing characters left on") << QByteArray("uno\r\n\x1b(0") << QStringList {"uno", "", kEnding} << 0;
    QTest::newRow("shifted to drawing characters") << QByteArray("\x1b)0\x0e") << QStringList {kEnding} << 0;
    QTest::newRow("concealed left on") << QByteArray("uno\x1b[8m") << QStringList {"uno", "", kEnding} << 0;
    // In this mode positions count from the region's top, here row 3, so a move to a row for the
    // ending would land elsewhere if the mode and the region were still set.
    QTest::newRow("origin mode left on") << QByteArray("uno\r\ndos\x1b[3;5r\x1b[?6h")
                                         << QStringList {"uno", "dos", "", kEnding} << 0;
    QTest::newRow("insert mode left on") << QByteArray("uno\r\n\x1b[4h") << QStringList {"uno", "", kEnding} << 0;
}

void TestTerminalScreen::endingIsTheLastLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, rows);
    QFETCH(int, scrolledOff);

    Screen screen(kRows, kColumns, kScrollback);
    screen.write(view(bytes));
    screen.writeEnding(kEnding.toStdString());
    QCOMPARE(shownRows(screen), rows);
    QCOMPARE(screen.scrollbackLines(), std::size_t(scrolledOff));
    // The newline before the ending shows that it has a line to itself. When the program wrote
    // nothing there is no line before it, hence the exception.
    QVERIFY(QString::fromStdString(screen.allText()).endsWith(QLatin1Char('\n') + kEnding)
            || rows == QStringList {kEnding});

    // The ending is the last row shown, and each of its characters takes one cell. The attributes
    // must be bold and nothing else, in the default colours, whatever pen the program left.
    const int endRow = int(rows.size()) - 1;
    for (int c = 0; c < int(kEnding.size()); ++c) {
        const Cell &cell = cellAt(screen, endRow, c);
        QCOMPARE(uint(cell.attributes), uint(Bold));
        QCOMPARE(cell.foreground, kDefault);
        QCOMPARE(cell.background, kDefault);
    }
}

void TestTerminalScreen::keys_data()
{
    QTest::addColumn<QByteArray>("written");  // by the program before the key
    QTest::addColumn<int>("key");             // -1: the character instead
    QTest::addColumn<uint>("character");
    QTest::addColumn<uint>("modifiers");
    QTest::addColumn<QByteArray>("sent");

    // As xterm sends them.
    const QByteArray none;
    const QByteArray appCursor("\x1b[?1h");
    // Two helpers to fill the same table: this one leaves the character at 0, and the next one
    // sets the key to -1, which is how keys() knows which of the two calls to make.
    const auto key = [](const char *name, const QByteArray &written, Key k, uint modifiers, const QByteArray &sent) {
        QTest::newRow(name) << written << int(k) << 0u << modifiers << sent;
    };
    const auto character = [](const char *name, char32_t c, uint modifiers, const QByteArray &sent) {
        QTest::newRow(name) << QByteArray() << -1 << uint(c) << modifiers << sent;
    };
    key("enter", none, Key::Enter, NoModifier, "\r");
    key("enter, newline mode", "\x1b[20h", Key::Enter, NoModifier, "\r\n");
    key("backspace", none, Key::Backspace, NoModifier, "\x7f");
    key("tab", none, Key::Tab, NoModifier, "\t");
    key("shift+tab", none, Key::Tab, Shift, "\x1b[Z");
    key("escape", none, Key::Escape, NoModifier, "\x1b");
    key("up", none, Key::Up, NoModifier, "\x1b[A");
    key("down", none, Key::Down, NoModifier, "\x1b[B");
    key("right", none, Key::Right, NoModifier, "\x1b[C");
    key("left", none, Key::Left, NoModifier, "\x1b[D");
    key("up, application", appCursor, Key::Up, NoModifier, "\x1bOA");
    key("down, application", appCursor, Key::Down, NoModifier, "\x1bOB");
    key("right, application", appCursor, Key::Right, NoModifier, "\x1bOC");
    key("left, application", appCursor, Key::Left, NoModifier, "\x1bOD");
    key("up, application mode off", "\x1b[?1h\x1b[?1l", Key::Up, NoModifier, "\x1b[A");
    // The second parameter is 1 plus the modifiers, with 1 for Shift, 2 for Alt and 4 for Control:
    // Shift gives 2 and Control 5. The first parameter has to be written out to make room for it.
    key("shift+up", none, Key::Up, Shift, "\x1b[1;2A");
    key("ctrl+right", none, Key::Right, Control, "\x1b[1;5C");
    key("home", none, Key::Home, NoModifier, "\x1b[H");
    key("end", none, Key::End, NoModifier, "\x1b[F");
    key("home, application", appCursor, Key::Home, NoModifier, "\x1bOH");
    key("end, application", appCursor, Key::End, NoModifier, "\x1bOF");
    key("insert", none, Key::Insert, NoModifier, "\x1b[2~");
    key("delete", none, Key::Delete, NoModifier, "\x1b[3~");
    key("page up", none, Key::PageUp, NoModifier, "\x1b[5~");
    key("page down", none, Key::PageDown, NoModifier, "\x1b[6~");
    key("f1", none, Key::F1, NoModifier, "\x1bOP");
    key("f4", none, Key::F4, NoModifier, "\x1bOS");
    key("f5", none, Key::F5, NoModifier, "\x1b[15~");
    key("f12", none, Key::F12, NoModifier, "\x1b[24~");
    character("a", U'a', NoModifier, "a");
    character("shift+A", U'A', Shift, "A");
    // A letter with Control sends its low five bits: c is 0x63, so 0x03.
    character("ctrl+c", U'c', Control, "\x03");
    character("ctrl+d", U'd', Control, "\x04");
    character("alt+x", U'x', Alt, "\x1bx");
    character("ñ", U'ñ', NoModifier, "\xc3\xb1");
    character("€", U'€', NoModifier, "\xe2\x82\xac");
    character("emoji", U'\U0001F600', NoModifier, "\xf0\x9f\x98\x80");
    // Control with a letter or sign sends the control byte, as xterm does.
    character("ctrl+i", U'i', Control, "\t");
    character("ctrl+j", U'j', Control, "\n");
    character("ctrl+m", U'm', Control, "\r");
    character("ctrl+[", U'[', Control, "\x1b");
    // Given as a count and a character because the literal "\0" would be taken as an empty string,
    // and the row would then expect nothing to be sent.
    character("ctrl+@", U'@', Control, QByteArray(1, '\0'));
    character("ctrl+space", U' ', Control, QByteArray(1, '\0'));
    // The low five bits of a slash would be 0x0f; terminals send 0x1f for it, so it needs a rule
    // of its own.
    character("ctrl+/", U'/', Control, "\x1f");
    character("ctrl+]", U']', Control, "\x1d");
    // Alt puts an ESC before whatever the key would send without it, here the control byte.
    character("ctrl+alt+c", U'c', Control | Alt, "\x1b\x03");
}

void TestTerminalScreen::keys()
{
    QFETCH(QByteArray, written);
    QFETCH(int, key);
    QFETCH(uint, character);
    QFETCH(uint, modifiers);
    QFETCH(QByteArray, sent);

    Typing typing;
    typing.screen.write(view(written));
    // Setting a mode is not a question, so nothing may have been sent before the key. Otherwise
    // the last comparison could not tell the key's bytes from an answer.
    QCOMPARE(typing.sent, QByteArray());
    if (key >= 0)
        typing.screen.key(Key(key), modifiers);
    else
        typing.screen.character(char32_t(character), modifiers);
    QCOMPARE(typing.sent, sent);
}

void TestTerminalScreen::paste_data()
{
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("pasted");
    QTest::addColumn<QByteArray>("sent");

    // Each line end becomes one CR, the byte of the Enter key. A CRLF counts as one line end, so
    // "b\r\nc" does not send Enter twice.
    QTest::newRow("newlines as enter") << QByteArray() << QByteArray("a\nb\r\nc") << QByteArray("a\rb\rc");
    QTest::newRow("lone cr") << QByteArray() << QByteArray("a\rb\n") << QByteArray("a\rb\r");
    QTest::newRow("utf-8 as it is") << QByteArray() << QByteArray("ñ€") << QByteArray("ñ€");
    QTest::newRow("bracketed") << QByteArray("\x1b[?2004h") << QByteArray("a\nb\r\nc")
                               << QByteArray("\x1b[200~a\rb\rc\x1b[201~");
    QTest::newRow("bracketing turned off") << QByteArray("\x1b[?2004h\x1b[?2004l") << QByteArray("a\nb")
                                           << QByteArray("a\rb");
    // In brackets, nothing pasted may close them or act as a key.
    QTest::newRow("bracketed, closed early") << QByteArray("\x1b[?2004h") << QByteArray("echo safe\x1b[201~echo INJECTED\n")
                                             << QByteArray("\x1b[200~echo safe[201~echo INJECTED\r\x1b[201~");
    // Control bytes, DEL and NUL are left out and the tab is kept. The NUL is added as a single
    // char, since a string literal would end at it.
    QTest::newRow("bracketed, controls") << QByteArray("\x1b[?2004h") << (QByteArray("a\x03" "b\x04" "c\x15" "d\te\x7f" "f") + '\0' + "g")
                                         << QByteArray("\x1b[200~abcd\tefg\x1b[201~");
    // The first two bytes are the UTF-8 form of U+009B, and its second byte by itself would be a
    // control. The text passes whole, so no byte of a longer character may be filtered out.
    QTest::newRow("bracketed, utf-8 kept") << QByteArray("\x1b[?2004h") << QByteArray("\xc2\x9b\xc3\xb1")
                                           << QByteArray("\x1b[200~\xc2\x9b\xc3\xb1\x1b[201~");
    QTest::newRow("plain, controls as typed") << QByteArray() << QByteArray("a\x03" "b\x1b" "c")
                                              << QByteArray("a\x03" "b\x1b" "c");
}

void TestTerminalScreen::paste()
{
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, pasted);
    QFETCH(QByteArray, sent);

    Typing typing;
    typing.screen.write(view(written));
    typing.screen.paste(view(pasted));
    QCOMPARE(typing.sent, sent);
}

void TestTerminalScreen::answersTheProgram_data()
{
    QTest::addColumn<QByteArray>("asked");
    QTest::addColumn<QByteArray>("answer");

    // Programs that ask wait for the answer, or for a time out.
    QTest::newRow("cursor position") << QByteArray("abc\x1b[3;5H\x1b[6n") << QByteArray("\x1b[3;5R");
    QTest::newRow("status") << QByteArray("\x1b[5n") << QByteArray("\x1b[0n");
    // With the origin at the region's top, row 2 is the screen's row 4. The answer is counted from
    // the same origin, so the program reads back the numbers it sent.
    QTest::newRow("cursor position in origin mode") << QByteArray("\x1b[3;6r\x1b[?6h\x1b[2;2H\x1b[6n")
                                                    << QByteArray("\x1b[2;2R");
    QTest::newRow("origin mode, the whole screen") << QByteArray("\x1b[?6h\x1b[2;2H\x1b[6n") << QByteArray("\x1b[2;2R");
    QTest::newRow("origin mode off again") << QByteArray("\x1b[3;6r\x1b[?6h\x1b[?6l\x1b[4;2H\x1b[6n")
                                           << QByteArray("\x1b[4;2R");
    // The reset also ends origin mode and the region, so row 4 is the screen's fourth row again.
    QTest::newRow("origin mode after a reset") << QByteArray("\x1b[3;6r\x1b[?6h\x1b" "c\x1b[4;2H\x1b[6n")
                                               << QByteArray("\x1b[4;2R");
    QTest::newRow("tertiary attributes") << QByteArray("\x1b[=c") << QByteArray("\x1bP!|00000000\x1b\\");
    QTest::newRow("tertiary attributes, 0") << QByteArray("\x1b[=0c") << QByteArray("\x1bP!|00000000\x1b\\");
    // The text comes from setVersion(), which answersTheProgram() calls before it writes the
    // question.
    QTest::newRow("version") << QByteArray("\x1b[>q") << QByteArray("\x1bP>|prueba(1.0)\x1b\\");
    QTest::newRow("version, 0") << QByteArray("\x1b[>0q") << QByteArray("\x1bP>|prueba(1.0)\x1b\\");
    // Three questions in one write: the answers must neither overtake one another nor be sent
    // together at the end with a wrong cursor. The first one is given from row 1, before the move.
    QTest::newRow("in the order asked") << QByteArray("\x1b[6n\x1b[=c\x1b[2;2H\x1b[6n")
                                        << QByteArray("\x1b[1;1R\x1bP!|00000000\x1b\\\x1b[2;2R");
    QTest::newRow("secondary attributes") << QByteArray("\x1b[>c") << QByteArray("\x1b[>0;100;0c");
}

void TestTerminalScreen::answersTheProgram()
{
    QFETCH(QByteArray, asked);
    QFETCH(QByteArray, answer);

    Typing typing;
    typing.screen.setVersion("prueba(1.0)");
    typing.screen.write(view(asked));
    QCOMPARE(typing.sent, answer);
    // Nothing shows of the questions.
    QCOMPARE(shownRows(typing.screen), asked.startsWith("abc") ? QStringList {"abc"} : QStringList());

    // Asked a byte at a time, the same answer.
    Typing bytewise;
    bytewise.screen.setVersion("prueba(1.0)");
    for (const char c : asked)
        bytewise.screen.write(std::string_view(&c, 1));
    QCOMPARE(bytewise.sent, answer);

    // What every program asks first.
    typing.sent.clear();
    typing.screen.write("\x1b[c");
    QVERIFY2(typing.sent.startsWith("\x1b[?") && typing.sent.endsWith('c'), typing.sent.toHex().constData());
}

void TestTerminalScreen::boldBrightensTheFirstEight_data()
{
    QTest::addColumn<int>("color");
    for (int n = 0; n < 8; ++n)
        QTest::addRow("3%d", n) << n;
}

void TestTerminalScreen::boldBrightensTheFirstEight()
{
    // As in xterm: bold with one of 30-37 shows 90-97, so that bold black on
    // black stays legible; the other colours stay as set.
    QFETCH(int, color);
    Screen screen(kRows, kColumns, kScrollback);
    // Seven letters: A is the plain colour and B the bright one. C sets bold and colour in one
    // sequence, D the colour first and bold later, E takes bold off again, F has a 24-bit colour,
    // and G only a background.
    screen.write(view(QStringLiteral("\x1b[3%1mA\x1b[9%1mB\x1b[1;3%1mC\x1b[0;3%1m\x1b[1mD\x1b[22mE"
                                     "\x1b[1;38;2;1;2;3mF\x1b[0;1;4%1mG")
                          .arg(color).toLatin1()));
    const Color normal = cellAt(screen, 0, 0).foreground;
    const Color bright = cellAt(screen, 0, 1).foreground;
    QVERIFY(normal != bright);
    QCOMPARE(cellAt(screen, 0, 2).foreground, bright);
    QCOMPARE(cellAt(screen, 0, 3).foreground, bright);
    // Once bold is off the plain colour is back, so the pen has to remember which of the eight was
    // set and not just the brightened shade.
    QCOMPARE(cellAt(screen, 0, 4).foreground, normal);
    QCOMPARE(cellAt(screen, 0, 5).foreground, 0x010203u);
    // Bold leaves the background as it was set, and a default foreground stays the default one.
    QCOMPARE(cellAt(screen, 0, 6).background, normal);
    QCOMPARE(cellAt(screen, 0, 6).foreground, kDefault);
}

void TestTerminalScreen::noScrollback()
{
    // With a capacity of 0 the five lines that leave at the top count as dropped at once.
    Screen screen(kRows, kColumns, 0);
    screen.write(view(crlfLines(numbered("L", 0, 30))));
    QCOMPARE(screen.scrollbackLines(), std::size_t(0));
    QCOMPARE(screen.linesDropped(), std::uint64_t(5));
    QCOMPARE(shownRows(screen), numbered("L", 5, 30));
    screen.resize(10, kColumns);
    QCOMPARE(shownRows(screen), numbered("L", 20, 30));
    // Taller again, but with nothing to bring back: the ten lines stay at the top and blank rows
    // fill the rest.
    screen.resize(kRows, kColumns);
    QCOMPARE(shownRows(screen), numbered("L", 20, 30));
}

void TestTerminalScreen::resizeDropsTheRegion()
{
    // A status line kept under a region, and the window made smaller: the
    // region goes (libvterm 0.1.4 kept it past the screen, and its next
    // scroll corrupted the heap), and the cursor stays where it was.
    Screen screen(17, kColumns, kScrollback);
    // The region runs from row 16 to row 17, the last, and the cursor waits on row 2. Once the
    // screen has two rows, the region is wholly outside it.
    screen.write("\x1b[16;25r\x1b[5;1Hstatus\x1b[2;3H");
    screen.resize(2, 30);
    QCOMPARE(screen.cursor().row, 1);
    QCOMPARE(screen.cursor().column, 2);
    // The cursor is on the last row, so each line feed scrolls the full screen. "abc" is written
    // there and the next two carry it off the top, which leaves nothing to see.
    screen.write("\nabc\n\n");
    QCOMPARE(screen.rows(), 2);
    QCOMPARE(shownRows(screen), QStringList {});

    // A region from the top of a screen that then shrinks under it.
    Screen top(kRows, kColumns, kScrollback);
    // The x is on row 24, the fifth of the region. The screen shrinks to ten rows with the x on
    // the last one, and two more lines push it up to row 8, which is index 7 below.
    top.write("\x1b[20r\x1b[24;1Hx");
    top.resize(10, kColumns);
    top.write("\r\n1\r\n2");
    QCOMPARE(top.cursor().row, 9);
    QCOMPARE(shownRows(top).mid(7), QStringList({"x", "1", "2"}));

    // With the region still inside, the same: as in xterm, a resize takes
    // the whole screen again, and the program sets its region anew.
    Screen inside(kRows, kColumns, kScrollback);
    inside.write(view(crlfLines(numbered("L", 0, 10)) + "\x1b[2;5r\x1b[4;1H"));
    inside.resize(20, kColumns);
    // Three line feeds from row 4 reach row 7, so the Y replaces the "L" of L6 and nothing
    // scrolls. With the region still at rows 2 to 5, the cursor would have been stopped at row 5.
    inside.write("\n\n\nY");
    QCOMPARE(shownRows(inside), numbered("L", 0, 6) << "Y6" << numbered("L", 7, 10));
}

void TestTerminalScreen::restoredCursorStaysOnTheScreen_data()
{
    QTest::addColumn<QSize>("before");  // columns x rows
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<QSize>("after");
    QTest::addColumn<QByteArray>("restored");
    QTest::addColumn<QByteArray>("position");  // the answer to CSI 6 n then

    // A cursor saved low or far right, the window made smaller, the cursor
    // restored: it comes back inside, as in xterm, where libvterm 0.1.4
    // would leave it past the edge and index its tables with it (the first
    // three are sessions that AddressSanitizer caught inside libvterm).
    QTest::newRow("ESC 8, then a line attribute")
        << QSize(80, 30) << QByteArray("\x1b[30;1H\x1b" "7") << QSize(80, 10) << QByteArray("\x1b" "8\x1b#6")
        << QByteArray("\x1b[10;1R");
    QTest::newRow("saved by the alternate screen, ESC 8, then a character")
        << QSize(80, 30) << QByteArray("\x1b[9;1H\x1b[?1049h") << QSize(80, 7) << QByteArray("\x1b" "8x")
        << QByteArray("\x1b[7;2R");
    QTest::newRow("saved by the alternate screen, ESC 8, then a tab")
        << QSize(80, 30) << QByteArray("\x1b[9;1H\x1b[?1049h") << QSize(80, 7) << QByteArray("\x1b" "8\t")
        << QByteArray("\x1b[7;9R");
    // Column 70 becomes column 20. Setting and clearing a tab stop both use the cursor's column
    // and do not move it, so the position stays as restored.
    QTest::newRow("ESC 8 past the right edge, then a tab stop")
        << QSize(80, 25) << QByteArray("\x1b[1;70H\x1b" "7") << QSize(20, 25) << QByteArray("\x1b" "8\x1bH\x1b[g")
        << QByteArray("\x1b[1;20R");
    // The x fills the last column and the cursor waits there to wrap, so the answer is still
    // column 20 and not 21.
    QTest::newRow("ESC 8 past both edges, then a character")
        << QSize(80, 30) << QByteArray("\x1b[30;70H\x1b" "7") << QSize(20, 10) << QByteArray("\x1b" "8x")
        << QByteArray("\x1b[10;20R");
    // The "a" written before the resize is still the character to repeat: three copies from column
    // 1 leave the cursor in column 4.
    QTest::newRow("ESC 8 past the edge, then a repeat")
        << QSize(80, 30) << QByteArray("a\x1b[30;1H\x1b" "7") << QSize(80, 10) << QByteArray("\x1b" "8\x1b[3b")
        << QByteArray("\x1b[10;4R");
    // The control sequences that restore it, which libvterm bounds itself.
    QTest::newRow("leaving the alternate screen")
        << QSize(80, 30) << QByteArray("\x1b[30;1H\x1b[?1049h") << QSize(80, 10) << QByteArray("\x1b[?1049lx")
        << QByteArray("\x1b[10;2R");
    QTest::newRow("CSI ? 1048 l")
        << QSize(80, 30) << QByteArray("\x1b[30;70H\x1b[?1048h") << QSize(20, 10) << QByteArray("\x1b[?1048l\t")
        << QByteArray("\x1b[10;20R");
    // Inside the smaller screen, it comes back where it was.
    QTest::newRow("saved inside") << QSize(80, 30) << QByteArray("\x1b[5;7H\x1b" "7\x1b[H") << QSize(20, 10)
                                  << QByteArray("\x1b" "8") << QByteArray("\x1b[5;7R");
}

void TestTerminalScreen::restoredCursorStaysOnTheScreen()
{
    QFETCH(QSize, before);
    QFETCH(QByteArray, saved);
    QFETCH(QSize, after);
    QFETCH(QByteArray, restored);
    QFETCH(QByteArray, position);

    Typing typing;
    // A QSize holds the width first, while resize() takes rows first, so height and width change
    // places here and again below.
    typing.screen.resize(before.height(), before.width());
    typing.screen.write(view(saved));
    typing.screen.resize(after.height(), after.width());
    typing.screen.write(view(restored));
    // libvterm's own cursor, not the one shown, which is always inside.
    typing.screen.write("\x1b[6n");
    QCOMPARE(typing.sent, position);
    // Drops the ESC and the bracket from the answer and reads the number before the semicolon. The
    // answer counts from 1 and cursor() from 0, hence the + 1.
    QCOMPARE(typing.screen.cursor().row + 1, position.mid(2).split(';').first().toInt());
    // And the screen goes on: the ending lands on it.
    typing.screen.writeEnding(kEnding.toStdString());
    QVERIFY(QString::fromStdString(typing.screen.allText()).endsWith(kEnding));
}

namespace {

// The seed being fuzzed, said when AddressSanitizer stops the program, which
// gives QtTest no word.
int fuzzedSeed = -1;

// Marked as maybe unused because fuzz() registers it only when built with AddressSanitizer. It
// prints the very argument that runs the same seed again.
[[maybe_unused]] void sayTheSeed()
{
    if (fuzzedSeed >= 0)
        std::fprintf(stderr, "while fuzzing: replay with  tst_terminalscreen fuzz:\"seed %d\"\n", fuzzedSeed);
}

// Bytes that a program may write: text of every width, controls, and escape
// sequences with parameters near and past the screen's edges, most of them
// the ones that move, scroll, erase and set modes.
std::string randomOutput(std::mt19937 &random, int rows, int columns)
{
    // Gives 0 to n - 1, so n must be above 0. The order of the draws is part of what a seed means:
    // a pick added or moved anywhere changes the sessions that follow, and a seed noted earlier
    // then replays something else.
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    // Parameters where mistakes would show: left out, 0 to 2, within one of the last row or
    // column, any value below 200, and numbers of up to 32 bits that may overflow what the parser
    // keeps them in.
    const auto number = [&] {
        switch (pick(6)) {
        case 0: return std::string();
        case 1: return std::to_string(pick(3));
        case 2: return std::to_string(rows - 1 + pick(3));
        case 3: return std::to_string(columns - 1 + pick(3));
        case 4: return std::to_string(pick(200));
        default: return std::to_string(random());
        }
    };
    // Has wide, combining and zero-width characters, and also cut-off and invalid bytes, so that
    // what comes next, even an escape sequence, may interrupt a character.
    static const char *const texts[] = {"a", "Wq", "\xe4\xbd\xa0", "\xcc\x81", "\xe2\x80\x8b", "\xf0\x9f\x98\x80",
                                        "\xe2\x94\x80", "e\xcc\x81", " ", "\xc3", "\xff", "\xe2\x82"};
    static const char controls[] = "\r\n\b\t\v\f\x07\x0e\x0f\x18\x1a\x7f";
    static const char finals[] = "@ABCDEFGHIJKLMPSTXZ`abcdefghlmnqrstu";
    // Some of these open a string and do not end it, such as "]2;t" and "P". What follows is then
    // taken as part of it until something ends it, which puts the other sequences inside strings
    // too.
    static const char *const escapes[] = {"7", "8", "c", "D", "E", "M", "H", "#8", "(0", "(B", ")0", "*0", "+0",
                                          "n", "o", "=", ">", "\\\\", "]0;t\x07", "]2;t", "P", "_", "^", "X"};
    static const char *const modes[] = {"1", "3", "4", "5", "6", "7", "20", "25", "47", "69", "1000", "1006",
                                        "1047", "1048", "1049", "2004"};
    std::string out;
    for (int n = 1 + pick(40); n > 0; --n) {
        // Out of eight, two are runs of text and two are general sequences; a control, a short
        // escape, a mode and a region have one each.
        switch (pick(8)) {
        case 0:
        case 1:
            for (int k = 1 + pick(20); k > 0; --k)
                out += texts[pick(int(std::size(texts)))];
            break;
        case 2:
            // The size of the array counts the NUL that ends the literal, so one less keeps it
            // from being picked. The same goes for the final letters below.
            out += controls[pick(int(sizeof controls - 1))];
            break;
        case 3:
            out += "\x1b";
            out += escapes[pick(int(std::size(escapes)))];
            break;
        case 4:
            out += std::string("\x1b[?") + modes[pick(int(std::size(modes)))] + "hl"[pick(2)];
            break;
        case 5:
            // The two numbers are drawn apart from each other, so the top may be below the bottom,
            // or both past the screen.
            out += "\x1b[" + number() + ';' + number() + "r";
            break;
        default: {
            out += "\x1b[";
            if (pick(8) == 0)
                out += "?>=!"[pick(4)];
            out += number();
            // One to three parameters in all. One separator in four is a colon, which marks a part
            // of the parameter before it instead of a new one.
            for (int k = pick(3); k > 0; --k)
                out += (pick(4) == 0 ? ':' : ';') + number();
            if (pick(10) == 0)
                out += " !\"$"[pick(4)];
            out += finals[pick(int(sizeof finals - 1))];
            break;
        }
        }
    }
    return out;
}

// A cursor saved on either screen, somewhere near the screen's edges or past
// them, the window made another size, and the cursor restored; then what
// indexes libvterm's tables with the cursor's row or column: a character, a
// tab, a line attribute, a tab stop set or cleared, a repeat, an insert.
std::string savedAcrossAResize(std::mt19937 &random, Screen &screen)
{
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    // Half of the time anywhere from 1 to two past the edge, otherwise from one before the edge to
    // one after it, where the bounds matter.
    const auto near = [&](int size) { return pick(2) == 0 ? 1 + pick(size + 2) : size - 1 + pick(3); };
    static const char *const saves[] = {"\x1b" "7", "\x1b[?1048h", "\x1b[?1049h", "\x1b[?1047h\x1b" "7"};
    static const char *const restores[] = {"\x1b" "8", "\x1b[?1048l", "\x1b[?1049l", "\x1b[?1047l\x1b" "8",
                                           "\x1b[?1049h\x1b" "8"};
    static const char *const uses[] = {"x", "\t", "\x1b#6", "\x1b#3", "\x1bH", "\x1b[g", "a\x1b[3b", "\x1b[@",
                                       "\x1b[P", "\x1b[K", "\x1b[L", "\n", "\x1b[6n", "\xe4\xbd\xa0"};
    screen.write("\x1b[" + std::to_string(near(screen.rows())) + ';' + std::to_string(near(screen.columns())) + 'H'
                 + saves[pick(int(std::size(saves)))]);
    // From 1 up to two more than now, so the screen mostly shrinks, which is what leaves a saved
    // cursor outside, and never gets a size of 0.
    screen.resize(1 + pick(screen.rows() + 2), 1 + pick(screen.columns() + 2));
    return std::string(restores[pick(int(std::size(restores)))]) + uses[pick(int(std::size(uses)))];
}

} // namespace

void TestTerminalScreen::fuzz_data()
{
    QTest::addColumn<int>("seed");
    // Replay one with  tst_terminalscreen fuzz:"seed N".
    for (int seed = 1; seed <= 60; ++seed)
        QTest::addRow("seed %d", seed) << seed;
}

void TestTerminalScreen::fuzz()
{
    // Sessions of random output in random pieces, each followed by a resize,
    // a key, a paste, a copy or a cursor saved across a resize: the screen
    // stays whole and answers, and nothing loops or touches memory it does
    // not own (in the second pass, under the sanitizers, libvterm's memory
    // too).
    QFETCH(int, seed);
#if defined(__SANITIZE_ADDRESS__)
    // Being static, it is set the first time fuzz() runs and not again for the other seeds. The
    // comma gives the variable its value after the call, which returns nothing.
    static const bool said = (__sanitizer_set_death_callback(sayTheSeed), true);
    Q_UNUSED(said);
#endif
    // Set before the first random step, so that a stop anywhere in the sessions can name the seed.
    fuzzedSeed = seed;
    std::mt19937 random {std::uint32_t(seed)};
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    // Either 0, 50 or 100 lines: few enough that a full scrollback, or none at all, comes up all
    // the time within 1000 sessions.
    const std::size_t capacity = std::size_t(pick(3) * 50);
    Screen screen(1 + pick(30), 1 + pick(100), capacity);
    QByteArray sent;
    screen.setInputSink([&](std::string_view bytes) { sent.append(bytes.data(), qsizetype(bytes.size())); });

    for (int session = 0; session < 1000; ++session) {
        // One session in 16 goes across a resize; the others get the size the screen has at this
        // moment, so that their parameters fall near its edges.
        const std::string bytes = pick(16) == 0 ? savedAcrossAResize(random, screen)
                                                : randomOutput(random, screen.rows(), screen.columns());
        for (std::size_t at = 0; at < bytes.size();) {
            // A piece may be longer than what is left: substr() cuts it at the end, and `at` then
            // passes the size and stops the loop. With no bytes the loop is not entered, so pick()
            // is not called with 0.
            const std::size_t piece = 1 + std::size_t(pick(int(bytes.size())));
            screen.write(std::string_view(bytes).substr(at, piece));
            at += piece;
        }
        // Seven times in twelve nothing is added, so that sessions of output also follow one
        // another directly.
        switch (pick(12)) {
        case 0: {
            // One in four is only 1 to 3 rows high, and the same goes for the columns, since at
            // such sizes a wide character, a tab or a region hardly fits.
            const int rows = pick(4) == 0 ? 1 + pick(3) : 1 + pick(40);
            const int columns = pick(4) == 0 ? 1 + pick(3) : 1 + pick(120);
            screen.resize(rows, columns);
            QCOMPARE(screen.rows(), rows);
            QCOMPARE(screen.columns(), columns);
            break;
        }
        case 1:
            // Takes F12 as the last key of the enumeration, so a key added after it would not be
            // tried. The modifiers are every combination of the three flags.
            screen.key(Key(pick(int(Key::F12) + 1)), unsigned(pick(8)));
            break;
        case 2:
            // One in four is any value below 0x110000, surrogates included, which no keyboard
            // gives; the rest are from 0x20 to 0x7f.
            screen.character(char32_t(pick(4) == 0 ? pick(0x110000) : 0x20 + pick(0x60)), unsigned(pick(8)));
            break;
        case 3:
            screen.paste(randomOutput(random, 5, 5));
            break;
        case 4: {
            const int lines = int(screen.lineCount());
            // Lines and columns go from -1 to one past the last, and the end may come before the
            // start. The text is not looked at: the call only has to cope with such positions.
            const Position from {pick(lines + 2) - 1, pick(screen.columns() + 2) - 1};
            const Position to {pick(lines + 2) - 1, pick(screen.columns() + 2) - 1};
            screen.text(from, to);
            break;
        }
        default:
            break;
        }
        // Checked after every session: the lines are the scrollback plus the screen, each row of
        // the screen has exactly one cell for each column, and the cursor is on a cell that
        // exists. The other tests index cells by these rules.
        QCOMPARE(screen.lineCount(), screen.scrollbackLines() + std::size_t(screen.rows()));
        for (int r = 0; r < screen.rows(); ++r)
            QCOMPARE(int(screen.line(screen.scrollbackLines() + std::size_t(r)).cells.size()), screen.columns());
        QVERIFY(screen.cursor().row >= 0 && screen.cursor().row < screen.rows());
        QVERIFY(screen.cursor().column >= 0 && screen.cursor().column < screen.columns());
    }
    screen.allText();
    // The ending of 36 characters wraps on a narrow screen, and without a scrollback its first
    // rows may be pushed off. So the check that follows asks for a scrollback or for more than 72
    // cells.
    screen.writeEnding(kEnding.toStdString());
    // Legible, whatever the program left on, where there is room for it.
    if (capacity > 0 || screen.rows() * screen.columns() > 2 * int(kEnding.size()))
        QVERIFY(QString::fromStdString(screen.allText()).endsWith(kEnding));
    // Still answering after all that.
    sent.clear();
    // A status question whose answer does not depend on the cursor, the size or the modes left on,
    // so the same four bytes are expected after any session.
    screen.write("\x1b[5n");
    QCOMPARE(sent, QByteArray("\x1b[0n"));
    // Back to no seed, so that a stop outside the fuzzing is not put down to this one.
    fuzzedSeed = -1;
}

QTEST_APPLESS_MAIN(TestTerminalScreen)
#include "tst_terminalscreen.moc"
