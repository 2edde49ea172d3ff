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
        setObjectName(QStringLiteral("ArranqueEnCurso"));
        m_limit.setSingleShot(true);
        connect(&m_limit, &QTimer::timeout, this, [this] {
            m_start->giveUp();
            conclude();
        });
        m_limit.start(m_start->timeLeft());
        watch();
    }

private:
    // What to watch changes as the start goes on, and a descriptor that was
    // closed must not be watched a moment longer. The notifiers go later:
    // one of them may be the one calling.
    void watch()
    {
        for (QSocketNotifier *notifier : std::exchange(m_notifiers, {})) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
        for (const int fd : m_start->descriptors()) {
            auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
            connect(notifier, &QSocketNotifier::activated, this, &ArranqueEnCurso::advance);
            m_notifiers.push_back(notifier);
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
        watch();
        m_limit.stop();
        setObjectName(QString());
        deleteLater();
        if (const launch::StartResult &started = *m_start->result(); !started)
            mostrarFallo(m_owner, started);
    }

    QWidget *m_owner;
    std::unique_ptr<launch::ConsoleStart> m_start;
    std::vector<QSocketNotifier *> m_notifiers;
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
