#pragma once

#include "Models/AssistantProvider.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace marl {

// One conversation of the assistants' own history, as the connector's history script lists it.
struct ImportedSession {
    AssistantProvider provider = AssistantProvider::claude;
    QUuid sessionID;
    QString project;
    QString title;
    double modified = 0; // seconds

    // The provider's raw value, "/", and the session id in lower case.
    QString id() const;
    static std::optional<ImportedSession> fromJson(const QJsonValue &value);
    bool operator==(const ImportedSession &) const = default;
};

struct HistoryCatalog {
    QList<ImportedSession> entries;
    std::optional<qint64> imported;
    std::optional<qint64> skipped;

    // Entries that cannot be read are left out; a body that is not a catalog gives nothing.
    static std::optional<HistoryCatalog> decode(const QByteArray &data);
    bool operator==(const HistoryCatalog &) const = default;
};

struct HistoryRequest {
    enum class Action { scan, list, import, read, remove, locate };

    Action action = Action::list;
    QString owner;
    std::optional<QStringList> projects;
    std::optional<AssistantProvider> provider;
    std::optional<QUuid> sessionID;

    // Optional keys are written only when present.
    QJsonObject toJson() const;
    bool operator==(const HistoryRequest &) const = default;
};

QString rawValue(HistoryRequest::Action action);

} // namespace marl
