#include "textoterminal.h"

namespace {

constexpr char16_t kEscape = 0x1b;
constexpr char16_t kBell = 0x07;
constexpr int kTabWidth = 8;

// How many bytes at the end of `bytes` begin a UTF-8 character that the next
// piece may complete.
qsizetype unfinishedCharacter(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype i = size - 1; i >= 0 && i >= size - 3; --i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if ((byte & 0xc0) == 0x80)
            continue;  // a continuation byte: look for its lead
        const qsizetype length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 1;
        return size - i < length ? size - i : 0;
    }
    return 0;
}

} // namespace

TextoTerminal::TextoTerminal(qsizetype capacity)
    : m_capacity(qMax<qsizetype>(capacity, 1))
{
}

void TextoTerminal::write(QByteArrayView bytes)
{
    // Decoded whole characters at a time. (QStringDecoder would do this, but
    // Qt 6.4's loses the byte that follows a character cut short across two
    // pieces.)
    QByteArray data = std::exchange(m_partial, {});
    data += bytes;
    const qsizetype unfinished = unfinishedCharacter(data);
    m_partial = data.last(unfinished);
    data.chop(unfinished);
    const QString text = QString::fromUtf8(data);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (m_state) {
        case State::Text:
            if (u == kEscape)
                m_state = State::Escape;
            else if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0))
                control(c);
            else
                put(c);
            break;
        case State::Escape:
            // ESC [ starts a control sequence; ESC ] P X ^ _ a string that
            // runs to its terminator; ESC ( ) * + one more character; any
            // other a sequence of two.
            if (u == '[') {
                m_parameters.clear();
                m_state = State::Csi;
            } else if (u == ']' || u == 'P' || u == 'X' || u == '^' || u == '_') {
                m_state = State::String;
            } else if (u == '(' || u == ')' || u == '*' || u == '+') {
                m_state = State::Charset;
            } else {
                m_state = State::Text;
            }
            break;
        case State::Charset:
            m_state = State::Text;
            break;
        case State::Csi:
            if (u >= 0x40 && u <= 0x7e) {
                csi(c);
                m_state = State::Text;
            } else if (u >= 0x20 && u <= 0x3f) {
                if (m_parameters.size() < 64)
                    m_parameters += c;
            } else if (u == kEscape) {
                m_state = State::Escape;
            } else {
                // Not a sequence after all: drop what was read of it.
                m_state = State::Text;
            }
            break;
        case State::String:
            if (u == kBell)
                m_state = State::Text;
            else if (u == kEscape)
                m_state = State::StringEscape;
            break;
        case State::StringEscape:
            m_state = u == '\\' ? State::Text : State::String;
            break;
        }
    }
}

QStringList TextoTerminal::takeFinishedLines()
{
    if (m_finished.size() > m_capacity)
        m_finished.remove(0, m_finished.size() - m_capacity);
    return std::exchange(m_finished, {});
}

void TextoTerminal::put(QChar c)
{
    if (m_column >= kMaxLineLength)
        finishLine();
    if (m_column < m_line.size()) {
        m_line[m_column] = c;
    } else {
        // Past the end, as after erasing: what lies between is blank.
        m_line += QString(m_column - m_line.size(), u' ');
        m_line += c;
    }
    ++m_column;
}

void TextoTerminal::control(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
        finishLine();
        break;
    case u'\r':
        m_column = 0;
        break;
    case u'\b':
        m_column = qMax<qsizetype>(m_column - 1, 0);
        break;
    case u'\t':
        do
            put(u' ');
        while (m_column % kTabWidth != 0);
        break;
    default:
        break;  // bell, form feed, and the like: nothing to show
    }
}

void TextoTerminal::csi(QChar final)
{
    // Only "erase in line" changes what is left on screen once the program is
    // done with its line; the cursor's moves up and down and the colours do
    // not fit a window of lines, and are dropped.
    if (final != u'K' || (!m_parameters.isEmpty() && !m_parameters.front().isDigit()))
        return;
    const int mode = m_parameters.isEmpty() ? 0 : m_parameters.toInt();
    if (mode == 0) {
        m_line.truncate(m_column);
    } else if (mode == 1) {
        const qsizetype erased = qMin(m_column + 1, m_line.size());
        m_line.replace(0, erased, QString(erased, u' '));
    } else if (mode == 2) {
        m_line.clear();
    }
}

void TextoTerminal::finishLine()
{
    m_finished.append(std::exchange(m_line, {}));
    m_column = 0;
    // Dropped in batches, not one line at a time, should a burst outrun the
    // window.
    if (m_finished.size() > 2 * m_capacity)
        m_finished.remove(0, m_finished.size() - m_capacity);
}
