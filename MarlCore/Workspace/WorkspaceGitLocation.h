#pragma once

#include "Workspace/WorkspaceParticipant.h"

#include <QString>
#include <QStringList>

namespace marl {

// Where a task's worktree lives on a paired computer, as the service reads it.
struct WorkspaceGitLocation {
    // live: the worker session is connected (reads and local commits); saved: the worker is
    // offline and only its saved changes can be read.
    enum class Mode { live, saved };

    QString deviceId;
    WorkspaceParticipant participant; // the owning session's assistant and id
    QString project;
    QString folder; // absolute path of the worktree on that computer
    Mode mode = Mode::live;

    // "mac", "sessions", deviceId, provider, sessionId, "workspace": the request path's segments,
    // not yet encoded.
    QStringList path() const;

    bool operator==(const WorkspaceGitLocation &other) const;
};

size_t qHash(const WorkspaceGitLocation &location, size_t seed = 0);

// Whether a task's Git view can be read now: a sentence for the user when it cannot, the
// location when it can.
struct WorkspaceGitAvailability {
    std::optional<QString> unavailable;
    std::optional<WorkspaceGitLocation> ready;

    static WorkspaceGitAvailability because(QString sentence) { return {std::move(sentence), std::nullopt}; }
    static WorkspaceGitAvailability at(WorkspaceGitLocation location) { return {std::nullopt, std::move(location)}; }

    bool operator==(const WorkspaceGitAvailability &) const = default;
};

// A Git object id: 40 or 64 lower-case hexadecimal digits, not all zero.
bool isGitObjectID(const QString &text);

} // namespace marl
