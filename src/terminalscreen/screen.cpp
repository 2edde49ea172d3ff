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
        self(user).put(reinterpret_cast<const char32_t *>(info->chars), info->width, {pos.row, pos.col});
        return 1;
    }

    static int movecursor(VTermPos pos, VTermPos, int visible, void *user)
    {
        Screen &s = self(user);
        s.cursor_ = {pos.row, pos.col};
        s.cursorVisible_ = visible;
        // Still on the last column after writing there: the next character
        // wraps. Anywhere else, the program moved on by itself.
        if (pos.col != s.columns_ - 1)
            s.wrapPending_ = false;
        s.changed_ = true;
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
        return 1;
    }

    static Color color(Screen &s, VTermColor value)
    {
        if (VTERM_COLOR_IS_DEFAULT_FG(&value) || VTERM_COLOR_IS_DEFAULT_BG(&value))
            return kDefault;
        vterm_state_convert_color_to_rgb(s.state_, &value);
        return (Color(value.rgb.red) << 16) | (Color(value.rgb.green) << 8) | value.rgb.blue;
    }

    static int setpenattr(VTermAttr attribute, VTermValue *value, void *user)
    {
        Screen &s = self(user);
        const auto flag = [&](std::uint8_t bit, bool on) {
            s.pen_.attributes = on ? (s.pen_.attributes | bit) : (s.pen_.attributes & ~bit);
        };
        switch (attribute) {
        case VTERM_ATTR_BOLD: flag(Bold, value->boolean); break;
        case VTERM_ATTR_UNDERLINE: flag(Underline, value->number != 0); break;
        case VTERM_ATTR_ITALIC: flag(Italic, value->boolean); break;
        case VTERM_ATTR_REVERSE: flag(Reverse, value->boolean); break;
        case VTERM_ATTR_STRIKE: flag(Strike, value->boolean); break;
        case VTERM_ATTR_FOREGROUND: s.pen_.foreground = color(s, value->color); break;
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
        s.changed_ = true;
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
    feed(sanitized_);
}

void Screen::endOfOutput()
{
    if (!partial_.empty()) {
        partial_.clear();
        feed(kReplacement);
    }
}

void Screen::feed(std::string_view bytes)
{
    if (bytes.empty())
        return;
    vterm_input_write(vt_, bytes.data(), bytes.size());
    changed_ = true;
}

void Screen::writeEnding(std::string_view utf8)
{
    endOfOutput();
    // Back to the ordinary screen, where the cursor is the one it kept.
    if (onAlternate_)
        feed("\x1b[?1049l");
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
    feed(bytes);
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
    line.continued = false;
}

void Screen::pushScrollback(const Line &line)
{
    // A copy of what the line shows, without its trailing blanks, in the
    // storage of the line that the scrollback drops, if it is full.
    auto end = line.cells.begin() + line.used;
    while (end != line.cells.begin() && isBlank(*(end - 1)))
        --end;
    if (scrollback_.size() >= capacity_) {
        spare_ = std::move(scrollback_.front());
        scrollback_.pop_front();
        ++dropped_;
    }
    Line kept = std::move(spare_);
    kept.cells.assign(line.cells.begin(), end);
    kept.used = int(kept.cells.size());
    kept.continued = line.continued;
    scrollback_.push_back(std::move(kept));
}

void Screen::scroll(int top, int bottom, int count)
{
    const int height = bottom - top;
    if (count == 0 || height <= 0)
        return;
    const int distance = std::min(std::abs(count), height);
    changed_ = true;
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
    if (wrapPending_ && at.column == 0 && at.row > 0)
        row(at.row - 1).continued = true;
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
    cell.base = chars[0];
    cell.mark = chars[0] ? chars[1] : 0;
    cell.width = std::uint8_t(width);
    if (width == 2 && column + 1 < cells.size()) {
        Cell &half = cells[column + 1];
        half = pen_;
        half.base = 0;
        half.width = 0;
    }
    line.used = std::max(line.used, std::min(at.column + std::max(width, 1), columns_));
    wrapPending_ = at.column + width >= columns_;
    changed_ = true;
}

void Screen::erase(int startRow, int endRow, int startColumn, int endColumn)
{
    const Cell cell = blank();
    for (int r = std::max(startRow, 0); r < std::min(endRow, rows_); ++r) {
        Line &line = row(r);
        const int from = std::max(startColumn, 0);
        const int to = std::min(endColumn, columns_);
        std::fill(line.cells.begin() + from, line.cells.begin() + to, cell);
        if (cell.background != kDefault)
            line.used = std::max(line.used, to);
        if (to == columns_)
            line.continued = false;
    }
    changed_ = true;
}

void Screen::copyCells(Position dest, Position src)
{
    Line &to = row(dest.row);
    to.cells[std::size_t(dest.column)] = row(src.row).cells[std::size_t(src.column)];
    to.used = std::max(to.used, std::min(dest.column + 2, columns_));
    changed_ = true;
}

void Screen::resize(int rows, int columns)
{
    rows = std::max(rows, 1);
    columns = std::max(columns, 1);
    if (rows == rows_ && columns == columns_)
        return;
    vterm_set_size(vt_, rows, columns);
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
    changed_ = true;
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

bool Screen::takeChanged()
{
    return std::exchange(changed_, false);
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
    vterm_keyboard_unichar(vt_, c, VTermModifier(modifiers));
}

void Screen::paste(std::string_view utf8)
{
    // A terminal sends Enter as a carriage return; so does a pasted newline.
    std::string bytes;
    bytes.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
            continue;
        bytes += utf8[i] == '\n' ? '\r' : utf8[i];
    }
    vterm_keyboard_start_paste(vt_);
    if (sink_)
        sink_(bytes);
    vterm_keyboard_end_paste(vt_);
}

} // namespace terminalscreen
