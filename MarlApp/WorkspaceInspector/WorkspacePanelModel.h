#pragma once

#include "Apps/DesktopEntries.h"
#include "ChatPage/ChatPageModel.h"
#include "Desktop/FolderRevealer.h"
#include "Runtime/CancelToken.h"
#include "Workspace/WorkspaceAPI.h"
#include "Workspace/WorkspaceInspection.h"
#include "WorkspaceInspector/WorkspaceEditors.h"
#include "WorkspaceInspector/WorkspacePanelRules.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace marl {

class AppModel;

// The workspace side panel of the chat: the inspected task's project, source control, agents and
// controls, the error block, the session reader and the stop confirmation. It owns only view
// state; the task, its scope, access, error and busy flags are the page's inspection's.
//
// Everything the views show is read again on every `changed`; the lists are plain maps of text.
class WorkspacePanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(marl::ChatPageModel *page READ page WRITE setPage NOTIFY pageChanged)
    // The page's inspection, for the review sheet and the patch view.
    Q_PROPERTY(marl::WorkspaceInspection *inspection READ inspection NOTIFY pageChanged)

    // Frame.
    Q_PROPERTY(bool refreshEnabled READ refreshEnabled NOTIFY changed)
    Q_PROPERTY(QString taskBlock READ taskBlock NOTIFY changed) // sections, loading, unavailable, nothing
    Q_PROPERTY(bool errorShown READ errorShown NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString verifiedText READ verifiedText NOTIFY changed)
    Q_PROPERTY(QString errorButton READ errorButton NOTIFY changed)
    Q_PROPERTY(QVariantList peerMessages READ peerMessages NOTIFY changed)
    Q_PROPERTY(bool controlsShown READ controlsShown NOTIFY changed)
    Q_PROPERTY(QString completedText READ completedText NOTIFY changed)

    // Project.
    Q_PROPERTY(QString deviceName READ deviceName NOTIFY changed)
    Q_PROPERTY(bool deviceOnline READ deviceOnline NOTIFY changed)
    Q_PROPERTY(QString projectName READ projectName NOTIFY changed)
    Q_PROPERTY(QString projectPath READ projectPath NOTIFY changed)
    Q_PROPERTY(QString stopPendingText READ stopPendingText NOTIFY changed)
    Q_PROPERTY(bool editorMenuShown READ editorMenuShown NOTIFY changed)
    Q_PROPERTY(bool editorMenuEnabled READ editorMenuEnabled NOTIFY changed)
    Q_PROPERTY(QString editorMenuLabel READ editorMenuLabel NOTIFY changed)
    Q_PROPERTY(QVariantList editors READ editorItems NOTIFY changed)
    Q_PROPERTY(QString editorError READ editorError NOTIFY changed)
    Q_PROPERTY(QUrl applicationsFolder READ applicationsFolder CONSTANT)

    // Source control.
    Q_PROPERTY(QString worktreePath READ worktreePath NOTIFY changed)
    Q_PROPERTY(QVariantMap git READ git NOTIFY changed)
    Q_PROPERTY(QString inlinePath READ inlinePath NOTIFY changed)
    Q_PROPERTY(bool reviewOpen READ reviewOpen NOTIFY changed)

    // Agents.
    Q_PROPERTY(QVariantList agents READ agents NOTIFY changed)

    // Controls.
    Q_PROPERTY(bool canAct READ canAct NOTIFY changed)
    Q_PROPERTY(QVariantMap controls READ controls NOTIFY changed)
    Q_PROPERTY(QString answer READ answer WRITE setAnswer NOTIFY changed)
    Q_PROPERTY(bool sendEnabled READ sendEnabled NOTIFY changed)
    Q_PROPERTY(bool stopping READ stopping NOTIFY changed)
    Q_PROPERTY(QString stopLabel READ stopLabel NOTIFY changed)

    // Session reader.
    Q_PROPERTY(bool readerOpen READ readerOpen NOTIFY changed)
    Q_PROPERTY(bool readerHasContent READ readerHasContent NOTIFY changed)
    Q_PROPERTY(QString readerTitle READ readerTitle NOTIFY changed)
    Q_PROPERTY(QString readerAssistant READ readerAssistant NOTIFY changed)
    Q_PROPERTY(QString readerConversationKey READ readerConversationKey NOTIFY changed)

public:
    using Scope = WorkspaceInspection::Scope;
    using GitRequest = WorkspaceInspection::GitRequest;

    // What the panel reads of the open chat and the desktop; each defaults to the application's.
    struct Sources {
        std::function<QString()> selectedThread;
        std::function<QList<MarlChatMessage>()> messages;
        std::function<WorkspaceAPI()> api;
        std::function<FolderRevealer &()> revealer;
        std::function<QCoro::Task<void>()> refreshApp; // the application's own refresh
        QStringList applicationFolders;
    };

    explicit WorkspacePanelModel(QObject *parent = nullptr);
    WorkspacePanelModel(Sources sources, QObject *parent = nullptr);
    ~WorkspacePanelModel() override;

    ChatPageModel *page() const { return m_page; }
    // Where the panel reads the chat and reaches the service (the review sheet reads the same).
    const Sources &sources() const { return m_sources; }
    WorkspaceInspection *inspection() const { return m_inspection; }
    void setPage(ChatPageModel *page);
    // The page's pieces: its inspection, the scope it expects and its close action.
    void attach(WorkspaceInspection *inspection, std::function<std::optional<Scope>()> expectedScope,
                std::function<void()> close);
    // Reads everything again and runs the change handlers (the sources changed).
    Q_INVOKABLE void update();

    // ---- derived values ----
    bool authorized() const;
    bool deviceReady() const;
    std::optional<MacDevice> device() const;
    std::optional<MacSession> source() const;
    std::optional<GitRequest> currentRequest() const;
    std::optional<workspacepanel::GitRead> currentRead() const;
    const workspacepanel::ViewState &view() const { return m_view; }
    int refreshGit() const { return m_refreshGit; }

    bool refreshEnabled() const;
    QString taskBlock() const;
    bool errorShown() const;
    QString errorText() const;
    QString verifiedText() const;
    QString errorButton() const;
    QVariantList peerMessages() const;
    bool controlsShown() const;
    QString completedText() const;

    QString deviceName() const;
    bool deviceOnline() const;
    QString projectName() const;
    QString projectPath() const;
    QString stopPendingText() const;
    bool editorMenuShown() const;
    bool editorMenuEnabled() const;
    QString editorMenuLabel() const;
    QVariantList editorItems() const;
    QString editorError() const { return m_editorError.value_or(QString()); }
    QUrl applicationsFolder() const;

    QString worktreePath() const;
    QVariantMap git() const;
    QString inlinePath() const;
    bool reviewOpen() const { return m_view.review.has_value(); }

    QVariantList agents() const;

    bool canAct() const;
    QVariantMap controls() const;
    QString answer() const { return m_view.answer; }
    void setAnswer(const QString &value);
    bool sendEnabled() const;
    bool stopping() const { return m_stopping.has_value(); }
    QString stopLabel() const;
    const std::optional<WorkspaceAction> &pendingStop() const { return m_stopping; }

    bool readerOpen() const { return m_view.reader.has_value(); }
    std::optional<MacSession> readerSession() const;
    bool readerHasContent() const { return readerSession().has_value(); }
    QString readerTitle() const;
    QString readerAssistant() const;
    QString readerConversationKey() const;

    // ---- hooks of the review sheet and the patch view ----
    // The review the sheet opens with, while `reviewOpen`.
    const std::optional<workspacepanel::ReviewSelection> &review() const { return m_view.review; }
    // The diff the inline patch view reads for `inlinePath`, or none.
    std::optional<WorkspaceFileReview::DiffRequest> inlineDiffRequest() const;
    // Opens the review from a control built from `pressed`; nothing when the press is stale.
    void openReview(WorkspaceFileReview::Source source, const WorkspaceGitStatus &pressed);

    // ---- actions ----
    // The header's refresh: the application's data, the task, then a new Git read.
    Q_INVOKABLE void refreshAll();
    Q_INVOKABLE void close();
    // "Retry same action" with the kept action, else "Refresh task".
    Q_INVOKABLE void recover();
    // One control button by its action name.
    Q_INVOKABLE void act(const QString &name);
    // "Stop task" (no step) or a step's "Stop": asks for confirmation.
    Q_INVOKABLE void requestStop(const QString &stepId = QString());
    Q_INVOKABLE void confirmStop();
    Q_INVOKABLE void dismissStop();
    void perform(const WorkspaceAction &action);

    Q_INVOKABLE void toggleExpanded(const QString &participantKey);
    Q_INVOKABLE void openSession(const QString &participantKey, int worker = -1);
    Q_INVOKABLE void closeReader();

    Q_INVOKABLE void toggleFile(const QString &path);
    // From the section's controls: "changes" or "lastCommit", built from the status shown now.
    Q_INVOKABLE void openReview(const QString &source);
    Q_INVOKABLE void closeReview();
    // The review sheet's refresh callback: a new Git read.
    Q_INVOKABLE void reviewRefreshed();

    // The editors menu is about to show: the editors are looked up again and the menu's session
    // is the current source.
    Q_INVOKABLE void prepareEditorMenu();
    Q_INVOKABLE void openPrimary();
    Q_INVOKABLE void openInEditor(const QString &editorId);
    Q_INVOKABLE void showInFiles();
    // "Choose another app…": the dialog opens for the current source; its answer arrives here.
    Q_INVOKABLE void beginChoosing();
    Q_INVOKABLE void chosenApplication(const QUrl &entryFile);
    void openFolder(const MacSession &session, const std::optional<QString> &editor,
                    const std::optional<DesktopEntries::Entry> &chosen);

signals:
    void changed();
    void pageChanged();
    // A new review selection is set; the sheet presents `review()`.
    void reviewRequested();
    // A file row opened its inline diff (`inlineDiffRequest()`).
    void patchRequested(const QString &path);

private:
    AppModel &app() const;
    workspacepanel::Context context() const;
    QStringList applicationFolders() const;
    std::optional<WorkspaceTask> shownTask() const;
    QString preferredEditor() const;
    // The installed editors, read again only when the preference or an applications folder
    // changed, or the menu opens: the bindings read them at every change of the panel.
    QList<WorkspaceEditors::Editor> installedEditors() const;
    void restartGitLoop();
    void resetViewState();
    void sync();
    std::optional<WorkspaceParticipant> participant(const QString &key) const;

    Sources m_sources;
    QPointer<ChatPageModel> m_page;
    QPointer<WorkspaceInspection> m_inspection;
    std::function<std::optional<Scope>()> m_expectedScope;
    std::function<void()> m_close;
    QList<QMetaObject::Connection> m_connections;

    workspacepanel::ViewState m_view;
    QSet<QString> m_expanded;
    std::optional<WorkspaceAction> m_stopping;
    std::optional<QString> m_editorError;
    int m_refreshGit = 0;
    std::optional<MacSession> m_menuSession;
    std::optional<MacSession> m_choosingSession;
    struct InstalledEditors {
        QString preferred;
        QStringList folders;
        QList<qint64> folderTimes;
        QList<WorkspaceEditors::Editor> editors;
    };
    mutable std::optional<InstalledEditors> m_installedEditors;

    // What the change handlers compare against; unset until the panel is first shown.
    bool m_seen = false;
    std::optional<Scope> m_lastScope;
    std::optional<QString> m_lastDecision;
    std::optional<GitRequest> m_lastRequest;
    bool m_lastReady = false;
    std::shared_ptr<CancelSource> m_gitJob;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace marl
