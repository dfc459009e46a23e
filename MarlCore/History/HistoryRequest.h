#pragma once

#include "Models/AssistantProvider.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <optional>

namespace marl {

// What the history script is asked to do: the one record the application writes ("request").
struct HistoryRequest {
    enum class Action { scan, list, import, read, remove, locate };

    Action action = Action::list;
    QString owner;
    std::optional<QStringList> projects;
    std::optional<AssistantProvider> provider;
    std::optional<QUuid> sessionID;

    static HistoryRequest scan(const QString &owner) { return {Action::scan, owner, {}, {}, {}}; }
    static HistoryRequest list(const QString &owner) { return {Action::list, owner, {}, {}, {}}; }
    // One conversation (read, locate).
    static HistoryRequest about(Action action, const QString &owner, AssistantProvider provider, const QUuid &id)
    {
        return {action, owner, {}, provider, id};
    }

    // Optional keys are written only when present, never as null; the id in upper case.
    QJsonObject toJson() const;
    QByteArray encoded() const;
    bool operator==(const HistoryRequest &) const = default;
};

QString rawValue(HistoryRequest::Action action);

} // namespace marl
