/*
 * Follows one panel and keeps two models in step with it: the review sheet's model, made when it
 * is first read, and an inline patch model, made with the panel. Panel signals all lead to one
 * method that compares the panel's state with what is held here, then retires, announces or
 * reloads. The selection's id decides whether the held review model still fits.
 */
#include "WorkspaceInspector/WorkspaceReviewHost.h"

#include "AppModel/AppModel.h"

namespace marl {

WorkspaceReviewHost::WorkspaceReviewHost(QObject *parent) : QObject(parent) {}

WorkspaceReviewHost::~WorkspaceReviewHost() = default;

void WorkspaceReviewHost::setPanel(WorkspacePanelModel *panel)
{
    if (m_panel == panel)
        return;
    // The old panel is let go completely, its signals first and then its review model, before the
    // new one is stored.
    for (const auto &c : m_connections)
        disconnect(c);
    m_connections.clear();
    retire();
    m_panel = panel;
    m_inline.reset();
    if (panel) {
        m_inline = std::make_unique<WorkspacePatchViewModel>(
            panel->sources().api ? panel->sources().api() : WorkspaceAPI(AppModel::instance()->backend()), true);
        m_connections << connect(panel, &WorkspacePanelModel::changed, this, &WorkspaceReviewHost::follow)
                      << connect(panel, &WorkspacePanelModel::reviewRequested, this, &WorkspaceReviewHost::follow)
                      << connect(panel, &WorkspacePanelModel::patchRequested, this, &WorkspaceReviewHost::follow);
    }
    emit panelChanged();
    // The new panel may already have a review or an expanded file, for which no signal would come.
    follow();
}

WorkspaceGitReviewModel *WorkspaceReviewHost::review()
{
    if (!m_panel || !m_panel->review() || !m_panel->inspection())
        return nullptr;
    const workspacepanel::ReviewSelection &selection = *m_panel->review();
    // A new id means a new selection even if its contents are equal, so the previous model is
    // retired first.
    if (!m_review || m_reviewId != selection.id) {
        retire();
        m_reviewId = selection.id;
        const QPointer<WorkspacePanelModel> panel = m_panel;
        const WorkspacePanelModel::Sources &sources = m_panel->sources();
        m_review = WorkspaceGitReviewModel::present(
            *AppModel::instance(), *m_panel->inspection(),
            WorkspaceCommitFlow::Inputs{selection.request, selection.status, selection.files, selection.initialFile},
            [panel] {
                if (panel)
                    panel->reviewRefreshed();
            },
            this, {}, WorkspaceGitReviewModel::Reads{sources.selectedThread, sources.messages, sources.api});
        // The panel's chat reads are not signals of their own: its updates re-read the sheet's too.
        connect(m_panel, &WorkspacePanelModel::changed, m_review, &WorkspaceGitReviewModel::revalidate);
    }
    return m_review;
}

void WorkspaceReviewHost::follow()
{
    if (!m_panel)
        return;
    // Closing is handled here because the getter only returns null without a selection and leaves
    // the old model held.
    if (!m_panel->reviewOpen() && m_review) {
        retire();
        emit reviewChanged();
    } else if (m_panel->review() && m_reviewId != m_panel->review()->id) {
        // Only announces the change. The id is updated when the getter runs, so the signal repeats
        // on panel updates until someone reads the review.
        emit reviewChanged();
    }
    // Setting an equal request would reload the diff, and panel updates arrive for many reasons,
    // so only a differing one is passed on. With no expanded file the patch model keeps its last
    // request.
    if (const auto request = m_panel->inlineDiffRequest(); request && m_inline && m_inline->request() != request)
        m_inline->setRequest(*request);
}

void WorkspaceReviewHost::retire()
{
    // A closed sheet's commit request runs on: its model lives until the request has returned.
    if (WorkspaceGitReviewModel *old = m_review) {
        // Forgotten before anything else, so the getter can't hand out a model that is on its way
        // out.
        m_review.clear();
        m_reviewId = QUuid();
        if (!old->saving()) {
            old->deleteLater();
        } else {
            // Without a parent the model survives this host; it is its own connection context and
            // deletes itself at the first change that finds it no longer saving.
            old->setParent(nullptr);
            connect(old, &WorkspaceGitReviewModel::changed, old, [old] {
                if (!old->saving())
                    old->deleteLater();
            });
        }
    }
}

} // namespace marl
