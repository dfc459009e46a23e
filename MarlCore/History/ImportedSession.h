#pragma once

#include "Models/AssistantProvider.h"
#include "Models/MacSnapshot.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace marl {

// One conversation of an assistant's own history that the history script imported: an element of
// its catalog, and the application's record of that conversation.
struct ImportedSession {
    AssistantProvider provider = AssistantProvider::claude;
    QUuid sessionID;
    // The folder as the script reports it, not normalised.
    QString project;
    QString title;
    double modified = 0; // milliseconds since 1970, fraction allowed

    // The provider's raw value, "/", and the session id in lower case.
    QString id() const;
    QDateTime modifiedDate() const;
    // The live session of the same conversation on `device`: the first of the snapshot with that
    // device, provider and session id (either letter case) that the snapshot counts as live.
    std::optional<MacSession> liveSession(const MacSnapshot &snapshot, const std::optional<QString> &device) const;

    // Every member is required; any one missing or of another type fails the element.
    static std::optional<ImportedSession> fromJson(const QJsonObject &object);
    // The 36-character form (8-4-4-4-12 hexadecimal digits), either letter case; nothing else.
    static std::optional<QUuid> parseSessionID(const QString &text);
    // The form the application writes: upper case, no braces.
    static QString sessionIDText(const QUuid &id);

    bool operator==(const ImportedSession &) const = default;
};

} // namespace marl
