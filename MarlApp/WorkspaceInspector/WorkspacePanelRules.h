#pragma once

#include "Chat/MarlChatMessage.h"
#include "Models/MacSnapshot.h"
#include "Workspace/WorkspaceFileReview.h"
#include "Workspace/WorkspaceInspection.h"
#include "Workspace/WorkspaceTask.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

namespace marl::workspacepanel {

using Scope = WorkspaceInspection::Scope;
using Access = WorkspaceInspection::Access;
using GitRequest = WorkspaceInspection::GitRequest;

// The outcome of one Git status read: the status, or the sentence that says why it failed.
struct GitRead {
    std::variant<WorkspaceGitStatus, QString> value;
    const WorkspaceGitStatus *status() const { return std::get_if<WorkspaceGitStatus>(&value); }
    const QString *error() const { return std::get_if<QString>(&value); }
    bool operator==(const GitRead &) const = default;
};

// The last stored read and the request it answers.
struct Readback {
    GitRequest key;
    GitRead result;
    bool operator==(const Readback &) const = default;
};

// The one file whose diff shows inline, tied to the request it was chosen under.
struct InlineSelection {
    GitRequest request;
    QString path;
    bool operator==(const InlineSelection &) const = default;
};

// The review the panel presents as a sheet.
struct ReviewSelection {
    QUuid id;
    GitRequest request;
    WorkspaceGitStatus status;
    WorkspaceFileReview files;
    std::optional<QString> initialFile;
    bool operator==(const ReviewSelection &) const = default;
};

// What the panel reads of the application to decide whether it may show its task.
struct Context {
    std::optional<Scope> inspectionScope;
    std::optional<Access> inspectionAccess;
    std::optional<Scope> expectedScope;
    MacSnapshot snapshot;
    std::optional<QString> userId;
    QString selectedThread;
    QList<MarlChatMessage> messages;
};

// Whether the loaded messages of the open chat refer to this workspace task.
bool chatRefersTo(const QList<MarlChatMessage> &messages, const QString &taskId);
// The panel may show and act on the inspected task: same scope, access of the current snapshot,
// the scope's owner signed in, its chat selected and referring to the task.
bool authorized(const Context &context);
// The task's computer is known, switched on, approved and holds a valid token.
bool deviceReady(const std::optional<WorkspaceTask> &task, const MacSnapshot &snapshot);
// The stored read, only while it answers the current request of an authorised panel.
std::optional<GitRead> currentRead(bool authorized, const std::optional<GitRequest> &current,
                                   const std::optional<Readback> &readback);

// What the task block of the panel shows.
enum class TaskBlock { sections, loading, unavailable, nothing };
struct Blocks {
    TaskBlock task = TaskBlock::nothing;
    bool error = false;          // the error block
    bool verifiedLine = false;   // "Last verified …" inside the error block
    bool operator==(const Blocks &) const = default;
};
Blocks blocks(bool authorized, bool deviceReady, bool hasTask, bool loading, bool hasError);

// The panel's view state that the change handlers keep consistent.
struct ViewState {
    QString answer;
    std::optional<Readback> readback;
    std::optional<InlineSelection> inlineFile;
    std::optional<ReviewSelection> review;
    std::optional<MacSession> reader;
};
// A decision arrived, went away or was replaced.
void decisionChanged(ViewState &state, const std::optional<QString> &before, const std::optional<QString> &after);
// The current Git request changed: selections made under another request are dropped.
void gitRequestChanged(ViewState &state, const std::optional<GitRequest> &current);
// The computer stopped being usable: the sheets close and the last read goes.
void deviceReadyChanged(ViewState &state, bool ready);

// The agent name of one end of a peer message.
QString agentName(const WorkspaceTask &task, const QString &stepId);
// "Last verified <date> · Revision <n>".
QString verifiedLine(const WorkspaceTask &task);
// The header button of the error block.
QString errorButton(bool hasUnconfirmed);

// ---- source control ----

// The first `count` characters, or the whole of a shorter text.
QString prefix(const QString &text, int count = 8);

struct FileRows {
    QString title;                       // "1 changed file", "<n> changed files"
    QList<WorkspaceGitStatus::File> shown; // at most five
    std::optional<QString> more;         // "Show <n> more in full review"
};
FileRows fileRows(const WorkspaceGitStatus &status);
// "+<n>" and "−<n>" (U+2212) as the row shows them; empty when absent or zero.
QString additionsText(const WorkspaceGitStatus::File &file);
QString deletionsText(const WorkspaceGitStatus::File &file);
// "No remaining changes" after a local commit, else "No changes".
QString noChangesText(const WorkspaceGitStatus &status);

// The review to present for a press on a control built from `pressed`, or none when the press
// is stale: the review is built from the latest stored status of the current request.
std::optional<ReviewSelection> openReview(WorkspaceFileReview::Source source, const WorkspaceGitStatus &pressed,
                                          bool authorized, const std::optional<GitRequest> &current,
                                          const std::optional<GitRead> &read,
                                          const std::optional<InlineSelection> &inlineFile);
// The toggle of a file row: none when the row was built under another request.
std::optional<std::optional<InlineSelection>> toggleFile(const std::optional<GitRequest> &current,
                                                         const GitRequest &rowRequest, const QString &path,
                                                         const std::optional<InlineSelection> &inlineFile);

// ---- agents ----

// The distinct worker sessions of the participant's steps, other than the steps' own sessions,
// sorted by session id.
QList<WorkspaceParticipant> linkedWorkers(const WorkspaceTask &task, const WorkspaceParticipant &participant);
// The step's stop button is offered.
bool offersStop(const WorkspaceTask &task, const WorkspaceTask::Step &step);
// "Stop requested" or the status capitalised.
QString stepState(const WorkspaceTask::Step &step);

// ---- controls ----

// The panel accepts a new action now.
bool canAct(bool authorized, bool deviceReady, bool submitting, bool hasUnconfirmed, bool hasError);
// The gate of submitting: a kept action may be resent while `canAct` is false.
inline bool mayPerform(bool authorized, bool deviceReady) { return authorized && deviceReady; }
// The label of the approve button.
QString approveLabel(const WorkspaceTask::Decision &decision);
QString controlHeading(const WorkspaceTask &task);
QString controlCaption(const WorkspaceTask &task);
QString stopConfirmLabel(const WorkspaceAction &action);

} // namespace marl::workspacepanel
