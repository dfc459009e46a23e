/*
 * Talks to applications over the accessibility bus and turns their D-Bus replies into plain C++
 * values. shared() asks the session bus for the address and keeps one connection; call() sends
 * through send(), waits in finish(), and uses Ping to find programs held up by an action. A
 * service that leaves the Ping unanswered is refused for a while, so callers do not wait out a
 * timeout each time. Facts about services are remembered under m_lock, which is released before a
 * call that waits for a reply. The AtspiValue readers check a value's type first and give an empty
 * result when it does not match.
 */
#include "Adapters/Linux/AtspiBus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QMutexLocker>

#include <atomic>

namespace marl {

namespace {

const QString registryService = QStringLiteral("org.a11y.atspi.Registry");
// On the registry this object's children are the applications; on an application's own connection
// it is the object asked for the toolkit and pinged.
const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");

QDBusMessage statusCall(const QString &method, const QList<QVariant> &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"), method);
    call.setArguments(arguments);
    return call;
}

// The split matters to the callers: a timeout hints at a program that is held up and may be worth
// asking again, while unsupported and failure are answers in themselves.
AtspiReply::Error errorOf(const QDBusError &error)
{
    switch (error.type()) {
    case QDBusError::NoError: return AtspiReply::Error::none;
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut: return AtspiReply::Error::timeout;
    case QDBusError::UnknownMethod:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownProperty:
    case QDBusError::InvalidArgs:
    case QDBusError::NotSupported:
    case QDBusError::ServiceUnknown:
    case QDBusError::Disconnected: return AtspiReply::Error::unsupported;
    default: return AtspiReply::Error::failure;
    }
}

// Qt delivers compound D-Bus values as an unread QDBusArgument. The signature is compared before
// reading, so the readers' extractions meet exactly the types they expect.
std::optional<QDBusArgument> complex(const QVariant &value, const char *signature)
{
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        return std::nullopt;
    QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String(signature))
        return std::nullopt;
    return argument;
}

// Tells the bus which connections left, from the application's thread (it runs an event loop
// for as long as the bus is used).
class Departures final : public QObject {
    Q_OBJECT
public:
    explicit Departures(AtspiBus *bus) : m_bus(bus) {}
    // Waits for a slot that is inside forget() to finish; slots that run later find no bus. After
    // this returns the bus can be destroyed.
    void detach()
    {
        QMutexLocker lock(&m_lock);
        m_bus = nullptr;
    }

public slots:
    void nameOwnerChanged(const QString &name, const QString &, const QString &newOwner)
    {
        // A non-empty new owner means the name appeared or changed hands; an empty one means it
        // left the bus.
        if (!newOwner.isEmpty())
            return;
        // Held across forget(), so the bus cannot go away in the middle. The locks are taken in
        // the order this one, then the bus's m_lock; taking them the other way round could
        // deadlock.
        QMutexLocker lock(&m_lock);
        if (m_bus)
            m_bus->forget(name);
    }

private:
    QMutex m_lock;
    AtspiBus *m_bus;
};

// The last answer to IsEnabled and when it came; forgotten when the bus launcher announces a
// change or leaves the session bus.
class EnabledMemory final : public QObject {
    Q_OBJECT
public:
    // Gives nothing when no answer was kept, when it was forgotten or when it is older than
    // enabledMemoryMs; the caller then asks the bus again.
    std::optional<bool> recall()
    {
        QMutexLocker lock(&m_lock);
        if (m_answer && m_age.isValid() && !m_age.hasExpired(AtspiBus::enabledMemoryMs))
            return m_answer;
        return std::nullopt;
    }
    void keep(bool answer)
    {
        QMutexLocker lock(&m_lock);
        m_answer = answer;
        m_age.start();
    }

public slots:
    // Runs in the application's thread while recall() and keep() may run in another, hence the
    // mutex.
    void forget()
    {
        QMutexLocker lock(&m_lock);
        m_answer.reset();
    }

private:
    QMutex m_lock;
    std::optional<bool> m_answer;
    QElapsedTimer m_age;
};

EnabledMemory *enabledMemory()
{
    // The initializer runs once, even with several threads asking, and its result holds for the
    // process, a null one included. With null, recentlyEnabled() asks the bus on every call.
    static EnabledMemory *memory = [] () -> EnabledMemory * {
        auto *app = QCoreApplication::instance();
        if (!app)
            return nullptr;
        auto *made = new EnabledMemory;
        // Moved before connecting, so that the signals reach forget() in the application's thread,
        // which has the event loop, whichever thread asked first.
        made->moveToThread(app->thread());
        QDBusConnection session = QDBusConnection::sessionBus();
        // Both signals are needed: the first tells of a changed property, the second of the
        // launcher itself coming or going, which sends no property change. The argument match
        // limits the second to that one name.
        const bool heard = session.connect(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.freedesktop.DBus.Properties"),
                                           QStringLiteral("PropertiesChanged"), made, SLOT(forget()))
                        && session.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                           QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"),
                                           {QStringLiteral("org.a11y.Bus")}, QString(), made, SLOT(forget()));
        if (!heard) {
            // The object already belongs to the application's thread, so it is deleted there and
            // not directly.
            made->deleteLater();
            return nullptr;
        }
        // Kept for the rest of the process: whatever asks may outlive any one owner.
        return made;
    }();
    return memory;
}

// Serves as the deleter of m_departures and as the cleanup when connecting fails. Detaching comes
// first because deletion waits for the application's event loop, and a departure could still be
// delivered before then.
void dropDepartures(QObject *watch)
{
    if (!watch)
        return;
    static_cast<Departures *>(watch)->detach();
    watch->deleteLater();
}

} // namespace

AXHandle handleOf(const AtspiRef &ref)
{
    return AXHandle{std::make_shared<AtspiElement>(ref)};
}

// Empty for a null handle, for a handle that holds another kind of element, and for a null
// reference.
std::optional<AtspiRef> refOf(const AXHandle &handle)
{
    const auto *element = dynamic_cast<const AtspiElement *>(handle.ref.get());
    if (!element || element->ref.isNull())
        return std::nullopt;
    return element->ref;
}

std::shared_ptr<AtspiBus> AtspiBus::shared()
{
    static QMutex lock;
    static std::shared_ptr<AtspiBus> bus;
    static std::atomic<int> generation{0};
    // Held for the whole function, so threads that arrive together end up with one connection.
    // They may wait while the first one asks for the address, up to 2 seconds for that call.
    QMutexLocker locker(&lock);
    if (bus && bus->connected())
        return bus;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return nullptr;
    const QString address = reply.arguments().constFirst().toString();
    if (address.isEmpty())
        return nullptr;
    // Qt hands back the existing connection when a name is used again, so each attempt takes a new
    // number and cannot get a dropped connection.
    const QString name = QStringLiteral("marl-a11y-%1").arg(generation++);
    QDBusConnection connection = QDBusConnection::connectToBus(address, name);
    if (!connection.isConnected()) {
        // A failed connection stays registered under its name until it is removed.
        QDBusConnection::disconnectFromBus(name);
        return nullptr;
    }
    // Replaces a bus that lost its connection. Holders of the old one keep it alive until they let
    // go.
    bus = std::make_shared<AtspiBus>(connection);
    return bus;
}

AtspiBus::AtspiBus(const QDBusConnection &connection) : m_connection(connection), m_departures(nullptr, dropDepartures)
{
    // Without an event loop to hear of departures nothing is kept.
    if (!QCoreApplication::instance())
        return;
    auto *watch = new Departures(this);
    // The slot has to run where an event loop is, and the bus may be made in a thread without one.
    // m_departures is set just when the signal is connected; application() relies on that to
    // decide whether it may remember anything.
    watch->moveToThread(QCoreApplication::instance()->thread());
    if (m_connection.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                             QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), watch,
                             SLOT(nameOwnerChanged(QString, QString, QString))))
        m_departures.reset(watch);
    else
        dropDepartures(watch);
}

AtspiBus::~AtspiBus()
{
    // Goes first: it waits for a running forget() and cuts off later ones while m_lock and the
    // maps still exist.
    m_departures.reset();
    QDBusConnection::disconnectFromBus(m_connection.name());
}

void AtspiBus::forget(const QString &service)
{
    QMutexLocker lock(&m_lock);
    // The map is keyed by process, so the service has to be searched for. A stale entry would send
    // calls to a connection that is gone, or mislead if the process id were used again.
    std::erase_if(m_applications, [&service](const auto &entry) { return entry.second.service == service; });
    m_blocked.erase(service);
    m_acted.erase(service);
}

// Asks the bus each time. Nothing means that no usable answer came, which is different from false.
std::optional<bool> AtspiBus::isEnabled()
{
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        statusCall(QStringLiteral("Get"), {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled")}), QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return AtspiValue::boolean(reply.arguments().constFirst());
}

bool AtspiBus::recentlyEnabled()
{
    EnabledMemory *memory = enabledMemory();
    if (memory) {
        if (const auto kept = memory->recall())
            return *kept;
    }
    const std::optional<bool> answer = isEnabled();
    // A failed query is not kept, so the next call tries again instead of repeating a guess; for
    // this call it counts as false.
    if (memory && answer)
        memory->keep(*answer);
    return answer.value_or(false);
}

bool AtspiBus::enable()
{
    bool ok = true;
    // The second property is set even when the first fails, and the result is true if both
    // succeeded. Each call can wait up to 2 seconds.
    for (const char *property : {"IsEnabled", "ScreenReaderEnabled"}) {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(
            statusCall(QStringLiteral("Set"), {QStringLiteral("org.a11y.Status"), QString::fromLatin1(property),
                                               QVariant::fromValue(QDBusVariant(true))}),
            QDBus::Block, 2000);
        ok = ok && reply.type() == QDBusMessage::ReplyMessage;
    }
    return ok;
}

QDBusPendingCall AtspiBus::send(const AtspiRef &target, const QString &interface, const QString &method,
                                const QList<QVariant> &arguments, int timeoutMs)
{
    // Returns an already failed call that looks like a timeout, so callers need no separate case
    // for it. The check itself may wait for one Ping when the last one is old enough.
    if (mayBeBlocked(target.service))
        return QDBusPendingCall::fromError(QDBusError(QDBusError::TimedOut, QStringLiteral("The application may be blocked.")));
    QDBusMessage call = QDBusMessage::createMethodCall(target.service, target.path, interface, method);
    call.setArguments(arguments);
    return m_connection.asyncCall(call, timeoutMs);
}

// Blocks until the reply, the error or the timeout. It does not note timeouts; call() does that,
// so code that pairs send() with finish() directly leaves the records of held programs untouched.
AtspiReply AtspiBus::finish(QDBusPendingCall &call)
{
    call.waitForFinished();
    const QDBusMessage reply = call.reply();
    if (reply.type() == QDBusMessage::ReplyMessage)
        return {AtspiReply::Error::none, reply.arguments()};
    return {errorOf(call.error().isValid() ? call.error() : QDBusError(reply)), {}};
}

// Actions and other calls are followed up differently. A timed-out action is probed at once, and
// so is a successful one in a toolkit that acts inside the call; a timeout of any other method
// goes to noteTimeout(). The toolkit query made on the way comes back here as a property read, not
// as an action, so the recursion ends.
AtspiReply AtspiBus::call(const AtspiRef &target, const QString &interface, const QString &method,
                          const QList<QVariant> &arguments, int timeoutMs)
{
    if (target.isNull())
        return {AtspiReply::Error::unsupported, {}};
    QDBusPendingCall pending = send(target, interface, method, arguments, timeoutMs);
    AtspiReply reply = finish(pending);
    if (method == u"DoAction") {
        // Qt answers an action's call once a dialog it opened has closed, yet keeps answering
        // others meanwhile: only a program that leaves the probe unanswered too may be held.
        if (reply.error == AtspiReply::Error::timeout) {
            if (!answersPing(target.service, actionProbeMs))
                markMayBeBlocked(target.service);
        } else if (reply.ok() && actsInCall(target.service)) {
            {
                // Noted before the probe: the program may answer this Ping and be held up a moment
                // later, and noteTimeout() then needs the time of the action. The inner block
                // releases the lock before the Ping.
                QMutexLocker lock(&m_lock);
                m_acted.insert_or_assign(target.service, std::chrono::steady_clock::now());
            }
            if (!answersPing(target.service, actionProbeMs))
                markMayBeBlocked(target.service);
        }
    } else if (reply.error == AtspiReply::Error::timeout) {
        noteTimeout(target.service);
    }
    return reply;
}

// A timeout alone does not mark a service. It must have had an action noted within actionWatchMs
// and then fail a Ping as well; otherwise it is taken as merely slow.
void AtspiBus::noteTimeout(const QString &service)
{
    const auto now = std::chrono::steady_clock::now();
    {
        QMutexLocker lock(&m_lock);
        const auto it = m_acted.find(service);
        if (it == m_acted.end() || m_blocked.contains(service))
            return;
        // The action is too old to explain this timeout, so its record is dropped and later
        // timeouts return early.
        if (now - it->second > std::chrono::milliseconds(actionWatchMs)) {
            m_acted.erase(it);
            return;
        }
    }
    if (!answersPing(service, actionProbeMs))
        markMayBeBlocked(service);
}

bool AtspiBus::answersPing(const QString &service, int timeoutMs)
{
    // The bus library answers Ping itself, but only from the program's dispatch: a program whose
    // loop is held inside a call answers nothing.
    const QDBusMessage ping = QDBusMessage::createMethodCall(service, rootPath, QStringLiteral("org.freedesktop.DBus.Peer"),
                                                             QStringLiteral("Ping"));
    const QDBusMessage reply = m_connection.call(ping, QDBus::Block, timeoutMs);
    // Any reply other than a timeout counts, errors included: a service that has left the bus
    // fails quickly and is not marked as held.
    return reply.type() == QDBusMessage::ReplyMessage || errorOf(QDBusError(reply)) != AtspiReply::Error::timeout;
}

void AtspiBus::markMayBeBlocked(const QString &service)
{
    QMutexLocker lock(&m_lock);
    m_blocked.insert_or_assign(service, std::chrono::steady_clock::now());
}

// Within blockedProbeMs of the last mark or probe this says yes without any traffic. After that,
// one Ping decides whether the service stays refused or is released.
bool AtspiBus::mayBeBlocked(const QString &service)
{
    const auto now = std::chrono::steady_clock::now();
    {
        QMutexLocker lock(&m_lock);
        const auto it = m_blocked.find(service);
        if (it == m_blocked.end())
            return false;
        if (now - it->second < std::chrono::milliseconds(blockedProbeMs))
            return true;
        // Written before the Ping, with the lock still held, so that other threads asking
        // meanwhile get the quick yes instead of each waiting on a Ping of their own.
        it->second = now;
    }
    if (!answersPing(service, AtspiTimeout::read))
        return true;
    QMutexLocker lock(&m_lock);
    m_blocked.erase(service);
    return false;
}

bool AtspiBus::actsInCall(const QString &service)
{
    const auto kit = toolkit(service);
    // A GTK whose version could not be read counts as acting inside the call, which costs an extra
    // Ping. An unknown toolkit counts as not doing so.
    return kit && kit->name.compare(QStringLiteral("GTK"), Qt::CaseInsensitive) == 0 && !kit->version.startsWith(QStringLiteral("4."));
}

// The reply still carries the D-Bus variant around the value; property() removes it, and the
// AtspiValue readers also accept it wrapped.
QDBusPendingCall AtspiBus::sendProperty(const AtspiRef &target, const QString &interface, const QString &name, int timeoutMs)
{
    return send(target, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {interface, name}, timeoutMs);
}

// Goes through call(), so a timeout here can lead to the service being marked as held.
AtspiReply AtspiBus::property(const AtspiRef &target, const QString &interface, const QString &name, int timeoutMs)
{
    AtspiReply reply = call(target, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                            {interface, name}, timeoutMs);
    if (reply.ok() && !reply.arguments.isEmpty())
        reply.arguments[0] = AtspiValue::unwrap(reply.arguments[0]);
    return reply;
}

// The bus itself answers this, not the application, so it works for a held program and skips the
// mayBeBlocked() check. Failures are not remembered.
std::optional<qint64> AtspiBus::pidOf(const QString &service)
{
    {
        QMutexLocker lock(&m_lock);
        if (const auto it = m_pids.find(service); it != m_pids.end())
            return it->second;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("GetConnectionUnixProcessID"));
    call << service;
    const QDBusMessage reply = m_connection.call(call, QDBus::Block, AtspiTimeout::action);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const auto pid = AtspiValue::integer(reply.arguments().constFirst());
    if (!pid || *pid <= 0)
        return std::nullopt;
    QMutexLocker lock(&m_lock);
    m_pids[service] = *pid;
    return pid;
}

std::vector<AtspiRef> AtspiBus::applications()
{
    const AtspiReply reply = call({registryService, rootPath}, QStringLiteral("org.a11y.atspi.Accessible"),
                                  QStringLiteral("GetChildren"), {}, AtspiTimeout::action);
    // A failed call looks the same as an empty desktop to the caller.
    if (!reply.ok() || reply.arguments.isEmpty())
        return {};
    return AtspiValue::refs(reply.arguments.constFirst());
}

std::optional<AtspiRef> AtspiBus::application(qint64 pid)
{
    {
        QMutexLocker lock(&m_lock);
        if (const auto it = m_applications.find(pid); it != m_applications.end())
            return it->second;
    }
    for (const AtspiRef &app : applications()) {
        // An application whose process is unknown never matches, because an empty optional differs
        // from any number. The first match wins.
        if (pidOf(app.service) == pid) {
            QMutexLocker lock(&m_lock);
            // Remembered only while departures are heard; without them nothing would remove the
            // entry once the program ends.
            if (m_departures)
                m_applications.insert_or_assign(pid, app);
            return app;
        }
    }
    return std::nullopt;
}

// Nothing means "not known yet" and a later call may succeed; a result with an empty name means
// the program answered without giving one. The second is kept, the first is not.
std::optional<AtspiBus::Toolkit> AtspiBus::toolkit(const QString &service)
{
    {
        QMutexLocker lock(&m_lock);
        if (const auto it = m_toolkits.find(service); it != m_toolkits.end())
            return it->second;
        // A busy application is asked again only after a while: every label asks.
        if (const auto it = m_toolkitRetry.find(service); it != m_toolkitRetry.end() && std::chrono::steady_clock::now() < it->second)
            return std::nullopt;
    }
    // Sets the earliest time for the next attempt: after a timeout at second 10, calls return
    // nothing until second 15.
    const auto busy = [this, &service]() -> std::optional<Toolkit> {
        QMutexLocker lock(&m_lock);
        m_toolkitRetry[service] = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        return std::nullopt;
    };
    const QString application = QStringLiteral("org.a11y.atspi.Application");
    const AtspiReply name = property({service, rootPath}, application, QStringLiteral("ToolkitName"), AtspiTimeout::action);
    if (name.error == AtspiReply::Error::timeout)
        return busy();
    // An error other than a timeout leaves the name empty and is stored below as the final answer,
    // so the program is not asked again.
    Toolkit found;
    if (name.ok() && !name.arguments.isEmpty())
        found.name = AtspiValue::string(name.arguments.constFirst()).value_or(QString());
    // Only GTK's major version changes what it reports.
    if (found.name.compare(QStringLiteral("GTK"), Qt::CaseInsensitive) == 0) {
        const AtspiReply version = property({service, rootPath}, application, QStringLiteral("Version"), AtspiTimeout::action);
        if (version.error == AtspiReply::Error::timeout)
            return busy();
        if (version.ok() && !version.arguments.isEmpty())
            found.version = AtspiValue::string(version.arguments.constFirst()).value_or(QString());
    }
    QMutexLocker lock(&m_lock);
    m_toolkits[service] = found;
    return found;
}

// True for Qt alone, with unknown toolkits giving false. The difference shows after a character
// above U+FFFF, such as many emoji, which takes two UTF-16 units but is one code point.
bool AtspiBus::countsUtf16(const QString &service)
{
    const auto kit = toolkit(service);
    return kit && kit->name.compare(QStringLiteral("Qt"), Qt::CaseInsensitive) == 0;
}

// Needs a version that was read: a GTK with an empty version gives false here and true in
// actsInCall().
bool AtspiBus::isGtk4(const QString &service)
{
    const auto kit = toolkit(service);
    return kit && kit->name.compare(QStringLiteral("GTK"), Qt::CaseInsensitive) == 0 && kit->version.startsWith(QStringLiteral("4."));
}

bool AtspiBus::hitTestsInScreenPixels(const QString &service)
{
    const auto kit = toolkit(service);
    return kit && kit->name.compare(QStringLiteral("Gecko"), Qt::CaseInsensitive) == 0;
}

bool AtspiBus::isGail(const QString &service)
{
    const auto kit = toolkit(service);
    return kit && kit->name.compare(QStringLiteral("GAIL"), Qt::CaseInsensitive) == 0;
}

bool AtspiBus::isJava(const QString &service)
{
    const auto kit = toolkit(service);
    // Compared exactly, unlike the other toolkit names, which ignore case.
    return kit && kit->name == QStringLiteral("J2SE-access-bridge");
}

bool AtspiBus::insertsText(const QString &service)
{
    // Not known: keys are the safe way, they never type twice.
    const auto kit = toolkit(service);
    // Both kinds of ignorance give false: a toolkit not known yet and one that gave no name.
    return kit && !kit->name.isEmpty() && kit->name.compare(QStringLiteral("Gecko"), Qt::CaseInsensitive) != 0;
}

bool AtspiBus::windowRelative(const QString &service)
{
    QMutexLocker lock(&m_lock);
    return m_relative.contains(service);
}

// The mark lasts as long as this bus object; forget() does not take it back.
void AtspiBus::markWindowRelative(const QString &service)
{
    QMutexLocker lock(&m_lock);
    m_relative.insert(service);
}

void AtspiBus::registerEvent(const QString &event)
{
    const AtspiRef registry{registryService, QStringLiteral("/org/a11y/atspi/registry")};
    const AtspiReply reply = call(registry, QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"),
                                  {event}, AtspiTimeout::action);
    // Tries the one-argument form first, then the form with a property list and a bus name for
    // registries that refuse it. The second result is ignored, so a caller does not learn whether
    // the event was registered.
    if (!reply.ok())
        call(registry, QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"),
             {event, QStringList(), QString()}, AtspiTimeout::action);
}

namespace AtspiValue {

// Removes one layer; a variant inside a variant stays wrapped.
QVariant unwrap(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return value.value<QDBusVariant>().variant();
    return value;
}

std::optional<AtspiRef> ref(const QVariant &value)
{
    auto argument = complex(unwrap(value), "(so)");
    if (!argument)
        return std::nullopt;
    // The const reference matters: QDBusArgument overloads beginStructure() and its relatives, and
    // the const versions read while the others write. The other readers do the same.
    const QDBusArgument &in = *argument;
    QString service;
    QDBusObjectPath path;
    in.beginStructure();
    in >> service >> path;
    in.endStructure();
    AtspiRef out{service, path.path()};
    if (out.isNull())
        return std::nullopt;
    return out;
}

// Null references are left out, so the result can be shorter than the array that was sent.
std::vector<AtspiRef> refs(const QVariant &value)
{
    auto argument = complex(unwrap(value), "a(so)");
    if (!argument)
        return {};
    const QDBusArgument &in = *argument;
    std::vector<AtspiRef> out;
    in.beginArray();
    while (!in.atEnd()) {
        QString service;
        QDBusObjectPath path;
        in.beginStructure();
        in >> service >> path;
        in.endStructure();
        AtspiRef ref{service, path.path()};
        if (!ref.isNull())
            out.push_back(std::move(ref));
    }
    in.endArray();
    return out;
}

std::optional<QRect> rect(const QVariant &value)
{
    auto argument = complex(unwrap(value), "(iiii)");
    if (!argument)
        return std::nullopt;
    const QDBusArgument &in = *argument;
    int x = 0, y = 0, w = 0, h = 0;
    in.beginStructure();
    in >> x >> y >> w >> h;
    in.endStructure();
    // A page that is not shown (atril's) is placed at the least integer: no place on any screen,
    // and QRect's right edge would overflow.
    constexpr int bound = 1 << 24;
    // The bound is 16777216. A position at the least integer, -2147483648, is refused and not
    // clamped, since a clamped one would look like a real place.
    if (x < -bound || x > bound || y < -bound || y > bound)
        return std::nullopt;
    // Capping the size keeps position plus size at or below 33554432, well inside an int. A
    // negative size passes through unchanged.
    return QRect(x, y, std::min(w, bound), std::min(h, bound));
}

// Joins the 32-bit state words into one set, low word first: the words 2 and 1 give 0x100000002,
// bits 1 and 32. An empty array gives 0, a value of another type gives nothing, and words after
// the second are ignored.
std::optional<quint64> states(const QVariant &value)
{
    const QVariant v = unwrap(value);
    QList<uint> words;
    // The array may arrive unread or already converted to a list, so both forms are accepted.
    if (auto argument = complex(v, "au")) {
        const QDBusArgument &in = *argument;
        in.beginArray();
        while (!in.atEnd()) {
            uint word = 0;
            in >> word;
            words.append(word);
        }
        in.endArray();
    } else if (v.metaType() == QMetaType::fromType<QList<uint>>()) {
        words = v.value<QList<uint>>();
    } else {
        return std::nullopt;
    }
    quint64 bits = 0;
    if (!words.isEmpty())
        bits |= words[0];
    // The word is widened before the shift, because shifting a 32-bit value by 32 is undefined.
    if (words.size() > 1)
        bits |= quint64(words[1]) << 32;
    return bits;
}

std::vector<Action> actions(const QVariant &value)
{
    auto argument = complex(unwrap(value), "a(sss)");
    if (!argument)
        return {};
    const QDBusArgument &in = *argument;
    std::vector<Action> out;
    in.beginArray();
    // Reads at most 64 entries, so a program's reply cannot make the list grow without limit. The
    // order is kept, because an action is later named by its index.
    while (!in.atEnd() && out.size() < 64) {
        Action a;
        in.beginStructure();
        in >> a.name >> a.description >> a.keyBinding;
        in.endStructure();
        out.push_back(std::move(a));
    }
    in.endArray();
    return out;
}

std::map<QString, QString> attributes(const QVariant &value)
{
    auto argument = complex(unwrap(value), "a{ss}");
    if (!argument)
        return {};
    const QDBusArgument &in = *argument;
    std::map<QString, QString> out;
    in.beginMap();
    while (!in.atEnd() && out.size() < 256) {
        QString key, v;
        in.beginMapEntry();
        in >> key >> v;
        in.endMapEntry();
        // emplace keeps the first value when a key is repeated.
        out.emplace(key, v);
    }
    in.endMap();
    return out;
}

// The begin and end calls mirror the nesting of the signature: an array of structures, each with a
// number and an array of references. Leaving one out would shift everything read after it. The
// limit of 64 applies to the relations, not to the targets of one relation.
std::vector<std::pair<quint32, std::vector<AtspiRef>>> relations(const QVariant &value)
{
    auto argument = complex(unwrap(value), "a(ua(so))");
    if (!argument)
        return {};
    const QDBusArgument &in = *argument;
    std::vector<std::pair<quint32, std::vector<AtspiRef>>> out;
    in.beginArray();
    while (!in.atEnd() && out.size() < 64) {
        uint type = 0;
        std::vector<AtspiRef> targets;
        in.beginStructure();
        in >> type;
        in.beginArray();
        while (!in.atEnd()) {
            QString service;
            QDBusObjectPath path;
            in.beginStructure();
            in >> service >> path;
            in.endStructure();
            targets.push_back({service, path.path()});
        }
        in.endArray();
        in.endStructure();
        out.emplace_back(type, std::move(targets));
    }
    in.endArray();
    return out;
}

// Qt usually converts a string array by itself; the unread form is handled as well. A value of
// another type gives an empty list, just like an empty array.
QStringList strings(const QVariant &value)
{
    const QVariant v = unwrap(value);
    if (v.metaType() == QMetaType::fromType<QStringList>())
        return v.toStringList();
    if (auto argument = complex(v, "as")) {
        const QDBusArgument &in = *argument;
        QStringList out;
        in.beginArray();
        while (!in.atEnd()) {
            QString s;
            in >> s;
            out.append(s);
        }
        in.endArray();
        return out;
    }
    return {};
}

// Takes strings alone; a number is not converted to text.
std::optional<QString> string(const QVariant &value)
{
    const QVariant v = unwrap(value);
    if (v.metaType() != QMetaType::fromType<QString>())
        return std::nullopt;
    QString s = v.toString();
    // Null characters are taken out wherever they stand, so the rest of the text is kept and
    // offsets after one shift by a place.
    s.remove(QChar(0));
    return s;
}

// Lists the accepted types because QVariant would also convert a string, a boolean or a double;
// those give nothing here.
std::optional<qint64> integer(const QVariant &value)
{
    const QVariant v = unwrap(value);
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar: return v.toLongLong();
    default: return std::nullopt;
    }
}

// Accepts integers too, since a program may send a whole value as one. Beyond 2 to the power 53 a
// double can no longer hold each integer exactly.
std::optional<double> number(const QVariant &value)
{
    const QVariant v = unwrap(value);
    if (v.metaType().id() == QMetaType::Double)
        return v.toDouble();
    if (const auto i = integer(v))
        return double(*i);
    return std::nullopt;
}

// Strict: an integer 1 gives nothing and is not read as true.
std::optional<bool> boolean(const QVariant &value)
{
    const QVariant v = unwrap(value);
    if (v.metaType().id() != QMetaType::Bool)
        return std::nullopt;
    return v.toBool();
}

// Both numbers come together or not at all; a pair of other integer types has a different
// signature and gives nothing.
std::optional<std::pair<int, int>> intPair(const QVariant &value)
{
    auto argument = complex(unwrap(value), "(ii)");
    if (!argument)
        return std::nullopt;
    const QDBusArgument &in = *argument;
    int a = 0, b = 0;
    in.beginStructure();
    in >> a >> b;
    in.endStructure();
    return std::pair{a, b};
}

} // namespace AtspiValue

} // namespace marl

#include "AtspiBus.moc"
