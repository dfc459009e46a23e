#pragma once

#include "Adapters/Linux/AtspiBus.h"

#include <QDBusMessage>
#include <QMutex>
#include <QObject>

#include <map>
#include <vector>
#include <optional>

namespace marl {

// Follows which element took the keyboard focus, from the accessibility bus's focus events: the
// last one of each application and the last one of all. AT-SPI has no call that answers "the
// focused element", so the adapters ask this. Thread-safe; the shared tracker hears its events on
// a thread of its own, so they are recorded while the thread that asks is busy or waiting.
class AtspiFocus : public QObject {
    Q_OBJECT
public:
    // The process's tracker on the shared bus, started on first use (on a thread of its own where
    // the process has a QCoreApplication, else on the calling thread).
    static AtspiFocus *shared();

    explicit AtspiFocus(std::shared_ptr<AtspiBus> bus, QObject *parent = nullptr);

    std::optional<AtspiRef> last() const;
    std::optional<AtspiRef> lastOf(const QString &service) const;
    // The application's elements that last took the focus, newest first, each once (at most
    // `recentBound`): Qt 5 programs report a focused state on several objects at once, and a
    // late event may name one of those after the one that takes the keys.
    std::vector<AtspiRef> recentOf(const QString &service) const;
    static constexpr std::size_t recentBound = 8;
    // Returns once the events that reached this process before the call are recorded (a focus
    // event an application sent before it answered a read is then known), or after `waitMs`
    // when the tracker's thread does not get to them. True when they are.
    bool catchUp(int waitMs = 500);
    // Records a focus change (the bus's events call this; tests may too).
    void focused(const AtspiRef &element);
    // The child a container that manages its descendants last named as the one active (a
    // spreadsheet's cursor cell), from its active-descendant events.
    std::optional<AtspiRef> activeDescendantOf(const AtspiRef &container) const;

    // Change events (property, text, children and state changes) as serials: the latest of all
    // applications, and the latest of one application's bus name (0 when none came yet).
    quint64 changeSerial() const;
    quint64 lastChangeOf(const QString &service) const;
    void changed(const QString &service);
    // Whether a change event (its member and arguments) shows something an input did.
    static bool showsChange(const QString &member, const QList<QVariant> &arguments);

private Q_SLOTS:
    void onStateChanged(const QDBusMessage &message);
    void onFocus(const QDBusMessage &message);
    void onChange(const QDBusMessage &message);
    void onActiveDescendant(const QDBusMessage &message);

private:
    std::shared_ptr<AtspiBus> m_bus;
    mutable QMutex m_lock;
    std::optional<AtspiRef> m_last;
    std::map<QString, std::vector<AtspiRef>> m_byService; // newest first
    std::map<AtspiRef, AtspiRef> m_activeDescendants;
    quint64 m_serial = 0;
    std::map<QString, quint64> m_changes;
};

} // namespace marl
