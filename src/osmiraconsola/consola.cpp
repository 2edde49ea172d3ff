#include "consola.h"

#include "mensajes.h"
#include "terminal.h"

#include <QCloseEvent>
#include <QFile>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QTextBlock>

namespace {

// Read at most this much at a time, so that a program that writes without a
// pause cannot keep the window from drawing or answering.
constexpr std::size_t kReadChunk = 64 * 1024;
// Output is drawn at most this often; in between it only piles up.
constexpr int kRefreshMs = 30;

QString fromBytes(const std::string &bytes)
{
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

// An argument as the title shows it: quoted when it would not read as one
// word, and with its control characters made visible.
QString shownArgument(const std::string &argument)
{
    QString text = fromBytes(argument);
    for (QChar &c : text)
        if (c.unicode() < 0x20)
            c = QChar(0x2400 + c.unicode());  // the control pictures block
    static const QString special = QStringLiteral(" \t'\"\\$`;&|<>()*?[]#~");
    const bool plain = !text.isEmpty()
        && std::none_of(text.cbegin(), text.cend(), [](QChar c) { return special.contains(c); });
    if (plain)
        return text;
    return u'\'' + text.replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}

} // namespace

TConsola::TConsola(launch::TerminalRun &run, const QString &title, QWidget *parent)
    : QMainWindow(parent),
      Salida(new QPlainTextEdit(this)),
      m_run(run),
      m_title(title),
      m_texto(kScrollback),
      m_output(new QSocketNotifier(run.outputDescriptor(), QSocketNotifier::Read, this)),
      m_end(new QSocketNotifier(run.endDescriptor(), QSocketNotifier::Read, this))
{
    setObjectName(QStringLiteral("Consola"));
    setWindowTitle(title);

    Salida->setObjectName(QStringLiteral("Salida"));
    Salida->setReadOnly(true);
    Salida->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Salida->setUndoRedoEnabled(false);
    Salida->setMaximumBlockCount(kScrollback + 2);  // the lines kept, the one being written, the end
    Salida->setWordWrapMode(QTextOption::WrapAnywhere);
    Salida->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Salida->setFocusPolicy(Qt::StrongFocus);
    Salida->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Salida->setAccessibleName(QStringLiteral("Salida del programa"));
    Salida->setAccessibleDescription(
        QStringLiteral("Lo que escribe el programa mientras se ejecuta, y cómo terminó"));
    setCentralWidget(Salida);

    // kColumns x kRows characters of the text's face, plus the frame, the
    // document's margins and the scroll bar.
    const QFontMetrics metrics(Salida->font());
    const int margins = 2 * (Salida->frameWidth() + int(Salida->document()->documentMargin()));
    resize(metrics.horizontalAdvance(QString(kColumns, u'M')) + margins
               + Salida->verticalScrollBar()->sizeHint().width(),
           metrics.lineSpacing() * kRows + margins);

    m_refresh.setSingleShot(true);
    m_refresh.setInterval(kRefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, &TConsola::showOutput);
    connect(m_output, &QSocketNotifier::activated, this, &TConsola::readOutput);
    connect(m_end, &QSocketNotifier::activated, this, &TConsola::programEnded);
}

TConsola::~TConsola() = default;

void TConsola::readOutput()
{
    const std::string bytes = m_run.read(kReadChunk);
    if (!bytes.empty()) {
        m_texto.write(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
        if (!m_refresh.isActive())
            m_refresh.start();
    }
    if (m_run.outputClosed())
        m_output->setEnabled(false);
}

void TConsola::programEnded()
{
    m_end->setEnabled(false);
    // Everything it wrote is waiting on the terminal by now.
    if (m_output->isEnabled()) {
        for (std::string bytes; !(bytes = m_run.read(kReadChunk)).empty();)
            m_texto.write(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    }
    if (const auto ending = m_run.end())
        showEnding(*ending);
}

void TConsola::showOutput()
{
    m_refresh.stop();
    const QStringList finished = m_texto.takeFinishedLines();
    QScrollBar *bar = Salida->verticalScrollBar();
    const bool following = bar->value() == bar->maximum();

    // The last line on show is the one being written: replace it with what
    // became of it, and whatever followed. When more came than the window
    // keeps, lines in between were never shown, and what is on show would
    // not join up with the new ones: replace it all.
    QTextCursor cursor(Salida->document());
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(finished.size() >= kScrollback ? QTextCursor::Start : QTextCursor::StartOfBlock,
                        QTextCursor::KeepAnchor);
    cursor.insertText(finished.isEmpty() ? m_texto.currentLine()
                                         : finished.join(u'\n') + u'\n' + m_texto.currentLine());
    if (following)
        bar->setValue(bar->maximum());
}

void TConsola::showEnding(const launch::Ending &ending)
{
    showOutput();
    QTextCursor cursor(Salida->document());
    cursor.movePosition(QTextCursor::End);
    const bool empty = Salida->document()->characterCount() <= 1;
    const bool lineOpen = !cursor.block().text().isEmpty();
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(empty ? QString() : lineOpen ? QStringLiteral("\n\n") : QStringLiteral("\n"));
    cursor.insertText(describirFin(ending), bold);
    Salida->verticalScrollBar()->setValue(Salida->verticalScrollBar()->maximum());
    setWindowTitle(m_title + QStringLiteral(" [terminado]"));
}

void TConsola::stopWatching()
{
    m_refresh.stop();
    m_output->setEnabled(false);
    m_end->setEnabled(false);
}

void TConsola::closeEvent(QCloseEvent *event)
{
    if (m_run.end() || !m_run.running()) {
        event->accept();
        return;
    }
    if (!mensajes::confirmarTerminar(this)) {
        event->ignore();
        return;
    }
    stopWatching();
    m_run.hangUp();
    event->accept();
}

void TConsola::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // The program may ask its terminal how wide it is.
    const QFontMetrics metrics(Salida->font());
    const int margin = int(Salida->document()->documentMargin());
    const QRect text = Salida->viewport()->contentsRect().adjusted(margin, margin, -margin, -margin);
    m_run.resize(qMax(1, text.width() / qMax(1, metrics.horizontalAdvance(u'M'))),
                 qMax(1, text.height() / qMax(1, metrics.lineSpacing())));
}

QString describirFin(const launch::Ending &ending)
{
    if (ending.signalled)
        return QStringLiteral("El programa fue terminado por la señal %1 (%2).")
            .arg(QString::fromStdString(ending.signalName))
            .arg(ending.code);
    return QStringLiteral("El programa terminó con el estado %1.").arg(ending.code);
}

QString tituloDeEjecucion(const launch::Command &command, const std::string &defaultDirectory)
{
    const std::string &program = command.program;
    QString title = fromBytes(program.substr(program.rfind('/') + 1));
    for (const auto &argument : command.arguments)
        title += u' ' + shownArgument(argument);
    if (command.arguments.empty())
        title += QStringLiteral(" (") + fromBytes(command.workingDirectory.value_or(defaultDirectory))
            + u')';
    return title;
}
