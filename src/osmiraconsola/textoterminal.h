#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// What a terminal would show of a program's output, as lines of text: a
// carriage return goes back to the start of the line, so that a progress line
// is rewritten in place; "erase in line" and backspace work as on a terminal;
// every other control sequence is dropped; bytes that are not UTF-8 become
// replacement characters. Output arrives in pieces that may split a
// character or a sequence anywhere.
//
// Finished lines are handed out once, through takeFinishedLines(); the line
// being written stays until its newline. Only the last `capacity` finished
// lines are kept, and a line that never ends is broken every kMaxLineLength
// characters, so that no output can make it grow without bound.
class TextoTerminal
{
public:
    static constexpr qsizetype kMaxLineLength = 4096;

    explicit TextoTerminal(qsizetype capacity);

    void write(QByteArrayView bytes);

    // The lines finished since the last call, oldest first: the last
    // `capacity` of them when there were more.
    QStringList takeFinishedLines();

    const QString &currentLine() const { return m_line; }

private:
    enum class State { Text, Escape, Charset, Csi, String, StringEscape };

    void put(QChar c);
    void control(QChar c);
    void csi(QChar final);
    void finishLine();

    qsizetype m_capacity;
    QByteArray m_partial;  // a character cut short at the end of the last piece
    State m_state = State::Text;
    QString m_parameters;  // of the CSI sequence being read
    QString m_line;
    qsizetype m_column = 0;
    QStringList m_finished;
};
