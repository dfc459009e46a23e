#pragma once

#include "Workspace/WorkspaceParticipant.h"
#include "Workspace/WorkspaceTask.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace marl {

struct MacSnapshot;

// What a workspace-task card in a reply shows of a task: a header, the assistant sessions it
// credits and one line of detail. Pure rules over the task value; wire values compare exactly.
namespace workspaceCard {

struct Attribution {
    QString stepId;
    WorkspaceParticipant participant;
    QString role; // the label after the assistant's name: "Writer", "Reviewer · Queued", …
    bool operator==(const Attribution &) const = default;
};

struct Header {
    QString label;
    QString symbol;
    bool succeeded = false;
    bool operator==(const Header &) const = default;
};

struct RecordedSteps {
    std::optional<WorkspaceTask::Step> writer;
    std::optional<WorkspaceTask::Step> review;
};

// Empty after trimming white space and line breaks; an absent value is not blank.
bool blank(const QString &text);
// First letter of each word upper-cased, the others lower-cased.
QString capitalisedRole(const QString &role);

std::optional<WorkspaceParticipant> participant(const WorkspaceTask::Step &step);
std::optional<WorkspaceTask::Checkpoint> checkpoint(const WorkspaceTask::Step &step);
bool hasNativeTurn(const WorkspaceTask::Step &step);
std::optional<Attribution> credit(const WorkspaceTask::Step &step, const QString &label);

std::optional<WorkspaceTask::Step> blockedStep(const WorkspaceTask &task);
RecordedSteps recordedSteps(const WorkspaceTask &task);
QString statusLabel(const WorkspaceTask &task);
Header header(const std::optional<WorkspaceTask> &task, bool hasError);
QList<Attribution> attributions(const WorkspaceTask &task, const QDateTime &now);
std::optional<QString> detail(const WorkspaceTask &task, const MacSnapshot &snapshot, const QDateTime &now);

// The most of a step's result that is read for the detail, in user-perceived characters.
inline constexpr qsizetype resultLimit = 4000;

} // namespace workspaceCard
} // namespace marl
