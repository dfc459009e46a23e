#pragma once

#include "AwakeShared/AwakeHelperIdentity.h"
#include "AwakeShared/AwakeHelperXPC.h"
#include "Helper/ClientRequirement.h"
#include "Helper/PolkitAuthority.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QSet>
#include <QVariantMap>

#include <atomic>
#include <optional>

class QDBusServiceWatcher;

namespace marl {

class AwakeHelperService;

// The helper's bus object. It lives on its own thread, checks every caller (the requirement
// recognises the application; polkit decides whether the caller may run the command), answers
// HelperInfo itself and hands the other commands to the service's thread, which sends their
// replies. A bus name's first accepted call opens a "connection"; the name leaving the bus closes it.
class HelperListener final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", MARL_AWAKE_HELPER_INTERFACE)
public:
    HelperListener(QDBusConnection bus, AwakeHelperService *service, std::optional<ClientRequirement> requirement,
                   AwakeHelperIdentity identity, PolkitAuthority authority);

    // Calls accepted here but not yet queued to the service.
    int pendingCalls() const { return m_pending.load(); }

public Q_SLOTS:
    QByteArray HelperInfo();
    QVariantMap Hold(const QByteArray &request);
    QVariantMap Release(const QString &holdId);
    QVariantMap Status();

private:
    bool accept(HelperAction action);
    void forget(const QString &peer);
    template<typename Operation>
    void forward(Operation operation);

    QDBusConnection m_bus;
    AwakeHelperService *m_service;
    std::optional<ClientRequirement> m_requirement;
    AwakeHelperIdentity m_identity;
    PolkitAuthority m_authority;
    QDBusServiceWatcher *m_watcher;
    QSet<QString> m_peers;
    std::atomic<int> m_pending{0};
};

} // namespace marl
