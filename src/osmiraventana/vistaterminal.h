#pragma once

#include <QAbstractScrollArea>

#include <cstdint>

namespace terminalscreen {
class Screen;
}

// A terminal's face: draws a terminal screen and the lines that scrolled off
// it, in character cells of a monospace font, and turns keys, pastes and
// mouse selections into what a terminal makes of them. The program is told
// of the cells that fit, never more.
class VistaTerminal : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit VistaTerminal(terminalscreen::Screen &screen, QWidget *parent = nullptr);
    ~VistaTerminal() override;

    // The terminal's size, columns by rows, plus the frame and scroll bar.
    QSize sizeHint() const override;
    QSizeF cellSize() const { return m_cell; }

    // The screen changed: draw it, following the end unless the user
    // scrolled back.
    void refresh();
    // Whether keys go to the program; once it has ended they go nowhere.
    void setInputEnabled(bool enabled);

    // Everything there is to read: the scrollback and the screen. Kept
    // between changes, for screen readers, which ask again and again.
    QString text() const;

    bool hasSelection() const;
    QString selectedText() const;
    void selectAll();
    void copy();
    void paste();

signals:
    // The cells that fit changed.
    void sizeChanged(int columns, int rows);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // A place in the text, counted from the first line ever written, so that
    // it stays put while old lines leave the scrollback.
    struct Place {
        std::int64_t line = 0;
        int column = 0;
        auto operator<=>(const Place &) const = default;
    };

    Place placeAt(const QPoint &point) const;
    std::int64_t firstLine() const;
    void updateScrollRange();
    void typed();
    void textChanged();

    terminalscreen::Screen &m_screen;
    QSizeF m_cell;
    int m_ascent = 0;
    bool m_inputEnabled = true;
    int m_wheel = 0;  // of a wheel step, not yet turned into keys
    mutable QString m_text;
    mutable bool m_textStale = false;  // the screen starts empty
    mutable std::uint64_t m_textDropped = 0;  // lines dropped from the scrollback when m_text was taken
    std::uint64_t m_dropped = 0;
    Place m_anchor;
    Place m_end;
    bool m_selecting = false;
};
