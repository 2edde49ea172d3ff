#include "ventana.h"

#include "console.h"
#include "mensajes.h"
#include "terminal.h"
#include "vistaterminal.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

namespace {

// Read at most this much at a wakeup, so that a program that writes without
// a pause cannot keep the window from drawing or answering.
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kReadPerWakeup = 256 * 1024;
constexpr std::size_t kReadAtTheEnd = 4 * 1024 * 1024;
// Output is drawn at most this often; in between it only piles up.
constexpr int kRefreshMs = 30;
// Typed or pasted bytes that wait for a program that does not read.
constexpr std::size_t kMaxPendingInput = 1024 * 1024;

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

TVentana::TVentana(launch::TerminalRun &run, const QString &title, QWidget *parent)
    : QMainWindow(parent),
      m_screen(launch::kTerminalRows, launch::kTerminalColumns, kScrollback),
      Salida(new VistaTerminal(m_screen, this)),
      m_run(run),
      m_title(title),
      m_output(new QSocketNotifier(run.outputDescriptor(), QSocketNotifier::Read, this)),
      m_terminalWritable(new QSocketNotifier(run.outputDescriptor(), QSocketNotifier::Write, this)),
      m_end(new QSocketNotifier(run.endDescriptor(), QSocketNotifier::Read, this))
{
    setObjectName(QStringLiteral("Ventana"));
    setWindowTitle(title);

    Salida->setObjectName(QStringLiteral("Salida"));
    Salida->setAccessibleName(QStringLiteral("Salida del programa"));
    Salida->setAccessibleDescription(
        QStringLiteral("Lo que escribe el programa mientras se ejecuta, y cómo terminó"));
    setCentralWidget(Salida);
    resize(Salida->sizeHint());

    m_screen.setInputSink([this](std::string_view bytes) { sendInput(bytes); });
    const QString version = QCoreApplication::applicationVersion();
    m_screen.setVersion(version.isEmpty() ? "osmiraventana" : "osmiraventana(" + version.toStdString() + ')');
    m_terminalWritable->setEnabled(false);
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(kRefreshMs);
    m_kill.setSingleShot(true);
    m_kill.setInterval(launch::TerminalRun::kHangUpGraceMs);
    connect(&m_refresh, &QTimer::timeout, Salida, &VistaTerminal::refresh);
    connect(m_output, &QSocketNotifier::activated, this, &TVentana::readOutput);
    connect(m_terminalWritable, &QSocketNotifier::activated, this, &TVentana::writePendingInput);
    connect(m_end, &QSocketNotifier::activated, this, &TVentana::programEnded);
    connect(&m_kill, &QTimer::timeout, this, [this] { m_run.kill(); });
    // The program is told the size the window shows.
    connect(Salida, &VistaTerminal::sizeChanged, this, [this](int columns, int rows) { m_run.resize(columns, rows); });
}

TVentana::~TVentana()
{
    // The view, and what screen readers hold of it, refer to the screen:
    // they go first.
    delete Salida;
}

void TVentana::readOutput()
{
    for (std::size_t taken = 0; taken < kReadPerWakeup;) {
        const std::string bytes = m_run.read(kReadChunk);
        if (bytes.empty())
            break;
        m_screen.write(bytes);
        taken += bytes.size();
    }
    if (!m_refresh.isActive())
        m_refresh.start();
    if (m_run.outputClosed()) {
        m_output->setEnabled(false);
        m_terminalWritable->setEnabled(false);
    }
}

void TVentana::programEnded()
{
    m_end->setEnabled(false);
    m_kill.stop();
    // Everything it wrote is waiting on the terminal by now (as far as the
    // terminal holds: something it left behind may still be writing).
    if (m_output->isEnabled()) {
        std::size_t taken = 0;
        for (std::string bytes; taken < kReadAtTheEnd && !(bytes = m_run.read(kReadChunk)).empty();) {
            m_screen.write(bytes);
            taken += bytes.size();
        }
    }
    const auto ending = m_run.reap();
    if (ending && !m_hungUp)
        showEnding(*ending);
}

void TVentana::showEnding(const launch::Ending &ending)
{
    m_output->setEnabled(false);
    m_terminalWritable->setEnabled(false);
    m_pendingInput.clear();
    m_screen.writeEnding(launch::describeEnd(ending));
    Salida->setInputEnabled(false);
    m_refresh.stop();
    Salida->refresh();
    setWindowTitle(m_title + QStringLiteral(" [terminado]"));
}

void TVentana::sendInput(std::string_view bytes)
{
    // Whatever the terminal cannot take yet waits, up to a point: a program
    // that reads nothing must not make us hold all that is pasted into it.
    if (m_pendingInput.empty())
        bytes.remove_prefix(m_run.writeInput(bytes));
    m_pendingInput.append(bytes.substr(0, kMaxPendingInput - std::min(kMaxPendingInput, m_pendingInput.size())));
    m_terminalWritable->setEnabled(!m_pendingInput.empty());
}

void TVentana::writePendingInput()
{
    m_pendingInput.erase(0, m_run.writeInput(m_pendingInput));
    m_terminalWritable->setEnabled(!m_pendingInput.empty());
}

void TVentana::closeEvent(QCloseEvent *event)
{
    if (m_hungUp || m_run.reap() || !m_run.running()) {
        event->accept();
        return;
    }
    if (!mensajes::confirmarTerminar(this)) {
        event->ignore();
        return;
    }
    // The window goes at once; the program is collected when it has gone,
    // and killed should it outlast the hang-up.
    m_hungUp = true;
    m_refresh.stop();
    m_output->setEnabled(false);
    m_terminalWritable->setEnabled(false);
    m_run.sendHangUp();
    m_kill.start();
    event->accept();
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
