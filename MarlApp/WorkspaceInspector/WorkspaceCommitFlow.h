#pragma once

#include "Workspace/WorkspaceCommitJournal.h"
#include "Workspace/WorkspaceInspection.h"
#include "WorkspaceInspector/WorkspacePanelRules.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace marl {

// The review sheet's commit road: the files ticked, the message, and the one commit request that
// stands in the recovery journal until the computer confirms or refuses it. Main thread only.
//
// The request is written to the journal before it is sent, so a time-out or a quit leaves it to
// be checked again with the same requestId; the sheet's next opening completes a commit the Git
// status already reports.
class WorkspaceCommitFlow : public QObject {
    Q_OBJECT

public:
    using Commit = std::function<QCoro::Task<Result<WorkspaceCommitReceipt>>(WorkspaceGitLocation, WorkspaceCommit)>;

    struct Inputs {
        WorkspaceInspection::GitRequest request;
        WorkspaceGitStatus status;
        WorkspaceFileReview review;
        std::optional<QString> initialFile;
    };

    struct Hooks {
        std::function<bool()> authorized;  // the sheet's authorisation holds now
        std::function<bool()> previewMode;
        std::function<void()> refresh;      // asks the presenter to read the status again
        Commit commit;
        WorkspaceInspection::Analytics analytics;
    };

    WorkspaceCommitFlow(Inputs inputs, WorkspaceCommitJournal journal, Hooks hooks, QObject *parent = nullptr);

    const Inputs &inputs() const { return m_inputs; }
    const std::optional<QString> &file() const { return m_file; }
    const QSet<QString> &selected() const { return m_selected; }
    const QString &message() const { return m_message; }
    const std::optional<QString> &operationError() const { return m_operationError; }
    const std::optional<WorkspaceCommit> &replay() const { return m_replay; }
    const std::optional<WorkspaceCommitReceipt> &receipt() const { return m_receipt; }
    bool saving() const { return m_saving; }
    bool blocked() const { return m_blocked; }

    void setFile(const QString &path);
    void setSelected(const QString &path, bool on);
    void setMessage(const QString &message);

    // Trimmed not empty, and at most 2000 UTF-16 units untrimmed.
    static bool messageOK(const QString &message);
    bool selectionAllowed() const;
    // The check boxes may change.
    bool selectionEnabled() const;
    bool canSave() const;

    // The sheet came on screen: picks the first file and reads the journal.
    void open();
    // The request "Create local commit" sends, or none while saving is not possible.
    std::optional<WorkspaceCommit> prepared() const;
    QCoro::Task<void> save(WorkspaceCommit commit);
    void complete(const WorkspaceCommitReceipt &receipt);

    static inline const QString unreadable =
        QStringLiteral("A previous local commit could not be read. Check this worktree on the computer before committing.");
    static inline const QString notSaved = QStringLiteral("The request could not be saved for recovery. Try again.");
    static constexpr qsizetype messageLimit = 2000;

signals:
    void changed();

private:
    static QCoro::Task<void> saveJob(QPointer<WorkspaceCommitFlow> self, WorkspaceCommit commit);
    bool authorized() const { return m_hooks.authorized && m_hooks.authorized(); }
    bool previewMode() const { return m_hooks.previewMode && m_hooks.previewMode(); }
    void record(MacAnalyticsValue outcome, const QUuid &context);

    Inputs m_inputs;
    WorkspaceCommitJournal m_journal;
    Hooks m_hooks;
    std::optional<QString> m_file;
    QSet<QString> m_selected;
    QString m_message;
    std::optional<QString> m_operationError;
    std::optional<WorkspaceCommit> m_replay;
    std::optional<WorkspaceCommitReceipt> m_receipt;
    bool m_saving = false;
    bool m_blocked = false;
};

namespace workspacepanel {
// The sheet's authorisation: the scope's owner signed in, its chat selected and referring to the
// task, and a fresh Git request for the same worktree and checkpoint; its authorisation then.
std::optional<QUuid> reviewAuthorization(const GitRequest &request, const std::optional<QString> &userId,
                                         const QString &selectedThread, const QList<MarlChatMessage> &messages,
                                         const std::optional<GitRequest> &fresh);
// The diff the sheet shows for the chosen file, under the current authorisation.
std::optional<WorkspaceFileReview::DiffRequest> reviewDiff(const GitRequest &request, const WorkspaceFileReview &review,
                                                           const std::optional<QUuid> &authorization,
                                                           const std::optional<QString> &file);
} // namespace workspacepanel

} // namespace marl
