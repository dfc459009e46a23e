#pragma once

#include "Models/AssistantProvider.h"
#include "Models/MacSession.h"
#include "Models/MacSnapshot.h"

#include <QList>
#include <QString>

#include <optional>

namespace marl {

// One project folder: the sessions that worked in it and whether the user saved it.
struct ProjectSummary {
    QString path; // normalised; also the identity
    QList<MacSession> sessions;
    bool saved = false;

    const QString &id() const { return path; }
    QString name() const;
    bool knownToConnector() const { return !sessions.isEmpty(); }
    // Reads the file system on every call.
    bool folderExists() const;
    bool busy() const;
    QList<MacSession> sessionsFor(AssistantProvider provider) const;
    // The session to open for `provider`: a selected ready one, else the first ready one, else a
    // selected busy one; none when every candidate is busy and unselected.
    std::optional<MacSession> preferredSession(AssistantProvider provider, const MacSnapshot &snapshot) const;

    bool operator==(const ProjectSummary &) const = default;
};

} // namespace marl
