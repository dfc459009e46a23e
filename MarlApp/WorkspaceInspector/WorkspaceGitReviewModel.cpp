/*
 * Presents a commit flow and its patch view to the review sheet as texts, lists and enabled
 * states. present wires the flow to the app, the inspection, the journal and the API, and connects
 * their signals to revalidate. User input goes down to the flow, whose changed signal comes back
 * through follow, which keeps the patch on the chosen file, and then on to the sheet.
 * Authorisation is worked out anew on each request for it and not stored, so a change of account,
 * chat or task takes effect at the next check.
 */
#include "WorkspaceInspector/WorkspaceGitReviewModel.h"

#include "AppModel/AppModel.h"
#include "Bundle/BundleInfo.h"
#include "Chat/MarlChatStore.h"
#include "Workspace/WorkspaceJson.h"

#include <QFileInfo>
#include <QVariantMap>

namespace marl {

namespace {
const QString dot = QStringLiteral(" \u00B7 ");
} // namespace

WorkspaceGitReviewModel::WorkspaceGitReviewModel(std::unique_ptr<WorkspaceCommitFlow> flow,
                                                 std::function<std::optional<QUuid>()> authorization,
                                                 std::function<bool()> previewMode, WorkspaceAPI api, QObject *parent)
    : QObject(parent), m_flow(std::move(flow)), m_authorization(std::move(authorization)),
      m_previewMode(std::move(previewMode)), m_patch(std::make_unique<WorkspacePatchViewModel>(std::move(api), false))
{
    // follow runs before the signal goes on, so listeners that read the model already find the
    // patch on the new file.
    connect(m_flow.get(), &WorkspaceCommitFlow::changed, this, [this] {
        follow();
        emit changed();
    });
}

WorkspaceGitReviewModel::~WorkspaceGitReviewModel() = default;

// Builds the sheet but does not open it: open must still be called to pick a file and read the
// journal. The result belongs to parent, or to the caller when parent is null.
WorkspaceGitReviewModel *WorkspaceGitReviewModel::present(AppModel &app, WorkspaceInspection &inspection,
                                                          WorkspaceCommitFlow::Inputs inputs,
                                                          std::function<void()> refresh, QObject *parent,
                                                          JournalStore store, Reads reads)
{
    // The lambdas below are stored in the sheet and may run after the app model or the inspection
    // is gone, so they hold QPointers and test them.
    const QPointer<AppModel> model(&app);
    const QPointer<WorkspaceInspection> inspected(&inspection);
    // Copied now because inputs is moved into the flow further down, while the lambdas go on
    // needing the request.
    const WorkspaceInspection::GitRequest request = inputs.request;
    // A reader supplied by the caller is kept; the defaults read the live chat and give an empty
    // result when there is none.
    if (!reads.selectedThread)
        reads.selectedThread = [model] { return model && model->chat() ? model->chat()->selectedID() : QString(); };
    if (!reads.messages)
        reads.messages = [model] {
            return model && model->chat() ? model->chat()->messages() : QList<MarlChatMessage>();
        };
    auto authorization = [model, inspected, request, reads]() -> std::optional<QUuid> {
        if (!model || !inspected)
            return std::nullopt;
        // The signed-in account as the chat page sees it.
        const std::optional<QString> user = model->hasUser() ? std::optional(model->userId()) : std::nullopt;
        return workspacepanel::reviewAuthorization(request, user, reads.selectedThread(), reads.messages(),
                                                   inspected->gitRequest(request.scope, model->snapshot(), request.refresh));
    };
    // A vanished app model counts as preview mode, which keeps the flow from saving.
    auto previewMode = [model] { return !model || model->previewMode(); };

    // Any kind other than development, an unknown one included, selects the production journal.
    const AppEnvironment::Kind environment = app.environmentKind() == QLatin1String("development")
                                                 ? AppEnvironment::Kind::development
                                                 : AppEnvironment::Kind::production;
    if (!store)
        store = [secrets = app.secrets()](AppEnvironment::Kind kind, const QString &owner, const WorkspaceGitLocation &location) {
            return WorkspaceCommitJournal::keychain(BundleInfo::main().identifier(), kind, owner, location, secrets);
        };
    // The journal is chosen by environment, owner and worktree location, so a pending commit is
    // looked for under the same three when the sheet is next opened.
    WorkspaceCommitJournal journal(store(environment, request.scope.owner, request.location));

    const WorkspaceAPI api = reads.api ? reads.api() : WorkspaceAPI(app.backend());
    WorkspaceCommitFlow::Hooks hooks;
    // The flow asks for a plain yes or no, while follow needs the id itself; both use the same
    // lambda, so they cannot disagree on the rules. The copy is made here, before the original is
    // moved into the sheet.
    hooks.authorized = [authorization] { return authorization().has_value(); };
    hooks.previewMode = previewMode;
    hooks.refresh = std::move(refresh);
    hooks.commit = [api](WorkspaceGitLocation location, WorkspaceCommit commit) {
        return api.commit(std::move(location), std::move(commit));
    };
    hooks.analytics.context = [model] { return model ? model->analyticsContext() : QUuid(); };
    hooks.analytics.capture = [model](MacAnalyticsEvent event, const MacAnalyticsProperties &properties) {
        if (!model)
            return;
        QVariantMap values;
        for (const auto &[key, value] : properties)
            values.insert(rawValue(key), value.rawValue());
        model->capture(rawValue(event), values);
    };

    auto *sheet = new WorkspaceGitReviewModel(
        std::make_unique<WorkspaceCommitFlow>(std::move(inputs), std::move(journal), std::move(hooks)),
        std::move(authorization), std::move(previewMode), api, parent);
    // These signals report changes in what the authorisation reads, or in preview mode. Without
    // them the sheet would go on showing its old state until the flow itself changed.
    for (auto signal : {&AppModel::userIdChanged, &AppModel::hasUserChanged, &AppModel::snapshotChanged,
                        &AppModel::previewModeChanged})
        connect(&app, signal, sheet, &WorkspaceGitReviewModel::revalidate);
    if (MarlChatStore *chat = app.chat()) {
        connect(chat, &MarlChatStore::selectedIDChanged, sheet, &WorkspaceGitReviewModel::revalidate);
        connect(chat, &MarlChatStore::messagesChanged, sheet, &WorkspaceGitReviewModel::revalidate);
    }
    for (auto signal : {&WorkspaceInspection::accessChanged, &WorkspaceInspection::scopeChanged,
                        &WorkspaceInspection::taskChanged, &WorkspaceInspection::errorChanged,
                        &WorkspaceInspection::generationChanged})
        connect(&inspection, signal, sheet, &WorkspaceGitReviewModel::revalidate);
    return sheet;
}

QString WorkspaceGitReviewModel::title() const
{
    return m_flow->inputs().review.receipt ? QStringLiteral("Committed files") : QStringLiteral("Review changes");
}

QString WorkspaceGitReviewModel::caption() const
{
    // Without authorisation the project name and revision are withheld. Otherwise a project folder
    // garden at revision 0123456789ab reads "garden · Revision 01234567".
    if (!authorized())
        return {};
    const auto &in = m_flow->inputs();
    const QString project = QFileInfo(in.request.location.project).fileName();
    const QString revision = in.review.revision ? QStringLiteral("Revision ") + in.review.revision->left(8)
                                                : QStringLiteral("Waiting for checkpoint");
    return project + dot + revision;
}

QVariantList WorkspaceGitReviewModel::files() const
{
    QVariantList out;
    for (const WorkspaceFileReview::File &file : m_flow->inputs().review.files) {
        QString detail;
        // A file without change data keeps an empty detail. Line counts that are missing show as
        // 0, so 3 additions and no deletion count end in "+3  −0"; a binary file shows no counts.
        if (file.change) {
            detail = workspace::capitalizedWords(file.change->status);
            if (file.change->binary)
                detail += QStringLiteral(" \u00B7 Binary");
            else
                detail += QStringLiteral("  +%1  \u2212%2").arg(file.change->additions.value_or(0))
                              .arg(file.change->deletions.value_or(0));
        }
        out.append(QVariantMap{{QStringLiteral("path"), file.path}, {QStringLiteral("detail"), detail}});
    }
    return out;
}

QStringList WorkspaceGitReviewModel::selectedPaths() const
{
    // The flow keeps a set without a fixed order; sorting stops the list from reshuffling between
    // reads.
    QStringList paths(m_flow->selected().cbegin(), m_flow->selected().cend());
    paths.sort();
    return paths;
}

// The order of the tests is the rule: a review of an existing commit comes first, then a read-only
// worktree, and a finished commit goes before a pending one. areaText and areaDetail compare
// against these exact strings, so a renamed value must change there too.
QString WorkspaceGitReviewModel::area() const
{
    if (m_flow->inputs().review.receipt)
        return QStringLiteral("receipt");
    if (!m_flow->selectionAllowed())
        return QStringLiteral("saved");
    if (m_flow->receipt())
        return QStringLiteral("committed");
    if (m_flow->replay())
        return QStringLiteral("pending");
    return QStringLiteral("editing");
}

QString WorkspaceGitReviewModel::areaText() const
{
    const auto &in = m_flow->inputs();
    const QString a = area();
    if (a == QLatin1String("receipt"))
        return QStringLiteral("Local commit ") + in.review.receipt->commit.left(8) + QStringLiteral(" \u00B7 Read only");
    if (a == QLatin1String("saved"))
        return QStringLiteral("Saved worktree \u00B7 Read only");
    // area answers "committed" when the flow has a receipt and "pending" when it has a replay,
    // which is what makes the dereferences in these two branches valid.
    if (a == QLatin1String("committed"))
        return QStringLiteral("Committed ") + m_flow->receipt()->commit.left(8) + QStringLiteral(" to ") +
               m_flow->receipt()->branch;
    if (a == QLatin1String("pending"))
        return QStringLiteral("Confirmation pending \u00B7 ") + QString::number(m_flow->replay()->paths.size()) +
               QStringLiteral(" selected \u00B7 ") + m_flow->replay()->branch;
    return in.status.commitBranch;
}

QString WorkspaceGitReviewModel::areaDetail() const
{
    const auto &in = m_flow->inputs();
    const QString a = area();
    if (a == QLatin1String("receipt"))
        return in.review.receipt->branch;
    if (a == QLatin1String("saved"))
        return in.status.lastCommit ? QStringLiteral("Local commit ") + in.status.lastCommit->commit.left(8) +
                                          QStringLiteral(" on ") + in.status.lastCommit->branch
                                    : QString();
    // The reason from the Git status belongs to the editing state; a committed or pending area
    // leaves the detail empty, as areaText already names the branch.
    if (a == QLatin1String("editing"))
        return in.status.reason.value_or(QString());
    return {};
}

bool WorkspaceGitReviewModel::messageEnabled() const
{
    return !m_flow->saving() && !m_flow->blocked() && m_flow->inputs().status.canCommit;
}

QString WorkspaceGitReviewModel::commitLabel() const
{
    return QStringLiteral("Commit selected (%1)").arg(m_flow->selected().size());
}

bool WorkspaceGitReviewModel::canCheck() const
{
    // The selection and the message play no part: the pending request carries its own paths and
    // message. An unset preview function counts as not in preview.
    return !m_flow->saving() && !(m_previewMode && m_previewMode());
}

QString WorkspaceGitReviewModel::confirmTitle() const
{
    const auto count = m_flow->selected().size();
    // The branch is filled in last, so a percent sign in its name cannot be taken for a later
    // placeholder. One ticked file on main gives "Commit 1 selected file to main?".
    return QStringLiteral("Commit %1 selected %2 to %3?")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("file") : QStringLiteral("files"))
        .arg(m_flow->inputs().status.commitBranch);
}

void WorkspaceGitReviewModel::open()
{
    m_flow->open();
    follow();
    emit changed();
}

void WorkspaceGitReviewModel::choose(const QString &path) { m_flow->setFile(path); }

void WorkspaceGitReviewModel::include(const QString &path, bool on) { m_flow->setSelected(path, on); }

void WorkspaceGitReviewModel::create()
{
    // prepared gives nothing while canSave is false, so a stray call does nothing. The returned
    // task may be dropped: a QCoro task starts at once and runs on without its handle.
    if (const std::optional<WorkspaceCommit> commit = m_flow->prepared())
        m_flow->save(*commit);
}

void WorkspaceGitReviewModel::check()
{
    // Sends the journalled request again with its original id. As m_replay is set and equal to it,
    // saveJob skips the journal write and goes straight to the commit call.
    if (canCheck() && m_flow->replay())
        m_flow->save(*m_flow->replay());
}

void WorkspaceGitReviewModel::revalidate()
{
    // The signal is sent even when the diff stays the same, because the caption and the enabled
    // states also depend on what changed.
    follow();
    emit changed();
}

void WorkspaceGitReviewModel::follow()
{
    const auto &in = m_flow->inputs();
    // The diff carries the authorisation id, so a new id for the same file counts as a different
    // diff and is requested again.
    const auto diff = workspacepanel::reviewDiff(in.request, in.review, authorization(), m_flow->file());
    if (diff == m_shownDiff)
        return;
    // Also remembered when there is no diff: if authorisation is lost and then returns, the same
    // diff differs from the empty value and is requested once more.
    m_shownDiff = diff;
    if (diff)
        m_patch->setRequest(*diff);
}

} // namespace marl
