#pragma once

#include "Adapters/AXTypes.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QMutex>
#include <QRect>
#include <QVariant>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace marl {

// One accessible object on the accessibility bus: its owner's bus name and its object path.
struct AtspiRef {
    QString service;
    QString path;
    bool operator==(const AtspiRef &) const = default;
    bool operator<(const AtspiRef &other) const
    {
        return service != other.service ? service < other.service : path < other.path;
    }
    bool isNull() const { return service.isEmpty() || path.isEmpty() || path == u"/org/a11y/atspi/null"; }
};

// The element an AXHandle holds on Linux.
class AtspiElement final : public AXElementRef {
public:
    explicit AtspiElement(AtspiRef ref) : ref(std::move(ref)) {}
    const AtspiRef ref;
};

AXHandle handleOf(const AtspiRef &ref);
// The element of a handle, or nothing when the handle holds something else.
std::optional<AtspiRef> refOf(const AXHandle &handle);

// Message timeouts of the accessibility calls (a slow application answers nothing rather than
// holding the broker).
namespace AtspiTimeout {
inline constexpr int read = 80;
inline constexpr int settable = 100;
inline constexpr int hitTest = 200;
inline constexpr int action = 500;
} // namespace AtspiTimeout

// The outcome of one call: the reply's arguments, or why there is none.
struct AtspiReply {
    enum class Error { none, timeout, unsupported, failure };
    Error error = Error::none;
    QList<QVariant> arguments;
    bool ok() const { return error == Error::none; }
};

// The accessibility bus, spoken to over D-Bus on a private connection (its address comes from
// org.a11y.Bus on the session bus), so every call has its own time-out and many calls can be in
// flight at once. Safe to use from any thread.
class AtspiBus {
public:
    // The process's connection, made on first use; nothing when the accessibility bus cannot be
    // reached.
    static std::shared_ptr<AtspiBus> shared();
    explicit AtspiBus(const QDBusConnection &connection);
    ~AtspiBus();

    // Whether assistive technologies are switched on (org.a11y.Status IsEnabled).
    static std::optional<bool> isEnabled();
    // The same answer, remembered for `enabledMemoryMs`: an operation asks before it reads and
    // again when it is done, and each question is a round trip to the bus launcher. A change the
    // launcher announces (it does not announce every one) ends the memory at once; so does its
    // leaving the bus. Nothing is remembered without an application's event loop to hear them.
    static bool recentlyEnabled();
    static constexpr int enabledMemoryMs = 500;
    // Switches them on, screen reader included (browsers built on Chromium expose nothing
    // otherwise); applications started before this may need a restart.
    static bool enable();

    QDBusConnection connection() const { return m_connection; }
    bool connected() const { return m_connection.isConnected(); }

    AtspiReply call(const AtspiRef &target, const QString &interface, const QString &method,
                    const QList<QVariant> &arguments = {}, int timeoutMs = AtspiTimeout::read);
    QDBusPendingCall send(const AtspiRef &target, const QString &interface, const QString &method,
                          const QList<QVariant> &arguments = {}, int timeoutMs = AtspiTimeout::read);
    static AtspiReply finish(QDBusPendingCall &call);
    // A property of the accessible (org.freedesktop.DBus.Properties.Get).
    AtspiReply property(const AtspiRef &target, const QString &interface, const QString &name,
                        int timeoutMs = AtspiTimeout::read);
    QDBusPendingCall sendProperty(const AtspiRef &target, const QString &interface, const QString &name,
                                  int timeoutMs = AtspiTimeout::read);

    // The process behind a bus name; cached.
    std::optional<qint64> pidOf(const QString &service);
    // The applications registered on the bus (the registry's children).
    std::vector<AtspiRef> applications();
    // The root accessible of the application that process runs. Kept once found, until its
    // connection leaves the bus (the registry is asked again only for a process not seen yet).
    std::optional<AtspiRef> application(qint64 pid);
    // Whether the application counts text offsets in UTF-16 units (Qt does; the others count
    // characters, as AT-SPI says).
    bool countsUtf16(const QString &service);
    // Whether the application is GTK 4, whose accessibility differs from its predecessor's: only
    // the window is showing, names fall back to class names, text selections are not written.
    bool isGtk4(const QString &service);
    // Whether the application's hit test takes the X server's pixels while its extents are in its
    // logical pixels: Gecko at GDK_SCALE=2 answered its Back button at a page button's centre.
    bool hitTestsInScreenPixels(const QString &service);
    // GTK 2, through its accessibility module (GAIL): the items of an open menu never read showing.
    bool isGail(const QString &service);
    // Java through its ATK wrapper: its frames report no extents and its dialogs where they were
    // before the window manager placed them; their root panes are where they are.
    bool isJava(const QString &service);
    // Whether the application's InsertText reaches what it shows. Gecko answers it for a page's
    // field (whose document lives in another process) and changes nothing: keys are typed there.
    bool insertsText(const QString &service);
    // Whether the application reports extents relative to its toplevel window (seen on one of
    // its windows: see WindowMatch::place).
    bool windowRelative(const QString &service);
    void markWindowRelative(const QString &service);
    // Whether the application runs an action inside its reply to DoAction (GTK 2 and 3 through
    // ATK): a menu item's modal dialog then runs its loop inside the call, and the program stops
    // answering accessibility until the dialog closes.
    bool actsInCall(const QString &service);
    // An action the application did not answer in time, and whose program does not answer a
    // probe either, may be holding it: from then on nothing is sent to it until it answers the
    // cheap probe (asked at most once a second).
    void markMayBeBlocked(const QString &service);
    bool mayBeBlocked(const QString &service);
    static constexpr int blockedProbeMs = 1000;
    // GTK 3 answers DoAction before it acts, so a dialog the action opens holds the program after
    // its reply came: such a program is probed right after an action, and a question it leaves
    // unanswered within `actionWatchMs` of one is followed by a probe too. A probe it does not
    // answer within `actionProbeMs` (a busy program's bus library answers in far less) marks it
    // as maybe blocked.
    void noteTimeout(const QString &service);
    static constexpr int actionWatchMs = 5000;
    static constexpr int actionProbeMs = 2000;
    // Asks applications to report these events (object:state-changed:focused, ...).
    void registerEvent(const QString &event);

    // A connection left the bus: what was kept about it is dropped.
    void forget(const QString &service);

private:
    struct Toolkit {
        QString name;
        QString version; // asked of GTK only
    };
    // The application's toolkit, asked once (three questions above depend on it).
    std::optional<Toolkit> toolkit(const QString &service);

    QDBusConnection m_connection;
    QMutex m_lock;
    std::unique_ptr<QObject, void (*)(QObject *)> m_departures;
    std::map<qint64, AtspiRef> m_applications;
    std::map<QString, qint64> m_pids;
    std::map<QString, Toolkit> m_toolkits;
    std::map<QString, std::chrono::steady_clock::time_point> m_toolkitRetry;
    std::set<QString> m_relative;
    std::map<QString, std::chrono::steady_clock::time_point> m_blocked; // when it was last probed
    std::map<QString, std::chrono::steady_clock::time_point> m_acted;   // its last action, until probed after
    // Whether the program answers a ping within `timeoutMs`; only its own dispatch answers it.
    bool answersPing(const QString &service, int timeoutMs);
};

// Reading D-Bus values of the accessibility interfaces; a value of another type reads as absent.
namespace AtspiValue {
std::optional<AtspiRef> ref(const QVariant &value);
std::vector<AtspiRef> refs(const QVariant &value);
std::optional<QRect> rect(const QVariant &value);
std::optional<quint64> states(const QVariant &value);
struct Action {
    QString name;
    QString description;
    QString keyBinding;
};
std::vector<Action> actions(const QVariant &value);
std::map<QString, QString> attributes(const QVariant &value);
// Relation type to targets.
std::vector<std::pair<quint32, std::vector<AtspiRef>>> relations(const QVariant &value);
QStringList strings(const QVariant &value);
std::optional<QString> string(const QVariant &value);
std::optional<qint64> integer(const QVariant &value);
std::optional<double> number(const QVariant &value);
std::optional<bool> boolean(const QVariant &value);
std::optional<std::pair<int, int>> intPair(const QVariant &value);
// The variant inside a property reply.
QVariant unwrap(const QVariant &value);
} // namespace AtspiValue

} // namespace marl
