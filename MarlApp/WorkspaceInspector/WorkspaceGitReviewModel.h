#pragma once

#include "WorkspaceInspector/WorkspaceCommitFlow.h"
#include "WorkspaceInspector/WorkspacePatchViewModel.h"

#include <QObject>
#include <QString>
#include <QVariantList>

#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace marl {

class AppModel;

// The git review sheet's view-model: the commit road of `WorkspaceCommitFlow` and the patch view
// of the chosen file, as texts and flags the sheet's QML binds to. Main thread only.
class WorkspaceGitReviewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The workspace panel opens the review sheet.")
    Q_PROPERTY(bool authorized READ authorized NOTIFY changed)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString caption READ caption NOTIFY changed)
    // The rows never change, so a row keeps its delegate while the ticks and the choice move.
    Q_PROPERTY(QVariantList files READ files CONSTANT)
    Q_PROPERTY(QStringList selectedPaths READ selectedPaths NOTIFY changed)
    Q_PROPERTY(QString file READ file NOTIFY changed)
    Q_PROPERTY(bool selectable READ selectable CONSTANT)
    Q_PROPERTY(bool selectionEnabled READ selectionEnabled NOTIFY changed)
    Q_PROPERTY(bool truncated READ truncated CONSTANT)
    Q_PROPERTY(QString area READ area NOTIFY changed)
    Q_PROPERTY(QString areaText READ areaText NOTIFY changed)
    Q_PROPERTY(QString areaDetail READ areaDetail NOTIFY changed)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY changed)
    Q_PROPERTY(bool messageEnabled READ messageEnabled NOTIFY changed)
    Q_PROPERTY(QString commitLabel READ commitLabel NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(QString operationError READ operationError NOTIFY changed)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY changed)
    Q_PROPERTY(marl::WorkspacePatchViewModel *patch READ patch CONSTANT)
    Q_PROPERTY(bool showsPatch READ showsPatch NOTIFY changed)

public:
    WorkspaceGitReviewModel(std::unique_ptr<WorkspaceCommitFlow> flow, std::function<std::optional<QUuid>()> authorization,
                            std::function<bool()> previewMode, WorkspaceAPI api, QObject *parent = nullptr);
    ~WorkspaceGitReviewModel() override;

    // Where the journal keeps a worktree's pending commit (the desktop's secret store by default).
    using JournalStore = std::function<std::shared_ptr<SessionStoring>(AppEnvironment::Kind, const QString &owner,
                                                                       const WorkspaceGitLocation &)>;
    // The sheet as the workspace panel presents it: authorised by the signed-in account, the
    // selected chat and its messages and a fresh Git request of the inspection; committing through
    // the application's service client; its journal the item of this environment, account and
    // worktree. It re-reads its authorisation whenever one of those changes.
    // The chat's reads and the service may come from the presenter (the panel's own sources);
    // unset, they are the application's chat store and service client.
    struct Reads {
        std::function<QString()> selectedThread;
        std::function<QList<MarlChatMessage>()> messages;
        std::function<WorkspaceAPI()> api;
    };
    static WorkspaceGitReviewModel *present(AppModel &app, WorkspaceInspection &inspection,
                                            WorkspaceCommitFlow::Inputs inputs, std::function<void()> refresh,
                                            QObject *parent = nullptr, JournalStore store = {}, Reads reads = {});

    WorkspaceCommitFlow &flow() { return *m_flow; }

    bool authorized() const { return authorization().has_value(); }
    QString title() const;
    QString caption() const;
    QVariantList files() const;
    QStringList selectedPaths() const;
    QString file() const { return m_flow->file().value_or(QString()); }
    bool selectable() const { return m_flow->selectionAllowed(); }
    bool selectionEnabled() const { return m_flow->selectionEnabled(); }
    bool truncated() const { return m_flow->inputs().review.truncated; }
    // "receipt" (read-only committed files), "committed", "editing", "pending" or "saved".
    QString area() const;
    QString areaText() const;
    QString areaDetail() const;
    QString message() const { return m_flow->message(); }
    void setMessage(const QString &message) { m_flow->setMessage(message); }
    bool messageEnabled() const;
    QString commitLabel() const;
    bool canSave() const { return m_flow->canSave(); }
    bool canCheck() const;
    bool saving() const { return m_flow->saving(); }
    QString operationError() const { return m_flow->operationError().value_or(QString()); }
    QString confirmTitle() const;
    WorkspacePatchViewModel *patch() const { return m_patch.get(); }
    bool showsPatch() const { return m_shownDiff.has_value(); }

    // The sheet came on screen.
    Q_INVOKABLE void open();
    Q_INVOKABLE void choose(const QString &path);
    Q_INVOKABLE void include(const QString &path, bool on);
    // "Create local commit" in the confirmation dialog.
    Q_INVOKABLE void create();
    // "Check the same commit".
    Q_INVOKABLE void check();
    // Re-reads the authorisation (the chat, the account or the inspection changed).
    Q_INVOKABLE void revalidate();

signals:
    void changed();

private:
    std::optional<QUuid> authorization() const { return m_authorization ? m_authorization() : std::nullopt; }
    void follow();

    std::unique_ptr<WorkspaceCommitFlow> m_flow;
    std::function<std::optional<QUuid>()> m_authorization;
    std::function<bool()> m_previewMode;
    std::unique_ptr<WorkspacePatchViewModel> m_patch;
    std::optional<WorkspaceFileReview::DiffRequest> m_shownDiff;
};

} // namespace marl
