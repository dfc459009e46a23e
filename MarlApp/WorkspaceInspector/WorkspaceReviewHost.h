#pragma once

#include "WorkspaceInspector/WorkspaceGitReviewModel.h"
#include "WorkspaceInspector/WorkspacePanelModel.h"
#include "WorkspaceInspector/WorkspacePatchViewModel.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <QtQml/qqmlregistration.h>

namespace marl {

// What the workspace panel presents for its hooks: the review sheet's model for the panel's
// review selection, and the inline patch view of its expanded file. Main thread only.
class WorkspaceReviewHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(marl::WorkspacePanelModel *panel READ panel WRITE setPanel NOTIFY panelChanged)
    Q_PROPERTY(marl::WorkspaceGitReviewModel *review READ review NOTIFY reviewChanged)
    Q_PROPERTY(marl::WorkspacePatchViewModel *inlinePatch READ inlinePatch NOTIFY panelChanged)

public:
    explicit WorkspaceReviewHost(QObject *parent = nullptr);
    ~WorkspaceReviewHost() override;

    WorkspacePanelModel *panel() const { return m_panel; }
    void setPanel(WorkspacePanelModel *panel);
    // The sheet's model for the current selection (made on first read, so a component created
    // for the selection always finds it).
    WorkspaceGitReviewModel *review();
    WorkspacePatchViewModel *inlinePatch() const { return m_inline.get(); }

signals:
    void panelChanged();
    void reviewChanged();

private:
    void follow();
    void retire();

    QPointer<WorkspacePanelModel> m_panel;
    QPointer<WorkspaceGitReviewModel> m_review;
    QUuid m_reviewId;
    std::unique_ptr<WorkspacePatchViewModel> m_inline;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace marl
