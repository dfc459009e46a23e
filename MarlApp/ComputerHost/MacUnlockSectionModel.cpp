/*
 * Works out the unlock section's texts and states on each read from the unlock model and the
 * service's permissions, and keeps no copy of them. Signals from both sources are merged into the
 * single changed signal, which makes the view read again. The rules sit in static functions that
 * take plain values, and the getters feed them the live ones. Either source may be null or be
 * destroyed later, which the guarded pointers turn into the answers for unlocking being off.
 */
#include "ComputerHost/MacUnlockSectionModel.h"

#include "AppModel/AppModel.h"
#include "ComputerHost/ComputerService.h"
#include "ComputerHost/MacUnlock.h"
#include "ComputerHost/LiveMacUnlockSystem.h"

namespace marl {

// Without a current service both pointers are null, and available reports false.
MacUnlockSectionModel::MacUnlockSectionModel(QObject *parent)
    : MacUnlockSectionModel(ComputerService::current(), ComputerService::current() ? ComputerService::current()->unlock() : nullptr,
                            parent)
{
}

MacUnlockSectionModel::MacUnlockSectionModel(ComputerService *service, MacUnlock *unlock, QObject *parent)
    : QObject(parent), m_service(service), m_unlock(unlock)
{
    if (m_service)
        connect(m_service, &ComputerService::permissionsChanged, this, &MacUnlockSectionModel::changed);
    if (m_unlock) {
        connect(m_unlock, &MacUnlock::hasPasswordChanged, this, &MacUnlockSectionModel::changed);
        connect(m_unlock, &MacUnlock::savingChanged, this, &MacUnlockSectionModel::changed);
        connect(m_unlock, &MacUnlock::noteChanged, this, &MacUnlockSectionModel::changed);
    }
}

// With unlocking off the text is empty whatever the permissions; with it on, accessibility decides
// between On and Setup needed.
QString MacUnlockSectionModel::statusTextFor(bool hasPassword, const ComputerPermissions::Status &status)
{
    if (!hasPassword)
        return {};
    return readyToUnlock(status) ? QStringLiteral("On") : QStringLiteral("Setup needed");
}

QString MacUnlockSectionModel::permissionTextFor(bool hasPassword, const ComputerPermissions::Status &status)
{
    // The hint shows only when unlocking is on and accessibility is missing.
    if (!hasPassword || readyToUnlock(status))
        return {};
    return QStringLiteral("Turn on accessibility support to enable unlocking.");
}

// Unlocking goes through the session manager and sends no keys, so keyboard and mouse control is
// not asked for; a task's requests reach the locked-desktop answer only with the accessibility bus on.
bool MacUnlockSectionModel::readyToUnlock(const ComputerPermissions::Status &status) { return status.accessibility; }

bool MacUnlockSectionModel::canSave(const QString &password, bool saving) { return !password.isEmpty() && !saving; }

ComputerPermissions::Status MacUnlockSectionModel::permissions() const
{
    return m_service ? m_service->permissions() : ComputerPermissions::Status{};
}

bool MacUnlockSectionModel::hasPassword() const { return m_unlock && m_unlock->hasPassword(); }

bool MacUnlockSectionModel::saving() const { return m_unlock && m_unlock->saving(); }

QString MacUnlockSectionModel::statusText() const { return statusTextFor(hasPassword(), permissions()); }

QString MacUnlockSectionModel::statusSymbol() const
{
    // Symbol and tone follow the permissions alone, so they have a value even while statusText is
    // empty.
    return readyToUnlock(permissions()) ? QStringLiteral("lock.open") : QStringLiteral("exclamationmark.triangle");
}

QString MacUnlockSectionModel::statusTone() const
{
    return readyToUnlock(permissions()) ? QStringLiteral("success") : QStringLiteral("warning");
}

QString MacUnlockSectionModel::savedText() const
{
    // Without an unlock model the name comes from the system, so the text still names an account.
    const QString name = m_unlock ? m_unlock->loginName() : LiveMacUnlockSystem::loginName();
    return QStringLiteral("Password checked for %1.").arg(name);
}

QString MacUnlockSectionModel::placeholder() const
{
    const QString name = m_unlock ? m_unlock->loginName() : LiveMacUnlockSystem::loginName();
    return QStringLiteral("Computer password for %1").arg(name);
}

QString MacUnlockSectionModel::saveTitle() const
{
    return saving() ? QStringLiteral("Checking…") : QStringLiteral("Save Password");
}

QString MacUnlockSectionModel::note() const { return m_unlock ? m_unlock->note().value_or(QString()) : QString(); }

bool MacUnlockSectionModel::noteIsProblem() const { return m_unlock && m_unlock->noteIsProblem(); }

QString MacUnlockSectionModel::permissionText() const { return permissionTextFor(hasPassword(), permissions()); }

bool MacUnlockSectionModel::saveEnabled(const QString &password) const { return canSave(password, saving()); }

bool MacUnlockSectionModel::submit(const QString &password)
{
    // Applies the same rule as saveEnabled, so an empty field is turned down here and does not
    // reach save, which would set a problem note.
    if (!m_unlock || !canSave(password, saving()))
        return false;
    // The task is not awaited: save runs at once up to its worker check, so saving is already true
    // on return, and the result arrives later through changed.
    m_unlock->save(password);
    return true;
}

void MacUnlockSectionModel::remove()
{
    if (m_unlock)
        m_unlock->remove();
}

void MacUnlockSectionModel::showSettings()
{
    if (AppModel *model = AppModel::instance())
        model->showSettings();
}

} // namespace marl
