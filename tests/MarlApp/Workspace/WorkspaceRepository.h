#pragma once

#include "FakeService.h"
#include "Workspace/WorkspaceGitLocation.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <chrono>

namespace marl::test {

// The service's side of the workspace Git endpoints, answered from a real repository on disk with
// the git command line (the application itself never runs git): status, one file's diff and a
// local commit of the worktree at `location.folder`.
class WorkspaceRepository {
public:
    WorkspaceRepository(FakeService &service, WorkspaceGitLocation location);

    // Runs git in the worktree; its standard output (the test fails on a non-zero exit).
    QByteArray git(const QStringList &arguments) const;
    static QByteArray git(const QString &folder, const QStringList &arguments);
    // Makes a repository with one commit of the given files (path → bytes).
    static void create(const QString &folder, const QList<QPair<QString, QByteArray>> &files);

    // The revision of the current change set: a SHA-256 over HEAD and the worktree's diff.
    QString revision() const;

    // The computer commits at once but its reply waits this long on the service's clock (past
    // the client's time-out, the request is left unconfirmed).
    std::chrono::milliseconds commitDelay{0};
    // A request id it has committed is answered with the same receipt, as a computer that
    // finished the commit answers a retry; otherwise a repeat is stale like any other.
    bool answersRepeats = false;

private:
    FakeResponse status() const;
    FakeResponse diff(const RecordedRequest &request) const;
    FakeResponse commit(const RecordedRequest &request) const;

    WorkspaceGitLocation m_location;
    // Receipts by request id; the last one is the status's "lastCommit".
    mutable QHash<QString, QJsonObject> m_receipts;
    mutable QJsonObject m_lastCommit;
};

} // namespace marl::test
