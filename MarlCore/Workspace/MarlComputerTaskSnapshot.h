#pragma once

#include "Runtime/Result.h"
#include "Workspace/Lenient.h"
#include "Workspace/MarlComputerTaskAction.h"
#include "Workspace/MarlComputerTaskReference.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace marl {

// One computer task's activity as the service reports it. Decoded whole or not at all; checked
// against the chat's reference with validate() before anything else sees it.
struct MarlComputerTaskSnapshot {
    enum class Status { running, completed, failed, interrupted, unknown };

    struct Item {
        enum class Kind { output, status, review, tool, command };

        QString id;
        Kind kind = Kind::output;
        QString text;
        double at = 0; // milliseconds since 1970
        bool final = false;
        std::optional<QString> label;
        std::optional<QString> status; // the step's own: "failed", "completed", ...
        std::optional<QString> command;

        // The row text: another provider's tool and command steps show generic sentences only.
        QString displayText(const QString &provider) const;

        bool operator==(const Item &) const = default;
    };

    struct Screenshot {
        QString url; // a path on the service, "/v1/assistant-images/<uuid>"
        double at = 0;
        static Result<Screenshot> decode(const QJsonValue &json);
        bool operator==(const Screenshot &) const = default;
    };

    struct Controls {
        struct Decision {
            QString approvalId;
            QString summary;
            std::optional<QString> app;
            std::optional<QStringList> choices;
            bool operator==(const Decision &) const = default;
        };
        bool cancel = false;
        bool resume = false;
        std::optional<Decision> decision; // none when missing, unreadable or over a limit

        static Result<Controls> decode(const QJsonValue &json);
        bool operator==(const Controls &) const = default;
    };

    QString taskId;
    QString provider;
    Status status = Status::unknown;
    bool connected = false;
    bool needsReview = false;
    QString revision;
    QList<Item> items; // oldest first
    bool truncated = false;
    std::optional<QString> sessionId;
    std::optional<Lenient<Screenshot>> screenshotField;
    std::optional<Lenient<Controls>> controlsField;

    static Result<MarlComputerTaskSnapshot> decode(const QJsonValue &json);

    std::optional<Screenshot> screenshot() const { return screenshotField ? screenshotField->value : std::nullopt; }
    std::optional<Controls> controls() const { return controlsField ? controlsField->value : std::nullopt; }

    // "Task activity could not be verified." unless the snapshot is of this task and keeps its limits.
    Result<> validate(const MarlComputerTaskReference &reference) const;
    bool finished() const;
    bool allows(const MarlComputerTaskAction &action) const;
    // The item the collapsed card shows.
    std::optional<Item> latest() const;
    // The time of the newest item.
    std::optional<QDateTime> updatedAt() const;
    QString displayLabel(const Item &item) const;

    static inline const QString unverified = QStringLiteral("Task activity could not be verified.");

    bool operator==(const MarlComputerTaskSnapshot &) const = default;
};

QString rawValue(MarlComputerTaskSnapshot::Status status);
QString rawValue(MarlComputerTaskSnapshot::Item::Kind kind);

} // namespace marl
