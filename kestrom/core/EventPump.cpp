#include "kestrom/core/EventPump.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace kestrom {

void pumpEvents()
{
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void SafeSleep(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds < 0 ? 0 : milliseconds);
    do {
        pumpEvents();
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            break;
        QThread::msleep(static_cast<unsigned long>(left < 10 ? left : 10));
    } while (!deadline.hasExpired());
}

} // namespace kestrom
