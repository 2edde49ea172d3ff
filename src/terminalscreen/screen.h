#pragma once

// What a terminal shows of a program's output: the screen of rows and columns
// that the program draws on with text and control sequences, and the lines
// that scrolled off its top. libvterm reads the sequences; the cells are kept
// here, in rows that scroll by moving, not by copying, because programs that
// print many short lines scroll once a line.
//
// No window toolkit: a view draws the cells and turns keys into calls here.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermState;

namespace terminalscreen {

// A colour as 0xRRGGBB, or kDefault: the view's own foreground or background.
using Color = std::uint32_t;
inline constexpr Color kDefault = 0xff000000;

enum Attribute : std::uint8_t {
    Bold = 1 << 0,
    Italic = 1 << 1,
    Underline = 1 << 2,
    Reverse = 1 << 3,
    Strike = 1 << 4,
    Conceal = 1 << 5,  // kept for copying, never drawn
};

struct Cell {
    // A character and one combining mark at most; 0 where none. The second
    // half of a wide character holds 0 and has width 0.
    char32_t base = U' ';
    char32_t mark = 0;
    Color foreground = kDefault;
    Color background = kDefault;
    std::uint8_t attributes = 0;
    std::uint8_t width = 1;
};

struct Line {
    std::vector<Cell> cells;
    // On screen, the cells from here on are blank: what scrolls away is
    // copied and cleared up to here only.
    int used = 0;
    // The program wrote on past its end into the next line: copied text
    // joins them.
    bool continued = false;
    // It went on because a wide character did not fit in its last column,
    // which is no part of the text.
    bool shortOfAWide = false;
};

struct Position {
    int row = 0;
    int column = 0;
};

enum class Key {
    Enter, Tab, Backspace, Escape, Up, Down, Left, Right,
    Insert, Delete, Home, End, PageUp, PageDown,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};

enum Modifier : unsigned {
    NoModifier = 0,
    Shift = 1 << 0,
    Alt = 1 << 1,
    Control = 1 << 2,
};

class Screen
{
public:
    Screen(int rows, int columns, std::size_t scrollback);
    ~Screen();
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;

    // What the program wrote, in pieces that may split a character or a
    // sequence anywhere.
    void write(std::string_view bytes);
    // Nothing more will come: a character cut short at the very end shows
    // as U+FFFD.
    void endOfOutput();

    // The end of the run, in bold, as the last line, a blank line apart from
    // what the program left on screen.
    void writeEnding(std::string_view utf8);

    int rows() const { return rows_; }
    int columns() const { return columns_; }
    void resize(int rows, int columns);

    // Every line there is to show: the scrollback, oldest first, then the
    // screen's rows.
    std::size_t lineCount() const { return scrollback_.size() + std::size_t(rows_); }
    const Line &line(std::size_t index) const;
    std::size_t scrollbackLines() const { return scrollback_.size(); }
    // Lines dropped off the top of the scrollback so far: line i now is line
    // i + linesDropped() counted from the first line ever written.
    std::uint64_t linesDropped() const { return dropped_; }

    Position cursor() const { return cursor_; }
    bool cursorVisible() const { return cursorVisible_; }
    bool reverseVideo() const { return reverseVideo_; }
    // The program drew on the alternate screen, which has no scrollback.
    bool onAlternateScreen() const { return onAlternate_; }

    // What the terminal answers when a program asks for its name and version.
    void setVersion(std::string version) { version_ = std::move(version); }

    // Text from `from` up to, not including, `to`, in line indices as line()
    // counts them: UTF-8, rows joined by newlines unless continued, trailing
    // blanks dropped.
    std::string text(Position from, Position to) const;
    std::string allText() const;

    // What the keyboard sends to the program, as a terminal sends it: the
    // bytes go to `sink`.
    void setInputSink(std::function<void(std::string_view)> sink);
    void key(Key key, unsigned modifiers);
    void character(char32_t c, unsigned modifiers);
    // Pasted text, bracketed when the program asked for it; in brackets,
    // without the controls that could end them early or act as keys.
    void paste(std::string_view utf8);

private:
    struct Callbacks;
    friend struct Callbacks;

    // The screen's rows. The ordinary screen is a ring whose first row is
    // top_, so that scrolling all of it moves no line.
    Line &row(int index);
    const Line &row(int index) const;
    void unwindRing();
    Cell blank() const;
    void clearLine(Line &line);
    void scroll(int top, int bottom, int count);
    void pushScrollback(const Line &line);
    void put(const char32_t *chars, int width, Position at);
    void erase(int startRow, int endRow, int startColumn, int endColumn);
    void copyCells(Position dest, Position src);
    void resized(int rows, int columns, Position &delta);
    void feed(std::string_view bytes);
    // What the program wrote, with what libvterm 0.1.4 mishandles mended on
    // the way: see screen.cpp.
    void guard(std::string_view bytes);
    void step(char c);
    void flush();
    void escape();
    void controlSequence();
    void answer(std::string_view bytes);
    void charsetsChanged();
    // Where a restore left libvterm's cursor past the screen's edges, back
    // inside: see screen.cpp.
    void cursorBackOnScreen();

    VTerm *vt_;
    VTermState *state_;
    int rows_;
    int columns_;
    std::size_t capacity_;
    std::vector<Line> primary_;
    std::vector<Line> alternate_;
    bool onAlternate_ = false;
    int top_ = 0;
    std::deque<Line> scrollback_;
    Line spare_;  // the last line dropped from the scrollback, for reuse
    std::uint64_t dropped_ = 0;
    Position cursor_;
    bool cursorVisible_ = true;
    bool reverseVideo_ = false;
    bool wrapPending_ = false;
    // The last glyph ended one column short of the edge: a wide character
    // next wraps.
    bool wideWrapPending_ = false;
    Cell pen_;
    // The foreground as the program set it, which bold may brighten: its
    // index among the first eight colours, or -1.
    Color foreground_ = kDefault;
    int foregroundIndex_ = -1;
    bool concealed_ = false;
    bool savedConcealed_ = false;

    // Where the guard is in the program's escape sequences, which may be cut
    // anywhere: a sequence is held until it is whole.
    enum class Scan { Ground, Escape, ControlSequence, String };
    Scan scan_ = Scan::Ground;
    std::string sequence_;
    int sequencePart_ = 0;  // of a control sequence: leader, parameters, intermediates
    bool overlong_ = false;
    std::string pending_;  // passed on, not yet given to libvterm
    // libvterm has a character of some width to repeat.
    bool repeatable_ = false;
    bool originMode_ = false;
    int regionTop_ = 0;      // the scrolling region the program set, rows
    int regionBottom_ = 0;   // [top, bottom); 0: the whole screen
    bool leftRightMode_ = false;     // DECLRMM: CSI s sets margins
    bool leftRightMargins_ = false;  // and some are set
    struct Charsets {
        char designated[4] = {'B', 'B', 'B', 'B'};
        int shifted = 0;  // the set in GL
    };
    Charsets charsets_;
    Charsets savedCharsets_;
    std::string version_ = "terminalscreen";
    std::string partial_;   // the start of a UTF-8 character that the next piece may finish
    std::string sanitized_; // a piece made valid UTF-8, for libvterm
    std::function<void(std::string_view)> sink_;
};

} // namespace terminalscreen
