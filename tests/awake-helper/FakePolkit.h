#pragma once

#include "Helper/PolkitAuthority.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QThread>

namespace marl::testing {

// One CheckAuthorization the fake answered.
struct PolkitCheck {
    QString subjectKind;
    QString busName;
    QString action;
    uint flags = 0;
    bool authorized = false;
};

// polkit's Authority as far as the helper uses it. It answers per subject the way polkit does for
// the helper's actions: it resolves the subject's bus name to the process behind the connection
// and authorises only processes of the active local session, which the test names by process id.
// It serves from its own thread, so a test may call the helper synchronously while the helper
// calls this.
class FakePolkitAuthority final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.PolicyKit1.Authority")
public:
    explicit FakePolkitAuthority(QDBusConnection bus) : m_bus(std::move(bus)) {}

    void setActiveSession(QSet<qint64> pids);
    QList<PolkitCheck> checks() const;

public Q_SLOTS:
    // Types spelt out in full: the bus matches the slot by the names moc records.
    marl::PolkitAuthorization CheckAuthorization(const marl::PolkitSubject &subject, const QString &action,
                                                 const QMap<QString, QString> &details, uint flags,
                                                 const QString &cancellationId);

private:
    QDBusConnection m_bus;
    mutable QMutex m_mutex;
    QSet<qint64> m_active;
    QList<PolkitCheck> m_checks;
};

// Owns the fake's thread and the name "org.freedesktop.PolicyKit1" on the given bus (a connection
// of its own to the test's session bus unless another is given). The test process itself is in the
// active session.
class FakePolkit {
public:
    FakePolkit();
    explicit FakePolkit(QDBusConnection bus);
    ~FakePolkit();
    FakePolkitAuthority &authority() { return *m_authority; }

private:
    QDBusConnection m_bus;
    QThread m_thread;
    FakePolkitAuthority *m_authority;
    bool m_ownConnection = false;
};

} // namespace marl::testing
