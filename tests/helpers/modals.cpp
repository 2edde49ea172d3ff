/*
 * Polls every 10 ms for an active modal widget and hands it to the callback once, or gives up
 * after 15 seconds.
 */
#include "modals.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>

void onNextModal(std::function<void(QWidget *)> act)
{
    auto *poll = new QTimer;
    const QDeadlineTimer deadline(15000);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, deadline, act] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal && !deadline.hasExpired())
            return;
        // Stopped before act runs, since a nested event loop there could fire the timer again.
        poll->stop();
        poll->deleteLater();
        if (modal)
            act(modal);
    });
    poll->start(10);
}
