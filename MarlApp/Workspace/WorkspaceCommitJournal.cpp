/*
 * Keeps at most one prepared commit in a storage item, so that sending it can be repeated
 * unchanged. prepare() comes before sending, and its result, not its argument, is what to send;
 * clear() ends the cycle once the outcome is known. No copy stays in memory, so each call sees
 * what the item holds at that moment.
 */
#include "Workspace/WorkspaceCommitJournal.h"

#include "Environment/KeychainStore.h"

namespace marl {

WorkspaceCommitJournal::WorkspaceCommitJournal(std::shared_ptr<SessionStoring> storage) : m_storage(std::move(storage)) {}

QString WorkspaceCommitJournal::service(const QString &bundleIdentifier)
{
    const QString base = bundleIdentifier.isEmpty() ? QStringLiteral("com.marl.mac") : bundleIdentifier;
    return base + QStringLiteral(".pending-workspace-commit");
}

QString WorkspaceCommitJournal::account(AppEnvironment::Kind environment, const QString &owner,
                                        const WorkspaceGitLocation &location)
{
    // Order and separator are part of the key: changing either would leave commits stored earlier
    // out of reach.
    return QStringList{rawValue(environment), owner, location.deviceId, location.participant.provider,
                       location.participant.sessionId}
        .join(QLatin1Char('/'));
}

std::shared_ptr<SessionStoring> WorkspaceCommitJournal::keychain(const QString &bundleIdentifier,
                                                                 AppEnvironment::Kind environment, const QString &owner,
                                                                 const WorkspaceGitLocation &location, SecretStore *store)
{
    if (store)
        return std::make_shared<KeychainStore>(service(bundleIdentifier), account(environment, owner, location), *store);
    return std::make_shared<KeychainStore>(service(bundleIdentifier), account(environment, owner, location));
}

Result<std::optional<WorkspaceCommit>> WorkspaceCommitJournal::pending() const
{
    const std::optional<QByteArray> value = m_storage->read();
    if (!value)
        return std::optional<WorkspaceCommit>();
    const Result<WorkspaceCommit> stored = WorkspaceCommit::decode(*value);
    if (!stored)
        return fail(stored.error());
    return std::optional<WorkspaceCommit>(*stored);
}

Result<WorkspaceCommit> WorkspaceCommitJournal::prepare(const WorkspaceCommit &commit) const
{
    const Result<std::optional<QByteArray>> value = m_storage->lookup();
    if (!value)
        return fail(value.error());
    // The stored commit wins even when it differs from the argument. If it does not decode, the
    // error is returned and the item stays untouched.
    if (*value)
        return WorkspaceCommit::decode(**value);
    if (const Result<> written = m_storage->write(commit.encoded()); !written)
        return fail(written.error());
    return commit;
}

void WorkspaceCommitJournal::clear(const WorkspaceCommit &commit) const
{
    const Result<std::optional<WorkspaceCommit>> stored = pending();
    // The comparison keeps a late outcome for one commit from removing another that has since
    // taken the item.
    if (stored && *stored && **stored == commit)
        m_storage->remove();
}

} // namespace marl
