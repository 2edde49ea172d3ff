/*
 * Draws a terminal screen as a scrolling grid of character cells, turns keys, input-method text,
 * pastes and the wheel into input for it, and gives its text to screen readers. The screen belongs
 * to the window, which writes program output into it and then calls refresh() to set the scroll
 * range, ask for a repaint and announce the change. Input goes the other way: the handlers hand it
 * to the screen, whose input sink the window has set, and what is typed is never drawn from here.
 * Selection ends are kept as line numbers that count the dropped lines too, so they stay on their
 * text while the scrollback moves.
 */
#include "vistaterminal.h"

#include "console.h"
#include "screen.h"

#include <QAccessibleWidget>
#include <QWheelEvent>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

using terminalscreen::Key;

namespace {

QColor rgb(terminalscreen::Color color)
{
    return QColor::fromRgb(QRgb(color | 0xff000000));
}

// Keys without a character of their own. Backtab gives Tab as well, and keyPressEvent adds the
// Shift that tells the two apart; nullopt sends the key on to the handling of control characters
// and text.
std::optional<Key> specialKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return Key::Enter;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return Key::Tab;
    case Qt::Key_Backspace: return Key::Backspace;
    case Qt::Key_Escape: return Key::Escape;
    case Qt::Key_Up: return Key::Up;
    case Qt::Key_Down: return Key::Down;
    case Qt::Key_Left: return Key::Left;
    case Qt::Key_Right: return Key::Right;
    case Qt::Key_Insert: return Key::Insert;
    case Qt::Key_Delete: return Key::Delete;
    case Qt::Key_Home: return Key::Home;
    case Qt::Key_End: return Key::End;
    case Qt::Key_PageUp: return Key::PageUp;
    case Qt::Key_PageDown: return Key::PageDown;
    default: break;
    }
    // Relies on Key holding F1 to F12 consecutively, as Qt does: F5 is F1 plus 4 in both.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return Key(int(Key::F1) + key - Qt::Key_F1);
    return std::nullopt;
}

// Modifiers other than Shift, Alt and Control, such as the keypad flag, are dropped here.
unsigned modifiersOf(Qt::KeyboardModifiers modifiers)
{
    unsigned result = terminalscreen::NoModifier;
    if (modifiers & Qt::ShiftModifier)
        result |= terminalscreen::Shift;
    if (modifiers & Qt::AltModifier)
        result |= terminalscreen::Alt;
    if (modifiers & Qt::ControlModifier)
        result |= terminalscreen::Control;
    return result;
}

// The length is passed along, so a null character within the text does not cut it short.
QString fromUtf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// What screen readers meet: a terminal, with the text it holds.
class AccessibleTerminal : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit AccessibleTerminal(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::Terminal)
    {
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: the text interface is a second base class at another address than this
        // object, and a void pointer could not be adjusted afterwards.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // Goes through the view's cached copy, so that offsets asked for here agree with those in the
    // events textChanged() sends.
    QString allText() const
    {
        return static_cast<VistaTerminal *>(widget())->text();
    }

    // The view's mouse selection is not exposed: screen readers are told of none, and their
    // requests to change it do nothing.
    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    // The caret is reported at the end of the text, whatever the screen's cursor position.
    int cursorPosition() const override { return characterCount(); }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override { return allText().mid(start, end - start); }
    int characterCount() const override { return int(allText().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *start, int *end) const override
    {
        *start = *end = 0;
        return {};
    }
};

// Qt asks the installed factories for an object's interface by class name; null leaves the object
// to the others. The name compared must stay equal to the view's class name, or screen readers
// would meet a plain widget.
QAccessibleInterface *accessibleTerminal(const QString &className, QObject *object)
{
    if (className == QLatin1String("VistaTerminal") && object && object->isWidgetType())
        return new AccessibleTerminal(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

VistaTerminal::VistaTerminal(terminalscreen::Screen &screen, QWidget *parent)
    : QAbstractScrollArea(parent), m_screen(screen)
{
    // The static's initialiser runs once in the process, so that a second view does not install
    // the factory again.
    static const bool accessible = (QAccessible::installFactory(accessibleTerminal), true);
    Q_UNUSED(accessible);

    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Kerning would shift letters within a run that paintEvent draws as one string, and take them
    // off the grid.
    font.setKerning(false);
    setFont(font);
    const QFontMetricsF metrics(font);
    // The height is rounded up, so each row starts on a whole pixel; the width may be fractional,
    // and columns are therefore placed by multiplying, not by adding up rounded widths.
    m_cell = QSizeF(metrics.horizontalAdvance(u'M'), std::ceil(metrics.lineSpacing()));
    m_ascent = int(std::ceil(metrics.ascent()));

    // Always shown, so that the viewport's width, and with it the number of columns, does not
    // change when the first line scrolls back.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    // paintEvent fills the whole viewport itself.
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(1);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
    updateScrollRange();
}

VistaTerminal::~VistaTerminal() = default;

QSize VistaTerminal::sizeHint() const
{
    const int frame = 2 * frameWidth();
    return {int(std::ceil(launch::kTerminalColumns * m_cell.width())) + frame + verticalScrollBar()->sizeHint().width(),
            int(std::ceil(launch::kTerminalRows * m_cell.height())) + frame};
}

std::int64_t VistaTerminal::firstLine() const
{
    return std::int64_t(m_screen.linesDropped());
}

void VistaTerminal::updateScrollRange()
{
    QScrollBar *bar = verticalScrollBar();
    // Asked before the range changes: a view at the bottom follows new output, one scrolled back
    // stays with what it shows.
    const bool following = bar->value() == bar->maximum();
    // Lines that left the scrollback take the view's place with them.
    const auto dropped = m_screen.linesDropped();
    // Limited before it is narrowed to int. With the bar at 400 and 30 lines dropped since the
    // last call, the bar moves to 370 and the same text stays on top; text that is itself gone
    // leaves the view at 0.
    const int lost = int(std::min<std::uint64_t>(dropped - m_dropped, std::uint64_t(INT_MAX)));
    m_dropped = dropped;
    // Read before setRange, which may itself move the value into the new range.
    const int value = bar->value();
    bar->setRange(0, int(m_screen.scrollbackLines()));
    bar->setPageStep(m_screen.rows());
    bar->setValue(following ? bar->maximum() : std::max(0, value - lost));
}

void VistaTerminal::refresh()
{
    // The range comes first, so that the repaint starts from the right top line.
    updateScrollRange();
    viewport()->update();
    textChanged();
}

void VistaTerminal::setInputEnabled(bool enabled)
{
    m_inputEnabled = enabled;
    // The cursor is drawn only while input is enabled, so it has to appear or vanish now.
    viewport()->update();
}

// Paints the visible rows from the scroll bar's value down. Each row is cut into runs of cells
// with the same look; a run gets its background first and its characters over it, and the cursor
// goes on last.
void VistaTerminal::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const QPalette &colors = palette();
    QColor foreground = colors.color(QPalette::Text);
    QColor background = colors.color(QPalette::Base);
    if (m_screen.reverseVideo())
        std::swap(foreground, background);
    painter.fillRect(viewport()->rect(), background);

    // The selection may have been dragged upwards, so its ends are put in order here.
    const auto [from, to] = std::minmax(m_anchor, m_end);
    const bool selection = hasSelection();
    const int top = verticalScrollBar()->value();
    const int scrollback = int(m_screen.scrollbackLines());
    const double w = m_cell.width();
    const double h = m_cell.height();
    QFont font = this->font();

    // A row that only partly fits at the bottom is drawn too.
    for (int row = 0; row * h < viewport()->height(); ++row) {
        const std::size_t index = std::size_t(top + row);
        if (index >= m_screen.lineCount())
            break;
        const auto &cells = m_screen.line(index).cells;
        const std::int64_t place = firstLine() + std::int64_t(index);
        const double y = row * h;
        // Runs of cells that look alike are drawn together.
        for (std::size_t c = 0; c < cells.size();) {
            const terminalscreen::Cell &first = cells[c];
            // Both ends belong to the selection. Equal ends mean no selection rather than one
            // cell, hence the separate test.
            const auto selected = [&](std::size_t column) {
                const Place p {place, int(column)};
                return selection && from <= p && p <= to;
            };
            const bool firstSelected = selected(c);
            std::size_t end = c + 1;
            // A run grows over single-width cells only. With "ab" in columns 0 and 1 and a
            // double-width character at 2, the runs are 0 to 2 and 2 to 4, end excluded; a cell of
            // width 0 met by itself forms a run of one.
            if (first.width == 1) {
                while (end < cells.size() && cells[end].width == 1 && cells[end].attributes == first.attributes
                       && cells[end].foreground == first.foreground && cells[end].background == first.background
                       && selected(end) == firstSelected)
                    ++end;
            } else if (first.width == 2) {
                // The limit holds for a wide character in a line's last cell.
                end = std::min(c + 2, cells.size());
            }

            QColor fg = first.foreground == terminalscreen::kDefault ? foreground : rgb(first.foreground);
            QColor bg = first.background == terminalscreen::kDefault ? background : rgb(first.background);
            // Done once the defaults are resolved, so that reversed text in default colours swaps
            // the real pair. The selection's colours then override both.
            if (first.attributes & terminalscreen::Reverse)
                std::swap(fg, bg);
            if (firstSelected) {
                fg = colors.color(QPalette::HighlightedText);
                bg = colors.color(QPalette::Highlight);
            }
            const QRectF area(c * w, y, (end - c) * w, h);
            if (bg != background)
                painter.fillRect(area, bg);

            font.setBold(first.attributes & terminalscreen::Bold);
            font.setItalic(first.attributes & terminalscreen::Italic);
            font.setUnderline(first.attributes & terminalscreen::Underline);
            font.setStrikeOut(first.attributes & terminalscreen::Strike);
            painter.setFont(font);
            painter.setPen(fg);
            // Plain ASCII in the view's own font keeps to the grid by itself
            // and goes in runs; anything else is drawn cell by cell, so that a
            // character from another font, wider or narrower, moves nothing
            // that follows.
            QString run;
            std::size_t runStart = c;
            const auto drawRun = [&] {
                if (!run.trimmed().isEmpty())
                    painter.drawText(QPointF(runStart * w, y + m_ascent), run);
                run.clear();
            };
            // Concealed text keeps its background, and only its characters are left out.
            for (std::size_t i = c; i < end && !(first.attributes & terminalscreen::Conceal); ++i) {
                const auto &cell = cells[i];
                if (cell.width == 0)
                    continue;
                if (cell.base < 0x80 && !cell.mark) {
                    // In "abé cd", "ab" is drawn at column 0, "é" alone at 2, and a new run with
                    // the blank and "cd" starts at 3.
                    if (run.isEmpty())
                        runStart = i;
                    // An empty cell becomes a blank, so that the characters after it in the run
                    // keep their columns.
                    run += QChar(cell.base ? char16_t(cell.base) : u' ');
                    continue;
                }
                // What has been gathered so far is drawn at its own column before this cell is.
                drawRun();
                const char32_t chars[2] = {cell.base, cell.mark};
                const QString glyph = QString::fromUcs4(chars, cell.mark ? 2 : 1);
                const QRectF cellArea(i * w, y, cell.width * w, h);
                if (cell.base >= 0x2500 && cell.base < 0x25a0) {
                    // Box drawing and blocks reach from the font's ascent to
                    // its descent: stretched to the cell's height, they join
                    // the rows above and below.
                    const QFontMetricsF metrics(font);
                    painter.save();
                    // The origin moves to the cell's top first, so that the scaling stretches from
                    // there and not from the top of the viewport. With an ascent of 12, a descent
                    // of 4 and a cell 18 high, the factor is 18/16, or 1.125.
                    painter.translate(cellArea.left(), y);
                    painter.scale(1.0, h / (metrics.ascent() + metrics.descent()));
                    painter.drawText(QPointF(0, metrics.ascent()), glyph);
                    painter.restore();
                } else {
                    painter.save();
                    // A character wider than its cell may reach half a cell over either neighbour,
                    // and is cut beyond that.
                    painter.setClipRect(cellArea.adjusted(-w / 2, 0, w / 2, 0));
                    painter.drawText(QPointF(cellArea.left(), y + m_ascent), glyph);
                    painter.restore();
                }
            }
            drawRun();
            c = end;
        }
    }

    // The cursor, where the program would write next, while it runs.
    const auto cursor = m_screen.cursor();
    // The cursor's row counts from the top of the screen, below the scrollback. With 100 lines of
    // scrollback and the cursor in row 5, it shows in row 5 when the bar is at 100 and in row 15
    // when it is at 90.
    const int cursorRow = scrollback + cursor.row - top;
    if (m_inputEnabled && m_screen.cursorVisible() && cursorRow >= 0 && cursorRow * h < viewport()->height()) {
        const QRectF cell(cursor.column * w, cursorRow * h, w, h);
        if (hasFocus()) {
            // Exclusive or with white inverts the colours beneath, so the character under the
            // cursor stays readable.
            painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            painter.fillRect(cell, Qt::white);
        } else {
            painter.setPen(foreground);
            // Moved in by half a pixel, so that the outline falls within the cell.
            painter.drawRect(cell.adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }
}

void VistaTerminal::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Whole cells only: a program that fills its lines must never wrap.
    const int columns = std::max(1, int(viewport()->width() / m_cell.width()));
    const int rows = std::max(1, int(viewport()->height() / m_cell.height()));
    // Most steps of a drag change no whole cell; the program hears of a new size only when the
    // grid really changes.
    if (columns == m_screen.columns() && rows == m_screen.rows())
        return;
    // The screen takes the new size before the signal goes out, since the window answers it by
    // telling the program, which may redraw at once.
    m_screen.resize(rows, columns);
    refresh();
    emit sizeChanged(columns, rows);
}

// Called after input was sent: drops the selection and returns to the bottom, where the answer
// will appear.
void VistaTerminal::typed()
{
    m_anchor = m_end = {};
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void VistaTerminal::keyPressEvent(QKeyEvent *event)
{
    const auto modifiers = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int key = event->key();
    const bool control = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;

    // The window's own keys, as in the system's console: copying, pasting,
    // selecting; Ctrl+C copies only when there is something to copy.
    if ((control && shift && key == Qt::Key_C) || (control && !shift && key == Qt::Key_C && hasSelection())) {
        // Ctrl+C also gives up the selection, so that pressing it again reaches the program as a
        // control character. Ctrl+Shift+C keeps it.
        copy();
        if (!shift)
            m_anchor = m_end = {};
        viewport()->update();
        return;
    }
    if ((control && key == Qt::Key_V) || (shift && !control && key == Qt::Key_Insert)) {
        paste();
        return;
    }
    if (control && !shift && key == Qt::Key_A) {
        selectAll();
        return;
    }
    if (shift && !control && (key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
        QScrollBar *bar = verticalScrollBar();
        bar->setValue(bar->value() + (key == Qt::Key_PageUp ? -1 : 1) * bar->pageStep());
        return;
    }
    // Comes after the window's own keys, so that copying, selecting and scrolling still work once
    // the program has ended.
    if (!m_inputEnabled)
        return;

    const unsigned terminalModifiers = modifiersOf(modifiers);
    if (const auto special = specialKey(key)) {
        // Shift is added for Backtab, whether or not the event reports it.
        m_screen.key(*special, terminalModifiers | (key == Qt::Key_Backtab ? unsigned(terminalscreen::Shift) : 0u));
        typed();
        return;
    }
    // Control and a letter or sign: the control character, whatever the
    // layout gives as text.
    if (control && ((key >= Qt::Key_At && key <= Qt::Key_Underscore) || key == Qt::Key_Slash
                    || key == Qt::Key_Question)) {
        // Qt's key codes for letters are the capitals: Ctrl+C arrives as 0x43 and goes on as "c"
        // with Control. Shift is taken off, and toLower leaves the signs as they are.
        m_screen.character(char32_t(QChar::toLower(char32_t(key))), terminalModifiers & ~terminalscreen::Shift);
        typed();
        return;
    }
    // Handled apart because the text path below strips Control, which would leave a plain blank.
    if (control && key == Qt::Key_Space) {
        m_screen.character(U' ', terminalModifiers);
        typed();
        return;
    }
    // As code points: a character past the Basic Multilingual Plane comes
    // as two UTF-16 halves, neither printable alone.
    const QList<uint> text = event->text().toUcs4();
    // A modifier pressed alone has no text, for instance; ignoring the event lets the parent
    // widget have it.
    if (text.isEmpty() || !QChar::isPrint(char32_t(text.front()))) {
        event->ignore();
        return;
    }
    // The text already reflects Shift, and Control was dealt with above; Alt is passed on.
    for (const char32_t c : text)
        m_screen.character(c, terminalModifiers & ~(terminalscreen::Shift | terminalscreen::Control));
    typed();
}

void VistaTerminal::inputMethodEvent(QInputMethodEvent *event)
{
    // Only committed text is sent; a composition still under way is not shown.
    if (m_inputEnabled && !event->commitString().isEmpty()) {
        for (const char32_t c : event->commitString().toUcs4())
            m_screen.character(c, terminalscreen::NoModifier);
        typed();
    }
    event->accept();
}

bool VistaTerminal::focusNextPrevChild(bool)
{
    return false;  // Tab is the program's
}

void VistaTerminal::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void VistaTerminal::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

VistaTerminal::Place VistaTerminal::placeAt(const QPoint &point) const
{
    const int row = std::max(0, int(point.y() / m_cell.height()));
    const int column = std::clamp(int(point.x() / m_cell.width()), 0, m_screen.columns() - 1);
    const std::int64_t index = std::min<std::int64_t>(verticalScrollBar()->value() + row,
                                                      std::int64_t(m_screen.lineCount()) - 1);
    return {firstLine() + index, column};
}

void VistaTerminal::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Both ends are equal, so nothing counts as selected until the mouse reaches another cell.
        m_anchor = m_end = placeAt(event->position().toPoint());
        m_selecting = true;
        viewport()->update();
    } else if (event->button() == Qt::MiddleButton && m_inputEnabled) {
        // The middle button pastes the primary selection, which is separate from the clipboard
        // that Ctrl+V uses.
        const QString text = QApplication::clipboard()->text(QClipboard::Selection);
        if (!text.isEmpty()) {
            m_screen.paste(text.toStdString());
            typed();
        }
    }
}

void VistaTerminal::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_selecting)
        return;
    m_end = placeAt(event->position().toPoint());
    viewport()->update();
}

void VistaTerminal::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_selecting)
        return;
    m_selecting = false;
    m_end = placeAt(event->position().toPoint());
    // Released in the cell where it was pressed: a plain click, which clears the selection.
    if (m_anchor == m_end)
        m_anchor = m_end = {};
    else if (QApplication::clipboard()->supportsSelection())
        QApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
    viewport()->update();
}

void VistaTerminal::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A word: the run of cells without blanks around the one clicked.
    const Place at = placeAt(event->position().toPoint());
    const auto index = std::size_t(at.line - firstLine());
    const auto &cells = m_screen.line(index).cells;
    // Positions outside the line count as blank, which ends both loops at its edges. In "ls
    // foo.txt", a double click on column 5 selects columns 3 to 9.
    const auto blank = [&](int c) { return c < 0 || c >= int(cells.size()) || cells[std::size_t(c)].base == U' '; };
    if (blank(at.column))
        return;
    int begin = at.column, end = at.column;
    while (!blank(begin - 1))
        --begin;
    while (!blank(end + 1))
        ++end;
    m_anchor = {at.line, begin};
    m_end = {at.line, end};
    // The button's release is still to come, and mouseReleaseEvent must then leave the word
    // selected.
    m_selecting = false;
    if (QApplication::clipboard()->supportsSelection())
        QApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
    viewport()->update();
}

void VistaTerminal::wheelEvent(QWheelEvent *event)
{
    // On the alternate screen, which has no lines to scroll back to, the
    // wheel scrolls the program: arrow keys, as xterm's alternate scroll.
    if (!m_screen.onAlternateScreen() || !m_inputEnabled) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // Fine-grained wheels and touchpads send parts of a step, so the rest is carried over. Three
    // deltas of 50 make 150: one step of 120, with 30 kept. The remainder keeps its sign when
    // scrolling down.
    m_wheel += event->angleDelta().y();
    const int steps = m_wheel / QWheelEvent::DefaultDeltasPerStep;
    m_wheel %= QWheelEvent::DefaultDeltasPerStep;
    for (int i = 0; i < std::abs(steps) * QApplication::wheelScrollLines(); ++i)
        m_screen.key(steps > 0 ? Key::Up : Key::Down, terminalscreen::NoModifier);
    event->accept();
}

QString VistaTerminal::text() const
{
    // Building the text takes in the whole scrollback, so it is done only when somebody asks and
    // the copy is out of date.
    if (m_textStale) {
        m_text = fromUtf8(m_screen.allText());
        m_textDropped = m_screen.linesDropped();
        m_textStale = false;
    }
    return m_text;
}

void VistaTerminal::textChanged()
{
    // Without a screen reader listening, the text is only marked as out of date, which keeps each
    // refresh cheap.
    if (!QAccessible::isActive()) {
        m_textStale = true;
        return;
    }
    // The copy is too old to compare with, so it is renewed and no event is sent.
    if (m_textStale) {
        text();
        return;
    }
    // Screen readers hear what changed: lines gone from the top of the
    // scrollback, then text added at the end, or else rewritten from where
    // it first differs.
    const QString now = fromUtf8(m_screen.allText());
    QString before = std::exchange(m_text, now);
    const std::uint64_t dropped = m_screen.linesDropped();
    if (std::exchange(m_textDropped, dropped) != dropped) {
        // What is left of the old text begins where the new one does.
        const qsizetype gone = before.indexOf(QStringView(now).left(64));
        // If the new text's first 64 characters are found 200 into the old text, those 200 are
        // announced as removed and cut off, so that the comparison below starts level. Not found,
        // or found at 0, nothing is removed and the comparison reports the difference.
        if (gone > 0) {
            QAccessibleTextRemoveEvent removed(this, 0, before.left(gone));
            QAccessible::updateAccessibility(&removed);
            before.remove(0, gone);
        }
    }
    // From "abc" to "abcd", 3 characters agree and "d" is inserted at 3. From "abc" to "abX", 2
    // agree and "c" is replaced by "X" at 2. Equal texts send nothing.
    qsizetype same = 0;
    const qsizetype shorter = std::min(before.size(), now.size());
    while (same < shorter && before[same] == now[same])
        ++same;
    if (same == before.size() && same < now.size()) {
        QAccessibleTextInsertEvent inserted(this, int(same), now.mid(same));
        QAccessible::updateAccessibility(&inserted);
    } else if (same < before.size() || same < now.size()) {
        QAccessibleTextUpdateEvent updated(this, int(same), before.mid(same), now.mid(same));
        QAccessible::updateAccessibility(&updated);
    }
}

bool VistaTerminal::hasSelection() const
{
    return m_anchor != m_end;
}

QString VistaTerminal::selectedText() const
{
    if (!hasSelection())
        return {};
    const auto [from, to] = std::minmax(m_anchor, m_end);
    const std::int64_t first = firstLine();
    const terminalscreen::Position start {int(std::max<std::int64_t>(from.line - first, 0)),
                                          from.line < first ? 0 : from.column};
    const terminalscreen::Position end {int(to.line - first), to.column + 1};
    // Blank rows under the text are nothing to copy.
    std::string text = m_screen.text(start, end);
    // For text of nothing but line ends the search gives npos, which plus one is 0, and everything
    // is erased.
    text.erase(text.find_last_not_of('\n') + 1);
    return fromUtf8(text);
}

void VistaTerminal::selectAll()
{
    // Takes in the scrollback as well as the screen; the last line and column are included, hence
    // the two subtractions.
    m_anchor = {firstLine(), 0};
    m_end = {firstLine() + std::int64_t(m_screen.lineCount()) - 1, m_screen.columns() - 1};
    viewport()->update();
}

void VistaTerminal::copy()
{
    const QString text = selectedText();
    // An empty selection leaves the clipboard's contents alone.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void VistaTerminal::paste()
{
    // Checked here because keyPressEvent calls this before its own check.
    if (!m_inputEnabled)
        return;
    const QString text = QApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    m_screen.paste(text.toStdString());
    typed();
}
