#include "Adapters/Linux/AtspiFocus.h"

#include <QCoreApplication>
#include <QDBusVariant>
#include <QMutexLocker>
#include <QSemaphore>
#include <QThread>

namespace marl {

AtspiFocus *AtspiFocus::shared()
{
    static QMutex lock;
    static AtspiFocus *tracker = nullptr;
    static std::shared_ptr<AtspiBus> trackedBus;
    QMutexLocker locker(&lock);
    const auto bus = AtspiBus::shared();
    if (!bus)
        return nullptr;
    if (tracker && trackedBus == bus)
        return tracker;
    // The tracker hears its events on a thread of its own: on the thread that asks (a broker on
    // the main thread, in tests) they would wait until it is done asking.
    static QThread *thread = nullptr;
    auto *made = new AtspiFocus(bus);
    if (QCoreApplication::instance()) {
        if (!thread) {
            thread = new QThread;
            thread->setObjectName(QStringLiteral("AtspiFocus"));
            thread->start();
            // Ended with the application, before the bus connections go.
            qAddPostRoutine([] {
                QMutexLocker ending(&lock);
                if (tracker && tracker->thread() == thread)
                    QMetaObject::invokeMethod(tracker, [t = tracker] { delete t; }, Qt::BlockingQueuedConnection);
                tracker = nullptr;
                trackedBus.reset();
                thread->quit();
                thread->wait();
                delete thread;
                thread = nullptr;
            });
        }
        made->moveToThread(thread);
    }
    if (tracker)
        tracker->deleteLater();
    tracker = made;
    trackedBus = bus;
    return tracker;
}

bool AtspiFocus::catchUp(int waitMs)
{
    if (QThread::currentThread() == thread() || !thread()->isRunning())
        return true;
    // Events reach the tracker's thread in the order the bus delivered them: a call queued behind
    // them runs once they are recorded.
    const auto done = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(this, [done] { done->release(); }, Qt::QueuedConnection);
    return done->tryAcquire(1, waitMs);
}

AtspiFocus::AtspiFocus(std::shared_ptr<AtspiBus> bus, QObject *parent) : QObject(parent), m_bus(std::move(bus))
{
    QDBusConnection connection = m_bus->connection();
    connection.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"),
                       this, SLOT(onStateChanged(QDBusMessage)));
    connection.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Focus"), QStringLiteral("Focus"), this,
                       SLOT(onFocus(QDBusMessage)));
    connection.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("ActiveDescendantChanged"),
                       this, SLOT(onActiveDescendant(QDBusMessage)));
    for (const char *signal : {"PropertyChange", "TextChanged", "ChildrenChanged", "StateChanged"})
        connection.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"), QString::fromLatin1(signal),
                           this, SLOT(onChange(QDBusMessage)));
    // Applications send only the events somebody listens to. The changes tell when an input's
    // effect has been shown.
    m_bus->registerEvent(QStringLiteral("object:state-changed:focused"));
    m_bus->registerEvent(QStringLiteral("focus:"));
    m_bus->registerEvent(QStringLiteral("object:property-change"));
    m_bus->registerEvent(QStringLiteral("object:text-changed"));
    m_bus->registerEvent(QStringLiteral("object:children-changed"));
    m_bus->registerEvent(QStringLiteral("object:state-changed"));
    m_bus->registerEvent(QStringLiteral("object:active-descendant-changed"));
}

quint64 AtspiFocus::changeSerial() const
{
    QMutexLocker lock(&m_lock);
    return m_serial;
}

quint64 AtspiFocus::lastChangeOf(const QString &service) const
{
    QMutexLocker lock(&m_lock);
    const auto it = m_changes.find(service);
    return it == m_changes.end() ? 0 : it->second;
}

void AtspiFocus::changed(const QString &service)
{
    QMutexLocker lock(&m_lock);
    m_changes[service] = ++m_serial;
}

bool AtspiFocus::showsChange(const QString &member, const QList<QVariant> &arguments)
{
    if (arguments.isEmpty())
        return true;
    // A control being pressed, or a window or element taking the focus, is not the input's
    // effect being shown: those states come early, and late from earlier activity. GTK 4 also
    // restates every scroll bar's orientation whenever a view lays itself out.
    if (member == u"StateChanged") {
        static const QStringList passing{QStringLiteral("pressed"), QStringLiteral("armed"), QStringLiteral("active"),
                                         QStringLiteral("focused"), QStringLiteral("horizontal"), QStringLiteral("vertical")};
        return !passing.contains(arguments.constFirst().toString());
    }
    // GTK 4 announces an empty insertion when a text view is first read, so an observation's
    // own walk sends one; it often reaches the tracker after the next input began.
    if (member == u"TextChanged" && arguments.size() >= 4) {
        const QVariant inserted = arguments[3].userType() == qMetaTypeId<QDBusVariant>() ? arguments[3].value<QDBusVariant>().variant() : arguments[3];
        return arguments[2].toInt() != 0 || !inserted.toString().isEmpty();
    }
    return true;
}

void AtspiFocus::onChange(const QDBusMessage &message)
{
    if (showsChange(message.member(), message.arguments()))
        changed(message.service());
}

std::optional<AtspiRef> AtspiFocus::last() const
{
    QMutexLocker lock(&m_lock);
    return m_last;
}

std::optional<AtspiRef> AtspiFocus::lastOf(const QString &service) const
{
    QMutexLocker lock(&m_lock);
    const auto it = m_byService.find(service);
    return it == m_byService.end() || it->second.empty() ? std::nullopt : std::optional(it->second.front());
}

std::vector<AtspiRef> AtspiFocus::recentOf(const QString &service) const
{
    QMutexLocker lock(&m_lock);
    const auto it = m_byService.find(service);
    return it == m_byService.end() ? std::vector<AtspiRef>{} : it->second;
}

void AtspiFocus::focused(const AtspiRef &element)
{
    QMutexLocker lock(&m_lock);
    m_last = element;
    std::vector<AtspiRef> &recent = m_byService[element.service];
    std::erase(recent, element);
    recent.insert(recent.begin(), element);
    if (recent.size() > recentBound)
        recent.resize(recentBound);
}

void AtspiFocus::onStateChanged(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || arguments[0].toString() != u"focused" || arguments[1].toInt() != 1)
        return;
    focused({message.service(), message.path()});
}

void AtspiFocus::onActiveDescendant(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 4)
        return;
    const auto child = AtspiValue::ref(AtspiValue::unwrap(arguments[3]));
    if (!child || child->isNull())
        return;
    QMutexLocker lock(&m_lock);
    m_activeDescendants[{message.service(), message.path()}] = *child;
}

std::optional<AtspiRef> AtspiFocus::activeDescendantOf(const AtspiRef &container) const
{
    QMutexLocker lock(&m_lock);
    const auto it = m_activeDescendants.find(container);
    return it == m_activeDescendants.end() ? std::nullopt : std::optional(it->second);
}

void AtspiFocus::onFocus(const QDBusMessage &message)
{
    focused({message.service(), message.path()});
}

} // namespace marl
