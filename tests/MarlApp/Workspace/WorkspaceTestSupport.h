/*
 * Builds the task JSON and the device inventory that workspace tests start from. The fixtures
 * agree on their ids: taskJson() names device mac-1 and session cx-1, and inventory() supplies
 * both, with the session in the task's project folder. A test that overrides an id on one side has
 * to override it on the other if the two are still meant to match.
 */
#pragma once

#include "Models/MacSnapshot.h"
#include "Workspace/WorkspaceTask.h"

#include <QJsonArray>
#include <QJsonObject>

namespace marl::test {

// Forty hex digits, the length of a full SHA-1 commit name.
inline const QString head40 = QStringLiteral("3f786850e387550fdab836ed7e6dc881de23001b");

// Provider and session repeat those in the task's workspace object, so a step and its task point
// at the same session.
inline QJsonObject stepJson(const QString &id, const QString &status = QStringLiteral("running"))
{
    return QJsonObject{{"id", id},           {"kind", "code"},      {"role", "builder"}, {"title", "Build"},
                       {"provider", "codex"}, {"sessionId", "cx-1"}, {"status", status}};
}

// A running task of thread-1 on mac-1 at the given revision.
inline QJsonObject taskJson(const QString &id = QStringLiteral("task-1"), qint64 revision = 3,
                            const QString &status = QStringLiteral("running"))
{
    return QJsonObject{{"id", id},
                       {"threadId", "thread-1"},
                       {"deviceId", "mac-1"},
                       {"project", "/home/ada/code/app"},
                       {"goal", "Fix the login"},
                       {"revision", revision},
                       {"updatedAt", 1767225600000.0},
                       {"status", status},
                       {"control", "marl"},
                       {"steps", QJsonArray{stepJson("s1")}},
                       {"actions", QJsonArray{"cancel", "take_over", "cancel_step"}},
                       {"workspace", QJsonObject{{"provider", "codex"}, {"sessionId", "cx-1"}}},
                       {"peerMessages", QJsonArray{}}};
}

inline QJsonObject envelope(const QJsonObject &task) { return QJsonObject{{"task", task}}; }

inline MacDevice device(const QString &id = QStringLiteral("mac-1"))
{
    MacDevice d;
    d.id = id;
    d.name = QStringLiteral("Ada's laptop");
    d.connected = true;
    d.features = {QStringLiteral("coding_workspace_git_v1")};
    return d;
}

// The session is appended whatever devices are passed: inventory({}) still holds cx-1, on a mac-1
// that is not in the list.
inline MacSnapshot inventory(QList<MacDevice> devices = {device()})
{
    MacSnapshot s;
    s.devices = std::move(devices);
    // The session has two paths, the project folder and a separate worktree.
    s.sessions.append(MacSession(QStringLiteral("cx-1"), QStringLiteral("mac-1"), AssistantProvider::codex,
                                 QStringLiteral("Fix the redirect"), QStringLiteral("/home/ada/code/app"),
                                 MacSessionState::ready, true, std::nullopt, QStringLiteral("/home/ada/.worktrees/app-1"),
                                 true, false, false));
    return s;
}

} // namespace marl::test
