#include "arranque.h"

#include "console.h"
#include "mensajes.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {

void mostrarFallo(QWidget *owner, const launch::StartResult &started)
{
    mensajes::errorAlIniciar(owner, QFile::decodeName(QByteArray::fromStdString(started.program)),
                             QString::fromLocal8Bit(started.reason.c_str()));
}

// A start on its way: it listens for the console's word, or for the time to
// run out, and goes once it knows.
class ArranqueEnCurso : public QObject
{
public:
    ArranqueEnCurso(QWidget *owner, std::unique_ptr<launch::ConsoleStart> start)
        : QObject(owner), m_owner(owner), m_start(std::move(start))
    {
        m_limit.setSingleShot(true);
        connect(&m_limit, &QTimer::timeout, this, [this] {
            m_start->giveUp();
            conclude();
        });
        m_limit.start(m_start->timeLeft());
        watch();
    }

private:
    // The descriptors to watch change as the start goes on.
    void watch()
    {
        m_notifiers.clear();
        for (const int fd : m_start->descriptors()) {
            auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
            connect(notifier.get(), &QSocketNotifier::activated, this, &ArranqueEnCurso::advance);
            m_notifiers.push_back(std::move(notifier));
        }
    }

    void advance()
    {
        m_start->advance();
        if (m_start->result())
            conclude();
        else
            watch();
    }

    void conclude()
    {
        m_notifiers.clear();
        m_limit.stop();
        const launch::StartResult started = *m_start->result();
        // Gone before the box, so that nothing of this start is left over
        // while the user reads it.
        QWidget *owner = m_owner;
        delete this;
        if (!started)
            mostrarFallo(owner, started);
    }

    QWidget *m_owner;
    std::unique_ptr<launch::ConsoleStart> m_start;
    std::vector<std::unique_ptr<QSocketNotifier>> m_notifiers;
    QTimer m_limit;
};

} // namespace

void arrancarEnConsola(QWidget *owner, const std::string &console, const launch::Command &command)
{
    auto start = std::make_unique<launch::ConsoleStart>(console, command);
    if (const auto &result = start->result()) {
        if (!*result)
            mostrarFallo(owner, *result);
        return;
    }
    new ArranqueEnCurso(owner, std::move(start));
}
