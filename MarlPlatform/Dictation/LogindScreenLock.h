#pragma once

#include "Dictation/DictationInserter.h"

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

namespace marl {

// The screen lock as logind tells it: the session's LockedHint, or a session that is not Active,
// counts as locked; PrepareForSleep, Lock and the loss of Active throw dictation's work away.
// Both flags are followed through the session's PropertiesChanged, so asking costs no bus call.
class LogindScreenLock final : public QObject, public ScreenLock {
    Q_OBJECT
public:
    explicit LogindScreenLock(QDBusConnection bus, QObject *parent = nullptr);
    bool isLocked() override;

private slots:
    void sessionChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);
    void locked();
    void prepareForSleep(bool starting);

private:
    // A Boolean of the session; none without a session or when logind cannot say.
    std::optional<bool> flag(const QString &name);

    QDBusConnection m_bus;
    QString m_session; // the session's object path
    bool m_active = true;
    bool m_lockedHint = false;
};

} // namespace marl
