#pragma once

#include "Models/AssistantProvider.h"
#include "Models/MacSession.h"
#include "Models/MacSnapshot.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace marl {

// The sessions the Sessions page lists for one search text and assistant filter: sorted into
// what they are doing and grouped into project folders in display order. Rebuilt on every change.
struct SessionDirectory {
    // One folder on one Mac; an empty path collects the sessions without a usable folder.
    struct ProjectID {
        QString device;
        QString path;
        bool operator==(const ProjectID &) const = default;
    };
    struct Project {
        ProjectID id;
        QList<MacSession> sessions; // working, ready, view-only, then previous
        bool operator==(const Project &) const = default;
    };

    QList<Project> projects;
    QList<MacSession> working;
    QList<MacSession> ready;
    QList<MacSession> viewOnly;
    QList<MacSession> previous;
    bool filtering = false;

    SessionDirectory() = default;
    SessionDirectory(const MacSnapshot &snapshot, const QString &query, std::optional<AssistantProvider> provider);

    // "Other sessions" for an empty path, else the folder's last component ("/" for the root).
    static QString displayName(const ProjectID &id);
    // Case-insensitive, canonical-form-insensitive containment; accents count.
    static bool matches(const QString &text, const QString &word);

    bool operator==(const SessionDirectory &) const = default;
};

inline size_t qHash(const SessionDirectory::ProjectID &id, size_t seed = 0)
{
    return qHashMulti(seed, id.device, id.path);
}

} // namespace marl
