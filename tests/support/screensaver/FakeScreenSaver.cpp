#include "FakeScreenSaver.h"

#include <QMutexLocker>

namespace marl::testing {

QList<FakeScreenSaverObject::Hold> FakeScreenSaverObject::holds() const
{
    QMutexLocker lock(&m_mutex);
    return m_holds;
}

QList<uint> FakeScreenSaverObject::released() const
{
    QMutexLocker lock(&m_mutex);
    return m_released;
}

int FakeScreenSaverObject::activity() const
{
    QMutexLocker lock(&m_mutex);
    return m_activity;
}

void FakeScreenSaverObject::setRefusing(bool refusing)
{
    QMutexLocker lock(&m_mutex);
    m_refusing = refusing;
}

uint FakeScreenSaverObject::Inhibit(const QString &application, const QString &reason)
{
    QMutexLocker lock(&m_mutex);
    if (m_refusing) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Inhibiting is not allowed"));
        return 0;
    }
    m_holds.append(Hold{++m_next, application, reason});
    return m_next;
}

void FakeScreenSaverObject::UnInhibit(uint cookie)
{
    QMutexLocker lock(&m_mutex);
    for (qsizetype i = 0; i < m_holds.size(); ++i) {
        if (m_holds[i].cookie == cookie) {
            m_holds.removeAt(i);
            m_released.append(cookie);
            return;
        }
    }
    sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("No such cookie"));
}

void FakeScreenSaverObject::SimulateUserActivity()
{
    QMutexLocker lock(&m_mutex);
    ++m_activity;
}

FakeScreenSaver::FakeScreenSaver() : m_bus(QDBusConnection::sessionBus()), m_object(new FakeScreenSaverObject)
{
    m_object->moveToThread(&m_thread);
    m_thread.start();
    m_bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), m_object, QDBusConnection::ExportAllSlots);
    m_bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
}

FakeScreenSaver::~FakeScreenSaver()
{
    m_bus.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
    m_bus.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
    m_thread.quit();
    m_thread.wait();
    delete m_object;
}

} // namespace marl::testing
