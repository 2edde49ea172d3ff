#include "screen.h"

#include <vterm.h>

#include <algorithm>
#include <utility>

namespace terminalscreen {
namespace {

constexpr std::string_view kReplacement = "\xef\xbf\xbd";  // U+FFFD

// How many bytes follow a UTF-8 lead byte; -1 for a byte that starts nothing.
int followingBytes(unsigned char lead)
{
    if (lead >= 0xc2 && lead <= 0xdf)
        return 1;
    if (lead >= 0xe0 && lead <= 0xef)
        return 2;
    if (lead >= 0xf0 && lead <= 0xf4)
        return 3;
    return -1;
}

// Whether `byte` may follow `sequence`, the start of a character: the second
// byte's range is narrower after some leads, which keeps out overlong forms,
// surrogates and code points past U+10FFFF.
bool continues(std::string_view sequence, unsigned char byte)
{
    if (sequence.size() == 1) {
        switch (static_cast<unsigned char>(sequence[0])) {
        case 0xe0: return byte >= 0xa0 && byte <= 0xbf;
        case 0xed: return byte >= 0x80 && byte <= 0x9f;
        case 0xf0: return byte >= 0x90 && byte <= 0xbf;
        case 0xf4: return byte >= 0x80 && byte <= 0x8f;
        default: break;
        }
    }
    return (byte & 0xc0) == 0x80;
}

void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xc0 | (c >> 6));
        out += char(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += char(0xe0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    } else {
        out += char(0xf0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3f));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    }
}

bool isBlank(const Cell &cell)
{
    return (cell.base == U' ' || cell.base == 0) && cell.width == 1 && cell.mark == 0
        && cell.background == kDefault && !(cell.attributes & (Reverse | Underline | Strike));
}

} // namespace

// libvterm's state calls these as it reads what the program wrote.
struct Screen::Callbacks {
    static Screen &self(void *user) { return *static_cast<Screen *>(user); }

    static int putglyph(VTermGlyphInfo *info, VTermPos pos, void *user)
    {
        Screen &s = self(user);
        s.put(reinterpret_cast<const char32_t *>(info->chars), info->width, {pos.row, pos.col});
        s.repeatable_ = info->width > 0;
        return 1;
    }

    static int movecursor(VTermPos pos, VTermPos, int visible, void *user)
    {
        Screen &s = self(user);
        // libvterm 0.1.4 may report a place just past the edge (after some
        // moves in origin mode, or on a screen of one row): the cursor shows
        // on the screen.
        s.cursor_ = {std::clamp(pos.row, 0, s.rows_ - 1), std::clamp(pos.col, 0, s.columns_ - 1)};
        s.cursorVisible_ = visible;
        // Still on the last column after writing there: the next character
        // wraps. Anywhere else, the program moved on by itself.
        if (pos.col != s.columns_ - 1)
            s.wrapPending_ = s.wideWrapPending_ = false;
        return 1;
    }

    static int scrollrect(VTermRect rect, int downward, int rightward, void *user)
    {
        Screen &s = self(user);
        if (rightward != 0 || rect.start_col != 0 || rect.end_col != s.columns_)
            return 0;  // across: moved and erased cell by cell
        s.scroll(rect.start_row, rect.end_row, downward);
        return 1;
    }

    static int moverect(VTermRect dest, VTermRect src, void *user)
    {
        Screen &s = self(user);
        // Overlapping moves copy away from the side they move to.
        const int rows = dest.end_row - dest.start_row;
        const int columns = dest.end_col - dest.start_col;
        const bool backwards = dest.start_row > src.start_row
            || (dest.start_row == src.start_row && dest.start_col > src.start_col);
        for (int i = 0; i < rows; ++i) {
            const int r = backwards ? rows - 1 - i : i;
            for (int j = 0; j < columns; ++j) {
                const int c = backwards ? columns - 1 - j : j;
                s.copyCells({dest.start_row + r, dest.start_col + c}, {src.start_row + r, src.start_col + c});
            }
        }
        return 1;
    }

    static int erase(VTermRect rect, int, void *user)
    {
        self(user).erase(rect.start_row, rect.end_row, rect.start_col, rect.end_col);
        return 1;
    }

    static int initpen(void *user)
    {
        Screen &s = self(user);
        s.pen_ = Cell {};
        s.foreground_ = kDefault;
        s.foregroundIndex_ = -1;
        s.concealed_ = false;
        return 1;
    }

    static Color color(Screen &s, VTermColor value)
    {
        if (VTERM_COLOR_IS_DEFAULT_FG(&value) || VTERM_COLOR_IS_DEFAULT_BG(&value))
            return kDefault;
        vterm_state_convert_color_to_rgb(s.state_, &value);
        return (Color(value.rgb.red) << 16) | (Color(value.rgb.green) << 8) | value.rgb.blue;
    }

    // Bold with one of the first eight colours shows its bright twin, as in
    // xterm, so that bold black on black stays legible. (libvterm's own
    // setting for it keeps the bright one once bold is off.)
    static void setForeground(Screen &s)
    {
        if ((s.pen_.attributes & Bold) && s.foregroundIndex_ >= 0) {
            VTermColor bright;
            vterm_color_indexed(&bright, std::uint8_t(s.foregroundIndex_ + 8));
            s.pen_.foreground = color(s, bright);
        } else {
            s.pen_.foreground = s.foreground_;
        }
    }

    static int setpenattr(VTermAttr attribute, VTermValue *value, void *user)
    {
        Screen &s = self(user);
        const auto flag = [&](std::uint8_t bit, bool on) {
            s.pen_.attributes = on ? (s.pen_.attributes | bit) : (s.pen_.attributes & ~bit);
        };
        switch (attribute) {
        case VTERM_ATTR_BOLD:
            flag(Bold, value->boolean);
            setForeground(s);
            break;
        case VTERM_ATTR_UNDERLINE: flag(Underline, value->number != 0); break;
        case VTERM_ATTR_ITALIC: flag(Italic, value->boolean); break;
        case VTERM_ATTR_REVERSE: flag(Reverse, value->boolean); break;
        case VTERM_ATTR_STRIKE: flag(Strike, value->boolean); break;
        case VTERM_ATTR_FOREGROUND:
            s.foreground_ = color(s, value->color);
            s.foregroundIndex_ = VTERM_COLOR_IS_INDEXED(&value->color) && !VTERM_COLOR_IS_DEFAULT_FG(&value->color)
                    && value->color.indexed.idx < 8
                ? value->color.indexed.idx
                : -1;
            setForeground(s);
            break;
        case VTERM_ATTR_BACKGROUND: s.pen_.background = color(s, value->color); break;
        default: break;  // blinking and other fonts: shown plain
        }
        return 1;
    }

    static int settermprop(VTermProp property, VTermValue *value, void *user)
    {
        Screen &s = self(user);
        switch (property) {
        case VTERM_PROP_CURSORVISIBLE:
            s.cursorVisible_ = value->boolean;
            break;
        case VTERM_PROP_REVERSE:
            s.reverseVideo_ = value->boolean;
            break;
        case VTERM_PROP_ALTSCREEN:
            if (bool(value->boolean) != s.onAlternate_) {
                s.onAlternate_ = value->boolean;
                if (s.onAlternate_)
                    s.erase(0, s.rows_, 0, s.columns_);
            }
            break;
        default:
            break;  // the title is the window's own; the rest has no use here
        }
        return 1;
    }

    static int resize(int rows, int columns, VTermPos *delta, void *user)
    {
        Position moved {delta->row, delta->col};
        self(user).resized(rows, columns, moved);
        delta->row = moved.row;
        delta->col = moved.column;
        return 1;
    }

    static int bell(void *) { return 1; }

    static void output(const char *bytes, size_t length, void *user)
    {
        Screen &s = self(user);
        if (s.sink_)
            s.sink_(std::string_view(bytes, length));
    }
};

Screen::Screen(int rows, int columns, std::size_t scrollback)
    : vt_(vterm_new(rows, columns)),
      state_(vterm_obtain_state(vt_)),
      rows_(rows),
      columns_(columns),
      capacity_(scrollback)
{
    static const VTermStateCallbacks callbacks = {
        Callbacks::putglyph, Callbacks::movecursor, Callbacks::scrollrect, Callbacks::moverect,
        Callbacks::erase, Callbacks::initpen, Callbacks::setpenattr, Callbacks::settermprop,
        Callbacks::bell, Callbacks::resize, nullptr,
    };
    for (auto *screen : {&primary_, &alternate_}) {
        screen->resize(std::size_t(rows_));
        for (Line &line : *screen)
            line.cells.assign(std::size_t(columns_), Cell {});
    }
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, Callbacks::output, this);
    vterm_state_set_callbacks(state_, &callbacks, this);
    vterm_state_reset(state_, 1);
}

Screen::~Screen()
{
    vterm_free(vt_);
}

const Line &Screen::line(std::size_t index) const
{
    if (index < scrollback_.size())
        return scrollback_[index];
    return row(int(index - scrollback_.size()));
}

Line &Screen::row(int index)
{
    return const_cast<Line &>(std::as_const(*this).row(index));
}

const Line &Screen::row(int index) const
{
    if (onAlternate_)
        return alternate_[std::size_t(index)];
    // Every character goes through here: no division.
    const int ring = top_ + index;
    return primary_[std::size_t(ring < rows_ ? ring : ring - rows_)];
}

void Screen::unwindRing()
{
    std::rotate(primary_.begin(), primary_.begin() + top_, primary_.end());
    top_ = 0;
}

void Screen::write(std::string_view bytes)
{
    // libvterm gets valid UTF-8 only: a byte that fits no character, or a
    // character broken off by something else, shows as one U+FFFD, where it
    // was written, as terminals show it.
    sanitized_.clear();
    sanitized_.reserve(bytes.size() + 8);
    for (std::size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (!partial_.empty()) {
            if (continues(partial_, byte)) {
                partial_ += char(byte);
                ++i;
                if (int(partial_.size()) == followingBytes(static_cast<unsigned char>(partial_[0])) + 1) {
                    sanitized_ += partial_;
                    partial_.clear();
                }
                continue;
            }
            sanitized_ += kReplacement;
            partial_.clear();
            continue;  // the byte starts afresh
        }
        if (byte < 0x80) {
            // Plain ASCII runs are copied whole.
            std::size_t end = i + 1;
            while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) < 0x80)
                ++end;
            sanitized_.append(bytes.substr(i, end - i));
            i = end;
            continue;
        }
        if (followingBytes(byte) > 0)
            partial_ += char(byte);
        else
            sanitized_ += kReplacement;
        ++i;
    }
    guard(sanitized_);
}

void Screen::endOfOutput()
{
    if (!partial_.empty()) {
        partial_.clear();
        guard(kReplacement);
    }
}

void Screen::feed(std::string_view bytes)
{
    if (!bytes.empty())
        vterm_input_write(vt_, bytes.data(), bytes.size());
}

// libvterm 0.1.4 has faults that a program's output can reach, and no newer
// release is at hand, so what the program writes passes a guard first. It
// follows libvterm's own reading of escape sequences, holds a sequence until
// it is whole, and hands libvterm everything it does not need to mend as it
// came:
//  - REP (CSI n b) with no character of some width before it makes libvterm
//    loop for ever: it is dropped.
//  - DECSTBM's parameters are kept inside the screen, and a resize sets the
//    region again (see resize()).
//  - ESC 8 restores the cursor where ESC 7 saved it even if the screen has
//    become smaller since, and libvterm's next character, tab, tab stop or
//    line attribute indexes its tables with that row or column: the cursor
//    is brought back inside, as xterm brings it. (CSI ? 1048 l and
//    CSI ? 1049 l restore it too, but as control sequences, which libvterm
//    bounds itself; it takes CSI s for margins, never for a save, and CSI u
//    for nothing.)
//  - What libvterm leaves out: a cursor position reported inside the region
//    in origin mode, the tertiary attributes and the version, concealed
//    text, the character sets that ESC 8 restores, the scrollback that ED 3
//    erases, and the 80/132-column switch, which clears and homes while the
//    width stays.
namespace {

constexpr std::size_t kLongestSequence = 256;

bool isSpecialInGround(unsigned char byte)
{
    return byte == 0x1b || byte == 0x0e || byte == 0x0f;
}

// A control sequence's parts: "ESC [" leader? parameters intermediates final.
struct Sequence {
    char leader = 0;
    std::vector<int> parameters;  // -1 where one is missing; subparameters left out
    std::string intermediates;
    char final = 0;

    int parameter(std::size_t i, int missing) const
    {
        return i < parameters.size() && parameters[i] >= 0 ? parameters[i] : missing;
    }
};

Sequence parse(std::string_view bytes)
{
    Sequence sequence;
    std::size_t i = 2;
    if (i < bytes.size() && bytes[i] >= 0x3c && bytes[i] <= 0x3f)
        sequence.leader = bytes[i++];
    int value = -1;
    bool sub = false;
    for (; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c >= '0' && c <= '9') {
            if (!sub)
                value = std::min(value < 0 ? 0 : value, 100000) * 10 + (c - '0');
        } else if (c == ':') {
            sub = true;
        } else if (c == ';') {
            sequence.parameters.push_back(value);
            value = -1;
            sub = false;
        } else {
            break;
        }
    }
    if (value >= 0 || !sequence.parameters.empty() || sub)
        sequence.parameters.push_back(value);
    for (; i + 1 < bytes.size(); ++i)
        sequence.intermediates += bytes[i];
    sequence.final = bytes.back();
    return sequence;
}

} // namespace

void Screen::guard(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        if (scan_ == Scan::Ground) {
            std::size_t end = i;
            while (end < bytes.size() && !isSpecialInGround(static_cast<unsigned char>(bytes[end])))
                ++end;
            pending_.append(bytes.substr(i, end - i));
            i = end;
            if (i == bytes.size())
                break;
        }
        step(bytes[i++]);
    }
    flush();
}

void Screen::flush()
{
    feed(pending_);
    pending_.clear();
}

void Screen::answer(std::string_view bytes)
{
    // After whatever the program asked before. The question itself is not
    // libvterm's: a CAN in its place ends a string it interrupted, as its
    // ESC would have.
    pending_ += '\x18';
    flush();
    if (sink_)
        sink_(bytes);
}

void Screen::step(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0x1b) {
        // A sequence not yet whole is abandoned, by libvterm as by us.
        sequence_.assign(1, c);
        scan_ = Scan::Escape;
        sequencePart_ = 0;
        overlong_ = false;
        return;
    }
    if (byte == 0x18 || byte == 0x1a) {  // CAN, SUB: no sequence
        sequence_.clear();
        scan_ = Scan::Ground;
        sequencePart_ = 0;
        overlong_ = false;
        pending_ += c;
        return;
    }
    if (byte < 0x20 || byte == 0x7f) {
        // Controls act within sequences too, as they come.
        if (scan_ == Scan::String && byte == 0x07) {
            scan_ = Scan::Ground;
        } else if (scan_ != Scan::String && (byte == 0x0e || byte == 0x0f)) {
            flush();
            charsets_.shifted = byte == 0x0e ? 1 : 0;
        }
        pending_ += c;
        return;
    }
    switch (scan_) {
    case Scan::Ground:
    case Scan::String:
        pending_ += c;
        return;
    case Scan::Escape:
        if (byte >= 0x80) {
            pending_ += c;  // libvterm passes over it there
            return;
        }
        if (byte < 0x30) {
            if (sequence_.size() < kLongestSequence)
                sequence_ += c;  // an intermediate
            return;
        }
        sequence_ += c;
        if (sequence_.size() == 2 && c == '[') {
            scan_ = Scan::ControlSequence;
            return;
        }
        if (sequence_.size() == 2 && std::string_view("]P_^X").find(c) != std::string_view::npos) {
            pending_ += sequence_;
            sequence_.clear();
            scan_ = Scan::String;
            return;
        }
        scan_ = Scan::Ground;
        escape();
        return;
    case Scan::ControlSequence: {
        // Leader, parameters, intermediates, final, in that order, as
        // libvterm reads them; any other byte ends the sequence unread.
        const int part = (byte >= 0x3c && byte <= 0x3f && sequence_.size() == 2) ? 0
            : ((byte >= '0' && byte <= '9') || byte == ';' || byte == ':') ? 1
            : (byte >= 0x20 && byte <= 0x2f) ? 2
            : (byte >= 0x40 && byte <= 0x7e) ? 3 : 4;
        if (part <= 2 && part >= sequencePart_) {
            sequencePart_ = part;
            if (sequence_.size() < kLongestSequence)
                sequence_ += c;
            else
                overlong_ = true;
            return;
        }
        scan_ = Scan::Ground;
        sequencePart_ = 0;
        if (part == 3 && !std::exchange(overlong_, false)) {
            sequence_ += c;
            controlSequence();
        } else if (part == 3) {
            sequence_.clear();  // far too long to mean anything
            pending_ += '\x18';
        } else {
            overlong_ = false;
            pending_ += std::exchange(sequence_, {});
            pending_ += c;
        }
        return;
    }
    }
}

void Screen::escape()
{
    const std::string sequence = std::exchange(sequence_, {});
    const char final = sequence.back();
    if (sequence.size() == 3 && sequence[1] == '#' && final == '8') {
        // DECALN fills the screen with E but leaves libvterm nothing to
        // repeat.
        flush();
        const bool repeatable = repeatable_;
        feed(sequence);
        repeatable_ = repeatable;
        return;
    }
    pending_ += sequence;
    if (sequence.size() == 3 && std::string_view("()*+").find(sequence[1]) != std::string_view::npos) {
        flush();
        charsets_.designated[std::string_view("()*+").find(sequence[1])] = final;
    } else if (sequence.size() == 2 && (final == 'n' || final == 'o')) {
        flush();
        charsets_.shifted = final == 'n' ? 2 : 3;
    } else if (sequence.size() == 2 && final == '7') {
        savedCharsets_ = charsets_;
        savedConcealed_ = concealed_;
    } else if (sequence.size() == 2 && final == '8') {
        flush();
        cursorBackOnScreen();
        charsets_ = savedCharsets_;
        concealed_ = savedConcealed_;
        charsetsChanged();
    } else if (sequence.size() == 2 && final == 'c') {
        flush();
        charsets_ = savedCharsets_ = {};
        originMode_ = concealed_ = savedConcealed_ = leftRightMode_ = leftRightMargins_ = false;
        regionTop_ = regionBottom_ = 0;
    }
}

void Screen::cursorBackOnScreen()
{
    // A move by as far as the cursor lies past the edge: libvterm bounds the
    // cursor to the screen after any control sequence (to the margins in
    // origin mode), the column too once the row is inside.
    VTermPos at {};
    vterm_state_get_cursorpos(state_, &at);
    if (at.row >= rows_)
        feed("\x1b[" + std::to_string(at.row - rows_ + 1) + 'A');
    else if (at.col >= columns_)
        feed("\x1b[" + std::to_string(at.col - columns_ + 1) + 'D');
}

void Screen::charsetsChanged()
{
    std::string bytes;
    for (int g = 0; g < 4; ++g)
        bytes += std::string {'\x1b', "()*+"[g], charsets_.designated[g]};
    static constexpr const char *shifts[] = {"\x0f", "\x0e", "\x1bn", "\x1bo"};
    bytes += shifts[charsets_.shifted];
    feed(bytes);
}

void Screen::controlSequence()
{
    const std::string bytes = std::exchange(sequence_, {});
    const Sequence sequence = parse(bytes);
    const bool plain = sequence.leader == 0 && sequence.intermediates.empty();
    const char final = sequence.final;

    if (plain && final == 'b') {
        // REP: libvterm repeats the last character by its width, and with
        // none, or one of no width, it never gets past the cursor.
        flush();
        feed(repeatable_ ? std::string_view(bytes) : std::string_view("\x18"));
        return;
    }
    if (plain && final == 'r') {
        // DECSTBM, inside the screen.
        const int top = std::clamp(sequence.parameter(0, 1), 1, rows_);
        const int bottom = std::clamp(sequence.parameter(1, rows_), 1, rows_);
        const bool whole = top >= bottom || (top == 1 && bottom == rows_);
        regionTop_ = whole ? 0 : top - 1;
        regionBottom_ = whole ? 0 : bottom;
        pending_ += whole ? std::string("\x1b[r") : "\x1b[" + std::to_string(top) + ';' + std::to_string(bottom) + 'r';
        return;
    }
    if (plain && final == 's' && leftRightMode_) {
        // DECSLRM, inside the screen likewise.
        const int left = std::clamp(sequence.parameter(0, 1), 1, columns_);
        const int right = std::clamp(sequence.parameter(1, columns_), 1, columns_);
        const bool whole = left >= right || (left == 1 && right == columns_);
        leftRightMargins_ = !whole;
        pending_ += whole ? std::string("\x1b[s") : "\x1b[" + std::to_string(left) + ';' + std::to_string(right) + 's';
        return;
    }
    if (plain && final == 'n' && sequence.parameter(0, 0) == 6 && originMode_ && regionBottom_ != 0) {
        // Where the cursor is, counted from the region's top in origin mode.
        flush();
        VTermPos at {};
        vterm_state_get_cursorpos(state_, &at);
        answer("\x1b[" + std::to_string(std::max(at.row - regionTop_, 0) + 1) + ';' + std::to_string(at.col + 1) + 'R');
        return;
    }
    if (sequence.leader == '=' && sequence.intermediates.empty() && final == 'c' && sequence.parameter(0, 0) == 0) {
        answer("\x1bP!|00000000\x1b\\");  // tertiary attributes: the unit's id
        return;
    }
    if (sequence.leader == '>' && sequence.intermediates.empty() && final == 'q' && sequence.parameter(0, 0) == 0) {
        answer("\x1bP>|" + version_ + "\x1b\\");
        return;
    }
    pending_ += bytes;
    if (plain && final == 'J' && sequence.parameter(0, 0) == 3) {
        // ED 3, which clear(1) sends: the scrollback goes, as in xterm
        // (libvterm keeps none of its own to clear).
        flush();
        dropped_ += scrollback_.size();
        scrollback_.clear();
    } else if (plain && final == 'm') {
        // SGR 8 and 28, concealed text, which libvterm does not keep: the
        // colours' own parameters are passed over.
        bool concealed = concealed_;
        const auto &p = sequence.parameters;
        if (p.empty())
            concealed = false;
        for (std::size_t i = 0; i < p.size(); ++i) {
            if (p[i] <= 0 || p[i] == 28)
                concealed = false;
            else if (p[i] == 8)
                concealed = true;
            else if ((p[i] == 38 || p[i] == 48 || p[i] == 58) && i + 1 < p.size())
                i += p[i + 1] == 5 ? 2 : p[i + 1] == 2 ? 4 : 0;
        }
        if (concealed != concealed_) {
            flush();
            concealed_ = concealed;
        }
    } else if (sequence.leader == '?' && sequence.intermediates.empty() && (final == 'h' || final == 'l')) {
        for (const int mode : sequence.parameters) {
            if (mode == 6) {
                originMode_ = final == 'h';
            } else if (mode == 69) {
                leftRightMode_ = final == 'h';
                leftRightMargins_ = false;  // turned off or on, the margins are the screen's
            } else if (mode == 3) {
                // DECCOLM: the width is the window's, but the screen clears
                // and the cursor goes home, the region with it.
                flush();
                regionTop_ = regionBottom_ = 0;
                feed("\x1b[r\x1b[2J\x1b[H");
            }
        }
    }
}

void Screen::writeEnding(std::string_view utf8)
{
    endOfOutput();
    // A sequence the program left unfinished ends here, and so do the modes
    // that would garble the line: a drawing character set, insert mode,
    // origin mode, margins, no wrapping, concealed text.
    sequence_.clear();
    scan_ = Scan::Ground;
    sequencePart_ = 0;
    overlong_ = false;
    guard("\x1b[4l\x1b[?6l\x1b[?69l\x1b[?7h\x1b(B\x0f\x1b[0m");
    // Back to the ordinary screen, where the cursor is the one it kept.
    if (onAlternate_)
        guard("\x1b[?1049l");
    // The cursor goes to the first free row under what is shown, so that
    // the end line stays the last one, a blank line apart.
    int lastUsed = -1;
    for (int r = 0; r < rows_; ++r) {
        const auto &cells = row(r).cells;
        if (std::any_of(cells.begin(), cells.end(), [](const Cell &cell) { return !isBlank(cell); }))
            lastUsed = r;
    }
    const bool nothingShown = lastUsed < 0 && scrollback_.empty();
    const int from = std::max(lastUsed, cursor_.row);
    // The whole height to scroll in, plain text.
    std::string bytes = "\x1b[r\x1b[0m\x1b[" + std::to_string(from + 1) + ";1H";
    if (!nothingShown)
        bytes += lastUsed == from ? "\r\n\r\n" : "\r\n";
    bytes += "\x1b[1m";
    bytes += utf8;
    bytes += "\x1b[0m";
    guard(bytes);
}

Cell Screen::blank() const
{
    Cell cell;
    cell.background = pen_.background;
    return cell;
}

void Screen::clearLine(Line &line)
{
    const Cell cell = blank();
    const bool plain = cell.background == kDefault;
    std::fill(line.cells.begin(), line.cells.begin() + (plain ? line.used : columns_), cell);
    line.used = plain ? 0 : columns_;
    line.continued = line.shortOfAWide = false;
}

void Screen::pushScrollback(const Line &line)
{
    // A copy of what the line shows, without its trailing blanks unless the
    // next line continues it, in the storage of the line that the scrollback
    // drops, if it is full.
    auto end = line.cells.begin() + line.used;
    // (The row the cursor waits to wrap from may be continued yet.)
    const bool mayContinue = line.continued || (wrapPending_ && &line == &row(cursor_.row));
    while (!mayContinue && end != line.cells.begin() && isBlank(*(end - 1)))
        --end;
    if (capacity_ == 0) {
        ++dropped_;
        return;
    }
    if (scrollback_.size() >= capacity_) {
        spare_ = std::move(scrollback_.front());
        scrollback_.pop_front();
        ++dropped_;
    }
    Line kept = std::move(spare_);
    kept.cells.assign(line.cells.begin(), end);
    kept.used = int(kept.cells.size());
    kept.continued = line.continued;
    kept.shortOfAWide = line.shortOfAWide;
    scrollback_.push_back(std::move(kept));
}

void Screen::scroll(int top, int bottom, int count)
{
    top = std::max(top, 0);
    bottom = std::min(bottom, rows_);
    const int height = bottom - top;
    if (count == 0 || height <= 0)
        return;
    const int distance = std::min(std::abs(count), height);
    if (count > 0) {
        // Up: the lines at the top go, into the scrollback when they leave
        // the ordinary screen at its very top.
        const bool keep = top == 0 && !onAlternate_;
        for (int r = top; r < top + distance; ++r) {
            if (keep)
                pushScrollback(row(r));
            clearLine(row(r));
        }
        if (!onAlternate_ && top == 0 && bottom == rows_) {
            top_ = (top_ + distance) % rows_;  // the cleared rows are now the last
            return;
        }
        for (int r = top; r + distance < bottom; ++r)
            std::swap(row(r), row(r + distance));
    } else {
        for (int r = bottom - distance; r < bottom; ++r)
            clearLine(row(r));
        for (int r = bottom - 1; r - distance >= top; --r)
            std::swap(row(r), row(r - distance));
    }
}

void Screen::put(const char32_t *chars, int width, Position at)
{
    if (at.row < 0 || at.row >= rows_ || at.column < 0 || at.column >= columns_)
        return;
    if (width == 0 && chars[0] && wrapPending_ && at.column == 0 && at.row > 0) {
        // A mark read apart from the character in the last column, which
        // libvterm no longer joins once it has wrapped: it belongs there.
        auto &above = row(at.row - 1).cells;
        std::size_t last = above.size() - 1;
        if (above[last].width == 0 && last > 0)
            --last;
        if (!above[last].mark)
            above[last].mark = chars[0];
        return;
    }
    if (at.column == 0 && (wrapPending_ || (width == 2 && wideWrapPending_))) {
        // The line before goes on here; on a screen of one row, it has just
        // gone up into the scrollback.
        Line *before = at.row > 0 ? &row(at.row - 1)
            : (!onAlternate_ && !scrollback_.empty() ? &scrollback_.back() : nullptr);
        if (before) {
            before->continued = true;
            before->shortOfAWide = !wrapPending_;
        }
    }
    Line &line = row(at.row);
    auto &cells = line.cells;
    const auto column = std::size_t(at.column);
    // Writing over half of a wide character blanks its other half.
    if (cells[column].width == 0 && column > 0)
        cells[column - 1] = blank();
    const std::size_t covered = column + std::size_t(std::max(width, 1));
    if (covered < cells.size() && cells[covered].width == 0)
        cells[covered] = blank();

    Cell &cell = cells[column];
    cell = pen_;
    if (concealed_)
        cell.attributes |= Conceal;
    cell.base = chars[0];
    cell.mark = chars[0] ? chars[1] : 0;
    cell.width = std::uint8_t(width);
    if (width == 2 && column + 1 < cells.size()) {
        Cell &half = cells[column + 1];
        half = cell;
        half.base = 0;
        half.mark = 0;
        half.width = 0;
    }
    line.used = std::max(line.used, std::min(at.column + std::max(width, 1), columns_));
    wrapPending_ = at.column + width >= columns_;
    wideWrapPending_ = width > 0 && at.column + width == columns_ - 1;
}

void Screen::erase(int startRow, int endRow, int startColumn, int endColumn)
{
    const Cell cell = blank();
    for (int r = std::max(startRow, 0); r < std::min(endRow, rows_); ++r) {
        Line &line = row(r);
        const int from = std::max(startColumn, 0);
        const int to = std::min(endColumn, columns_);
        if (from >= to)
            break;
        std::fill(line.cells.begin() + from, line.cells.begin() + to, cell);
        if (cell.background != kDefault)
            line.used = std::max(line.used, to);
        if (to == columns_)
            line.continued = line.shortOfAWide = false;
    }
}

void Screen::copyCells(Position dest, Position src)
{
    // Only on the screen, whatever libvterm asks.
    const auto inside = [this](Position p) {
        return p.row >= 0 && p.row < rows_ && p.column >= 0 && p.column < columns_;
    };
    if (!inside(dest) || !inside(src))
        return;
    Line &to = row(dest.row);
    to.cells[std::size_t(dest.column)] = row(src.row).cells[std::size_t(src.column)];
    to.used = std::max(to.used, std::min(dest.column + 2, columns_));
}

void Screen::resize(int rows, int columns)
{
    rows = std::max(rows, 1);
    columns = std::max(columns, 1);
    if (rows == rows_ && columns == columns_)
        return;
    vterm_set_size(vt_, rows, columns);
    VTermPos cursor {};
    vterm_state_get_cursorpos(state_, &cursor);
    cursor_ = {std::clamp(cursor.row, 0, rows_ - 1), std::clamp(cursor.col, 0, columns_ - 1)};
    if (regionBottom_ != 0 || leftRightMargins_) {
        // Margins set for the old size go, as in xterm: libvterm 0.1.4
        // keeps a region that reaches past a smaller screen, and its next
        // scroll moves memory by a negative size. Setting them homes the
        // cursor, so the cursor goes back where it was.
        guard(std::string(regionBottom_ != 0 ? "\x1b[r" : "") + (leftRightMargins_ ? "\x1b[s" : "") + "\x1b["
              + std::to_string(cursor_.row + 1) + ';' + std::to_string(cursor_.column + 1) + 'H');
    }
}

void Screen::resized(int rows, int columns, Position &delta)
{
    unwindRing();
    for (auto *screen : {&primary_, &alternate_}) {
        auto &lines = *screen;
        if (rows < rows_) {
            // Rows go from the top while the cursor would fall off the bottom.
            const int fromTop = std::clamp(cursor_.row - rows + 1, 0, rows_ - rows);
            for (int r = 0; r < fromTop; ++r) {
                if (screen == &primary_)
                    pushScrollback(lines[std::size_t(r)]);
            }
            lines.erase(lines.begin(), lines.begin() + fromTop);
            lines.resize(std::size_t(rows));
            if ((screen == &alternate_) == onAlternate_)
                delta.row -= fromTop;
        }
        for (Line &line : lines) {
            line.cells.resize(std::size_t(columns), Cell {});
            line.used = std::min(line.used, columns);
        }
        // Taller: the ordinary screen takes back the lines that went up
        // into the scrollback, as far as there are any.
        if (screen == &primary_ && rows > rows_) {
            const std::size_t back = std::min(scrollback_.size(), std::size_t(rows - rows_));
            for (std::size_t i = 0; i < back; ++i) {
                Line line = std::move(scrollback_.back());
                scrollback_.pop_back();
                line.cells.resize(std::size_t(columns), Cell {});
                line.used = std::min(int(line.cells.size()), columns);
                lines.insert(lines.begin(), std::move(line));
            }
            if (!onAlternate_)
                delta.row += int(back);
        }
        while (lines.size() < std::size_t(rows)) {
            Line line;
            line.cells.assign(std::size_t(columns), Cell {});
            lines.push_back(std::move(line));
        }
        // A wide character cut in half by the new edge goes.
        for (Line &line : lines)
            if (!line.cells.empty() && line.cells.back().width == 2)
                line.cells.back() = Cell {};
    }
    rows_ = rows;
    columns_ = columns;
}

std::string Screen::text(Position from, Position to) const
{
    std::string out;
    const int last = int(lineCount());
    for (int r = std::max(from.row, 0); r <= std::min(to.row, last - 1); ++r) {
        const Line &l = line(std::size_t(r));
        const int begin = r == from.row ? from.column : 0;
        const int end = r == to.row ? std::min<int>(to.column, int(l.cells.size())) : int(l.cells.size());
        std::string row;
        for (int c = std::max(begin, 0); c < end; ++c) {
            const Cell &cell = l.cells[std::size_t(c)];
            if (cell.width == 0)
                continue;
            appendUtf8(row, cell.base ? cell.base : U' ');
            if (cell.mark)
                appendUtf8(row, cell.mark);
        }
        const bool joined = l.continued && r != to.row;
        if (!joined)
            row.erase(row.find_last_not_of(' ') + 1);
        else if (l.shortOfAWide && !row.empty() && end == int(l.cells.size()))
            row.pop_back();  // the column a wide character did not fit in
        out += row;
        if (r != to.row && !joined)
            out += '\n';
    }
    return out;
}

std::string Screen::allText() const
{
    std::string all = text({0, 0}, {int(lineCount()) - 1, columns_});
    // The rows under the last one written hold nothing.
    all.erase(all.find_last_not_of('\n') + 1);
    return all;
}

void Screen::setInputSink(std::function<void(std::string_view)> sink)
{
    sink_ = std::move(sink);
}

void Screen::key(Key key, unsigned modifiers)
{
    static constexpr VTermKey keys[] = {
        VTERM_KEY_ENTER, VTERM_KEY_TAB, VTERM_KEY_BACKSPACE, VTERM_KEY_ESCAPE,
        VTERM_KEY_UP, VTERM_KEY_DOWN, VTERM_KEY_LEFT, VTERM_KEY_RIGHT,
        VTERM_KEY_INS, VTERM_KEY_DEL, VTERM_KEY_HOME, VTERM_KEY_END,
        VTERM_KEY_PAGEUP, VTERM_KEY_PAGEDOWN,
    };
    const auto index = static_cast<int>(key);
    const VTermKey code = key >= Key::F1 ? VTermKey(VTERM_KEY_FUNCTION(1 + index - int(Key::F1))) : keys[index];
    vterm_keyboard_key(vt_, code, VTermModifier(modifiers));
}

void Screen::character(char32_t c, unsigned modifiers)
{
    // Control with a letter or one of @[\\]^_, with space or / or ?: the
    // control byte, as xterm sends it (libvterm 0.1.4 sends CSI u for some),
    // after an ESC for Alt.
    if (modifiers & Control) {
        char byte = 0;
        bool control = true;
        if (c >= U'a' && c <= U'z')
            byte = char(c - U'a' + 1);
        else if (c >= U'@' && c <= U'_')
            byte = char(c - U'@');
        else if (c == U' ' || c == U'2')
            byte = 0;
        else if (c == U'/')
            byte = 0x1f;
        else if (c == U'?')
            byte = 0x7f;
        else
            control = false;
        if (control) {
            if (sink_)
                sink_(modifiers & Alt ? std::string {'\x1b', byte} : std::string(1, byte));
            return;
        }
    }
    vterm_keyboard_unichar(vt_, c, VTermModifier(modifiers));
}

void Screen::paste(std::string_view utf8)
{
    // Whether the program asked for brackets: libvterm writes the opening
    // one only then.
    std::string opening;
    auto sink = std::exchange(sink_, [&opening](std::string_view bytes) { opening.append(bytes); });
    vterm_keyboard_start_paste(vt_);
    sink_ = std::move(sink);
    const bool bracketed = !opening.empty();

    // A terminal sends Enter as a carriage return; so does a pasted newline.
    // In brackets, the program takes the text as text, unless the text
    // closes them: there, as in xterm, no control goes but tab and the line
    // ends, so that neither ESC [ 201 ~ nor a Ctrl+C, Ctrl+D or Ctrl+U
    // pasted can act as keys.
    std::string bytes = opening;
    bytes.reserve(opening.size() + utf8.size() + 6);
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
            continue;
        if (byte == '\n' || byte == '\r')
            bytes += '\r';
        else if (!bracketed || (byte >= 0x20 && byte != 0x7f) || byte == '\t')
            bytes += char(byte);
    }
    sink = std::exchange(sink_, [&bytes](std::string_view closing) { bytes.append(closing); });
    vterm_keyboard_end_paste(vt_);
    sink_ = std::move(sink);
    if (sink_)
        sink_(bytes);
}

} // namespace terminalscreen
