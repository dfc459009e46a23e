/*
 * Turns the shared application model and the home services into plain strings, flags and variant
 * lists that QML can bind to. The getters keep no copy: they read the current state when asked and
 * mostly leave the choice of words and colours to homeText. Changes in either source are forwarded
 * as the one changed() signal, on which bindings read again. User actions go the other way, into
 * the model or onto the clipboard. An AppModel must exist before an object of this class is made,
 * because the constructor already connects to it.
 */
#include "Home/HomeOverviewModel.h"

#include "AppModel/AppModel.h"
#include "Home/HomeServices.h"
#include "Home/HomeTexts.h"
#include "Models/AssistantProvider.h"
#include "Models/MacSessionState.h"
#include "Models/ProjectCatalog.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>

namespace marl {

HomeOverviewModel::HomeOverviewModel(QObject *parent)
    : QObject(parent)
{
    AppModel &m = model();
    // The braced list deduces a single element type, so a signal added here needs the same
    // parameters as the others or the loop does not compile.
    for (auto signal : {&AppModel::linkChanged, &AppModel::snapshotChanged, &AppModel::snapshotErrorChanged,
                        &AppModel::setupChanged, &AppModel::automaticConnectionChanged, &AppModel::accountStateChanged,
                        &AppModel::localChanged, &AppModel::hasUserChanged, &AppModel::pendingDecisionCountChanged})
        connect(&m, signal, this, &HomeOverviewModel::changed);
    // The lid-closed texts come from HomeServices and not from the model, so without this
    // connection awakeStatus and awakeColor would go stale.
    connect(&HomeServices::shared(), &HomeServices::changed, this, &HomeOverviewModel::changed);
}

// Looked up on every call instead of being kept. The pointer is dereferenced unchecked, so the
// instance has to exist whenever a member of this class runs.
AppModel &HomeOverviewModel::model() const
{
    return *AppModel::instance();
}

QString HomeOverviewModel::link() const
{
    return rawValue(model().link().kind);
}

QString HomeOverviewModel::pillName() const
{
    const auto device = model().thisDevice();
    return device ? device->name : QStringLiteral("This computer");
}

QString HomeOverviewModel::pillStatus() const
{
    return homeText::linkStatus(model().link().kind);
}

QString HomeOverviewModel::pillColor() const
{
    return homeText::linkColor(model().link().kind);
}

bool HomeOverviewModel::pillPulsing() const
{
    return homeText::linkPulses(model().link().kind);
}

// A snapshot error replaces the status text, so a pill that reads "Connected" can still explain on
// hover why its data is out of order.
QString HomeOverviewModel::pillTooltip() const
{
    const auto &error = model().snapshotError();
    return error ? *error : pillStatus();
}

bool HomeOverviewModel::setupShown() const
{
    return homeText::setupCardShown(model().link().kind);
}

bool HomeOverviewModel::reconnecting() const
{
    return model().automaticallyReconnecting();
}

bool HomeOverviewModel::setupRunning() const
{
    return model().setup().running;
}

QString HomeOverviewModel::setupTitle() const
{
    return homeText::setupTitle(reconnecting(), setupRunning(), model().link().kind);
}

QString HomeOverviewModel::setupMessage() const
{
    const bool waiting = model().automaticConnection().kind == AutomaticMacConnection::Kind::waitingForPreviousApp;
    const auto user = model().user();
    // A missing user and a user without an email both arrive as nullopt, which homeText words as
    // "your account".
    return homeText::setupMessage(reconnecting(), waiting, model().link().kind, user ? user->email : std::nullopt);
}

QString HomeOverviewModel::setupButton() const
{
    return homeText::setupButton(setupRunning(), model().link().kind);
}

// An issue counts as well as a running set-up, so the checklist stays up after a failed run and
// shows which row failed.
bool HomeOverviewModel::showsChecklist() const
{
    return homeText::setupShowsChecklist(reconnecting(), setupRunning(), model().setup().issue.has_value());
}

QString HomeOverviewModel::setupRunId() const
{
    return model().setup().id.toString(QUuid::WithoutBraces);
}

// A connected link is not enough: with a snapshot error present this is false, and checklistRows()
// passes that on to rowState().
bool HomeOverviewModel::connectionConfirmed() const
{
    return model().link().kind == LinkState::Kind::connected && !model().snapshotError();
}

QVariantList HomeOverviewModel::checklistRows() const
{
    const SetupProgress &setup = model().setup();
    const bool confirmed = connectionConfirmed();
    QVariantList rows;
    for (ConnectorSetupStage stage : ConnectorSetupStages::checklist) {
        const homeText::RowIcon icon = homeText::rowIcon(setup.rowState(stage, confirmed));
        // Lit is worked out apart from the icon: a stage counts once it has been reached or while
        // it is the current one, and the others stay unlit.
        const bool lit = setup.reached.contains(stage) || setup.current == stage;
        rows.append(QVariantMap{{QStringLiteral("stage"), rawValue(stage)},
                                {QStringLiteral("title"), title(stage)},
                                {QStringLiteral("symbol"), icon.symbol},
                                {QStringLiteral("color"), icon.color},
                                {QStringLiteral("lit"), lit}});
    }
    return rows;
}

bool HomeOverviewModel::hasIssue() const
{
    return model().setup().issue.has_value();
}

QString HomeOverviewModel::issueHeading() const
{
    const auto &issue = model().setup().issue;
    return issue ? QStringLiteral("Could not finish: ") + title(issue->stage) : QString();
}

QString HomeOverviewModel::issueReason() const
{
    const auto &issue = model().setup().issue;
    return issue ? issue->reason : QString();
}

QString HomeOverviewModel::issueRecovery() const
{
    const auto &issue = model().setup().issue;
    return issue ? issue->recovery : QString();
}

QString HomeOverviewModel::issueDetails() const
{
    const auto &issue = model().setup().issue;
    return issue ? issue->details : QString();
}

QString HomeOverviewModel::awakeStatus() const
{
    // With no real control installed the inert one answers with phase off, so this reads "Off".
    return homeText::awakeStatus(HomeServices::shared().awake().summary().phase);
}

QString HomeOverviewModel::awakeColor() const
{
    return homeText::awakeColor(HomeServices::shared().awake().summary().phase);
}

int HomeOverviewModel::decisionCount() const
{
    return int(model().pendingDecisions().size());
}

// With nothing pending the map is empty, and the header's two accessors then give an empty title
// and the provider "claude".
QVariantMap HomeOverviewModel::firstDecision() const
{
    const auto decisions = model().pendingDecisions();
    if (decisions.isEmpty())
        return {};
    // A reference into the local list above, which keeps it valid until the map is built.
    const PendingDecision &first = decisions.first();
    return {{QStringLiteral("id"), first.id()},
            {QStringLiteral("provider"), rawValue(first.provider)},
            {QStringLiteral("title"), first.decision.title}};
}

QVariantList HomeOverviewModel::sessions() const
{
    // displayPath() needs a home folder to work from, so an empty one in the model falls back to
    // the folder of the current user.
    const QString home = model().home().isEmpty() ? QDir::homePath() : model().home();
    QVariantList out;
    for (const MacSession &s : homeText::recentSessions(model().thisMacSessions(), model().snapshot())) {
        // The key is what openSession() takes back to find the session again.
        out.append(QVariantMap{{QStringLiteral("key"), s.conversationKey()},
                               {QStringLiteral("provider"), rawValue(s.provider())},
                               {QStringLiteral("title"), s.displayTitle()},
                               {QStringLiteral("folder"), ProjectCatalog::displayPath(s.cwd(), home)},
                               {QStringLiteral("state"), rawValue(s.state())},
                               {QStringLiteral("accessibleName"), homeText::sessionAccessibleName(s)}});
    }
    return out;
}

QString HomeOverviewModel::noSessionsText() const
{
    return model().link().kind == LinkState::Kind::connected
        ? QStringLiteral("Start Claude or Codex in a project and it appears here.")
        : QStringLiteral("Sessions appear once this computer is connected.");
}

void HomeOverviewModel::pressSetupButton()
{
    AppModel &m = model();
    // A press during a running set-up does nothing, so no second run is started on top of it.
    if (m.setup().running)
        return;
    // The model reports progress and failure itself; the task runs on without the view.
    if (m.link().kind == LinkState::Kind::stopped)
        m.startConnector(false);
    else
        m.connectThisMac();
}

bool HomeOverviewModel::copyDetails()
{
    const QString details = issueDetails();
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->clear();
    clipboard->setText(details);
    // setText() reports no failure, so reading the text back is the way to notice that the
    // clipboard did not take it.
    return clipboard->text() == details;
}

void HomeOverviewModel::reviewFirstDecision()
{
    AppModel &m = model();
    // The list is read anew at the press. If the decisions were settled since the card was drawn,
    // nothing happens; otherwise the one that is first now is opened.
    const auto decisions = m.pendingDecisions();
    if (!decisions.isEmpty())
        m.review(decisions.first());
}

void HomeOverviewModel::openSession(const QString &conversationKey)
{
    AppModel &m = model();
    // Searches all of this Mac's sessions, not just the few that sessions() lists, so a row that
    // has dropped off the list since can still be opened. An unknown key does nothing.
    for (const MacSession &s : m.thisMacSessions()) {
        if (s.conversationKey() == conversationKey) {
            m.open(s, false, std::nullopt);
            return;
        }
    }
}

void HomeOverviewModel::showPage(const QString &page)
{
    model().setPageName(page);
}

} // namespace marl
