#pragma once

#include "Connector/ConnectorLocalState.h"
#include "Connector/ConnectorSetupStage.h"
#include "ModelKit/SetupEnvironment.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>

namespace marl {

// The failure of one set-up run: a code, what went wrong, what to do next, and lines for support.
struct SetupIssue {
    QString code;
    ConnectorSetupStage stage = ConnectorSetupStage::download;
    QString reason;
    QString recovery;
    QString details;
    bool cleanupNeedsReview = false;
    bool operator==(const SetupIssue &) const = default;

    static SetupIssue make(const QString &code, ConnectorSetupStage stage, const std::optional<QString> &message,
                           const ConnectorLocalState &local, const QDateTime &startedAt, bool cleanupNeedsReview,
                           const QDateTime &now, const SetupEnvironment &environment);

    // The connector's status when it is fresh and belongs to its saved link.
    static const ConnectorStatusFile *currentStatus(const ConnectorLocalState &local, const QDateTime &earliest,
                                                    const QDateTime &latest);
};

// One run of the connection set-up, as the checklist shows it.
struct SetupProgress {
    enum class RowState { pending, active, done, failed };

    QUuid id = QUuid::createUuid();
    QDateTime startedAt;
    bool running = false;
    bool acceptingEvents = true;
    QList<ConnectorSetupStage> reached;
    std::optional<ConnectorSetupStage> current;
    std::optional<SetupIssue> issue;
    bool finished = false;
    std::optional<QString> version;
    std::optional<QString> approvalNumber;

    static SetupProgress fresh(const QDateTime &now)
    {
        SetupProgress p;
        p.startedAt = now;
        return p;
    }
    // A run under way from this stage.
    static SetupProgress begin(const QDateTime &now, ConnectorSetupStage from)
    {
        SetupProgress p = fresh(now);
        p.running = true;
        p.current = from;
        return p;
    }

    void advance(ConnectorSetupStage stage);
    void awaitConnection(const QList<ConnectorSetupStage> &completed);
    void fail(const QString &code, const std::optional<QString> &message, const ConnectorLocalState &local,
              bool cleanupNeedsReview, const QDateTime &now, const SetupEnvironment &environment);
    // The link is confirmed: every row done.
    void confirm();
    RowState rowState(ConnectorSetupStage stage, bool connectionConfirmed) const;

    bool operator==(const SetupProgress &) const = default;
};

} // namespace marl
