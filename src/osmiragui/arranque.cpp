#include "arranque.h"

#include "console.h"
#include "mensajes.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <memory>

void mostrarFallo(QWidget *owner, const launch::StartResult &started)
{
    mensajes::errorAlIniciar(owner, QFile::decodeName(QByteArray::fromStdString(started.program)),
                             QString::fromLocal8Bit(started.reason.c_str()));
}

namespace {

// A start on its way: it listens for the console's word, or for the time to
// run out, and goes once it knows.
class ArranqueEnCurso : public QObject
{
public:
    ArranqueEnCurso(QObject *parent, std::unique_ptr<launch::ConsoleStart> start,
                    std::function<void(const launch::StartResult &)> concluido)
        : QObject(parent), m_arranque(std::move(start)), m_concluido(std::move(concluido))
    {
        setObjectName(QStringLiteral("ArranqueEnCurso"));
        m_limite.setSingleShot(true);
        connect(&m_limite, &QTimer::timeout, this, [this] {
            m_arranque->giveUp();
            concluir();
        });
        m_limite.start(m_arranque->timeLeft());
        vigilar();
    }

private:
    // What to watch changes as the start goes on, and a descriptor that was
    // closed must not be watched a moment longer. The notifiers go later:
    // one of them may be the one calling.
    void vigilar()
    {
        for (QSocketNotifier *aviso : std::exchange(m_avisos, {})) {
            aviso->setEnabled(false);
            aviso->deleteLater();
        }
        for (const int fd : m_arranque->descriptors()) {
            auto *aviso = new QSocketNotifier(fd, QSocketNotifier::Read, this);
            connect(aviso, &QSocketNotifier::activated, this, &ArranqueEnCurso::avanzar);
            m_avisos.push_back(aviso);
        }
    }

    void avanzar()
    {
        m_arranque->advance();
        if (m_arranque->result())
            concluir();
        else
            vigilar();
    }

    // Told once nothing is watched any more: the error box runs an event
    // loop of its own, in which a notifier of ours must not fire again.
    void concluir()
    {
        vigilar();
        m_limite.stop();
        setObjectName(QString());
        deleteLater();
        m_concluido(*m_arranque->result());
    }

    std::unique_ptr<launch::ConsoleStart> m_arranque;
    std::function<void(const launch::StartResult &)> m_concluido;
    std::vector<QSocketNotifier *> m_avisos;
    QTimer m_limite;
};

} // namespace

void arrancarEnConsola(QObject *parent, const std::string &console, const launch::Command &command,
                       std::function<void(const launch::StartResult &)> concluido)
{
    auto start = std::make_unique<launch::ConsoleStart>(console, command);
    if (const auto &result = start->result()) {
        concluido(*result);
        return;
    }
    new ArranqueEnCurso(parent, std::move(start), std::move(concluido));
}

void arrancarEnConsola(QWidget *owner, const std::string &console, const launch::Command &command)
{
    arrancarEnConsola(owner, console, command, [owner](const launch::StartResult &started) {
        if (!started)
            mostrarFallo(owner, started);
    });
}
