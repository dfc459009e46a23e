#pragma once

#include "Environment/AppEnvironment.h"
#include "Environment/SessionStoring.h"
#include "Runtime/Result.h"
#include "Workspace/WorkspaceCommit.h"
#include "Workspace/WorkspaceGitLocation.h"

#include <QString>

#include <memory>
#include <optional>

namespace marl {

class SecretStore;

class BundleInfo;

// The one local commit of a workspace session that was prepared for sending and has not been
// confirmed or refused yet, kept as its JSON in one secret item, so a later attempt (after a
// restart too) replays the same request with the same requestId. Every call goes to the item.
class WorkspaceCommitJournal {
public:
    explicit WorkspaceCommitJournal(std::shared_ptr<SessionStoring> storage);

    // The item for one session: service "<bundle identifier>.pending-workspace-commit", account
    // "<environment>/<owner>/<device>/<provider>/<session>".
    // In `store` (the application's keyring), or the desktop's.
    static std::shared_ptr<SessionStoring> keychain(const QString &bundleIdentifier, AppEnvironment::Kind environment,
                                                    const QString &owner, const WorkspaceGitLocation &location,
                                                    SecretStore *store = nullptr);
    static QString service(const QString &bundleIdentifier);
    static QString account(AppEnvironment::Kind environment, const QString &owner, const WorkspaceGitLocation &location);

    // The stored commit; none when there is none or the store cannot be read. Fails only when
    // the stored value does not decode.
    Result<std::optional<WorkspaceCommit>> pending() const;
    // The stored commit when there is one, else `commit` after storing it. It writes only after
    // the store has reported the item missing: a store that cannot be read fails, so a pending
    // commit behind a locked keyring is never overwritten.
    Result<WorkspaceCommit> prepare(const WorkspaceCommit &commit) const;
    // Removes the item when it holds exactly this commit; never fails.
    void clear(const WorkspaceCommit &commit) const;

    const std::shared_ptr<SessionStoring> &storage() const { return m_storage; }

private:
    std::shared_ptr<SessionStoring> m_storage;
};

} // namespace marl
