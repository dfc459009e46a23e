/*
 * Feeds the tray panel's QML with plain strings, booleans and variant lists, and passes its clicks
 * on to the shared model and services. Signals from AppModel, its updater and HomeServices are
 * merged into one changed signal, after which QML reads the getters again. The meeting status text
 * also has its own signal, so a one-second tick can redraw that line alone. Actions that need the
 * main window go through showPage or showMainWindow, and both end by emitting dismissRequested.
 * AppModel::instance() must exist before an object of this class is built, because the constructor
 * connects to it.
 */
#include "Home/MenuBarPanelModel.h"

#include "AppModel/AppModel.h"
#include "Home/HomeServices.h"
#include "Home/HomeTexts.h"
#include "Models/AssistantProvider.h"
#include "Components/ViewClock.h"

#include <QCoreApplication>
#include <algorithm>
#include <QFileInfo>
#include <QMetaObject>

namespace marl {

namespace {

// Handed to the meeting control as the source when an offer is dismissed or accepted and when a
// recording is started from here.
const QString menuBarSource = QStringLiteral("menu_bar");

// Inverse of rawAwakeMode: the two must use the same spellings, since QML gets its mode strings
// from one and sends them back through the other. The match is exact and case-sensitive, and an
// unknown string gives nullopt instead of a default mode.
std::optional<HomeAwakeControl::Mode> awakeModeFromRaw(const QString &raw)
{
    using Mode = HomeAwakeControl::Mode;
    if (raw == u"timed")
        return Mode::timed;
    if (raw == u"untilTurnedOff")
        return Mode::untilTurnedOff;
    if (raw == u"whileTasksRun")
        return Mode::whileTasksRun;
    if (raw == u"off")
        return Mode::off;
    return std::nullopt;
}

QString rawAwakeMode(HomeAwakeControl::Mode mode)
{
    // There is no default label, so a compiler with switch warnings on can point out a newly added
    // mode. The empty string after the switch is reached only by a value outside the listed modes.
    switch (mode) {
    case HomeAwakeControl::Mode::off: return QStringLiteral("off");
    case HomeAwakeControl::Mode::timed: return QStringLiteral("timed");
    case HomeAwakeControl::Mode::untilTurnedOff: return QStringLiteral("untilTurnedOff");
    case HomeAwakeControl::Mode::whileTasksRun: return QStringLiteral("whileTasksRun");
    }
    return {};
}

} // namespace

MenuBarPanelModel::MenuBarPanelModel(QObject *parent)
    : QObject(parent), m_tick(std::make_unique<Repeater>(ViewClock::current(), [this] { emit meetingStatusChanged(); }))
{
    AppModel &m = model();
    // The braced list works only because these signals share one member-pointer type; a signal
    // with other parameters needs its own connect.
    for (auto signal : {&AppModel::linkChanged, &AppModel::snapshotChanged, &AppModel::accountStateChanged,
                        &AppModel::hasUserChanged, &AppModel::localChanged, &AppModel::needsOnboardingChanged,
                        &AppModel::pendingDecisionCountChanged})
        connect(&m, signal, this, &MenuBarPanelModel::changed);
    for (auto signal : {&MandatoryUpdater::startedChanged, &MandatoryUpdater::policyChanged, &MandatoryUpdater::messageChanged})
        connect(m.updates(), signal, this, &MenuBarPanelModel::changed);
    connect(&HomeServices::shared(), &HomeServices::changed, this, &MenuBarPanelModel::changed);
    // meetingStatus is not notified by changed, so changed has to be forwarded or the status line
    // would go stale whenever the clock is stopped.
    connect(this, &MenuBarPanelModel::changed, this, &MenuBarPanelModel::meetingStatusChanged);
    // Each change may start or end a recording, so the clock is checked again each time. The
    // direct call that follows covers a recording already running when the panel model is created.
    connect(this, &MenuBarPanelModel::changed, this, &MenuBarPanelModel::followMeeting);
    followMeeting();
}

MenuBarPanelModel::~MenuBarPanelModel() = default;

AppModel &MenuBarPanelModel::model() const
{
    return *AppModel::instance();
}

void MenuBarPanelModel::followMeeting()
{
    const auto meeting = HomeServices::shared().meetings().summary();
    // The tick needs a signed-in user, a live meeting and a known start time; without a start
    // there is no elapsed time to advance.
    const bool ticking = meetingShown() && homeText::meetingLive(meeting) && meeting.recordingStarted;
    // An already running tick is left alone. Starting it again on every changed signal would
    // restart the second, and frequent changes could keep it from ever firing.
    if (ticking && !m_tick->isActive())
        m_tick->start(std::chrono::seconds(1));
    else if (!ticking && m_tick->isActive())
        m_tick->stop();
}

bool MenuBarPanelModel::updateBlocks() const
{
    return model().updateBlocksWork();
}

QString MenuBarPanelModel::updateMessage() const
{
    return model().updates()->message();
}

QString MenuBarPanelModel::headerStatus() const
{
    return homeText::panelStatus(model().user().has_value(), model().link().kind);
}

QString MenuBarPanelModel::headerColor() const
{
    return homeText::linkColor(model().link().kind);
}

bool MenuBarPanelModel::computerShown() const
{
    return HomeServices::shared().computer().lease().has_value();
}

bool MenuBarPanelModel::computerActive() const
{
    const auto lease = HomeServices::shared().computer().lease();
    // A lease can exist without being active: computerShown is then true while this is false.
    return lease && lease->active;
}

bool MenuBarPanelModel::awakeHighlighted() const
{
    return HomeServices::shared().awake().summary().phase.kind == HomeAwakeControl::Phase::Kind::active;
}

QString MenuBarPanelModel::awakeSubtitle() const
{
    return homeText::awakeSubtitle(HomeServices::shared().awake().summary());
}

QString MenuBarPanelModel::awakeMode() const
{
    // The mode comes from the summary whether or not it is in effect; awakeHighlighted looks at
    // the phase for that.
    return rawAwakeMode(HomeServices::shared().awake().summary().mode);
}

bool MenuBarPanelModel::meetingShown() const
{
    return model().user().has_value();
}

QString MenuBarPanelModel::meetingPhase() const
{
    // These strings are what QML compares against, so renaming one means changing the QML too.
    switch (HomeServices::shared().meetings().summary().phase) {
    case HomeMeetingControl::Phase::idle: return QStringLiteral("idle");
    case HomeMeetingControl::Phase::starting: return QStringLiteral("starting");
    case HomeMeetingControl::Phase::recording: return QStringLiteral("recording");
    case HomeMeetingControl::Phase::stopping: return QStringLiteral("stopping");
    }
    return {};
}

bool MenuBarPanelModel::meetingLive() const
{
    return homeText::meetingLive(HomeServices::shared().meetings().summary());
}

bool MenuBarPanelModel::meetingHot() const
{
    return homeText::meetingHot(HomeServices::shared().meetings().summary());
}

bool MenuBarPanelModel::meetingPaused() const
{
    return HomeServices::shared().meetings().summary().paused;
}

bool MenuBarPanelModel::meetingOffered() const
{
    return HomeServices::shared().meetings().summary().offerAppName.has_value();
}

QString MenuBarPanelModel::meetingTitle() const
{
    return homeText::meetingTitle(HomeServices::shared().meetings().summary());
}

QString MenuBarPanelModel::meetingStatus() const
{
    // The time comes from the views' clock, the same one that drives m_tick, so the text and its
    // ticks agree.
    return homeText::meetingStatus(HomeServices::shared().meetings().summary(), ViewClock::current().now());
}

bool MenuBarPanelModel::recordDisabled() const
{
    // Starting and recording do not disable the button here; only a meeting that is still stopping
    // or unfinished onboarding does.
    return HomeServices::shared().meetings().summary().phase == HomeMeetingControl::Phase::stopping
        || model().needsOnboarding();
}

QVariantList MenuBarPanelModel::decisions() const
{
    QVariantList out;
    // At most three decisions are listed, in the model's order: with five pending the first three
    // appear, with two both do. The id in each row is what review() expects back.
    for (const PendingDecision &d : model().pendingDecisions().mid(0, 3)) {
        out.append(QVariantMap{{QStringLiteral("id"), d.id()},
                               {QStringLiteral("provider"), rawValue(d.provider)},
                               {QStringLiteral("title"), d.decision.title}});
    }
    return out;
}

QVariantList MenuBarPanelModel::working() const
{
    QVariantList out;
    for (const MacSession &s : homeText::workingSessions(model().thisMacSessions())) {
        // The key is what openSession() looks up. The folder is the last part of the working
        // directory, so /work/app shows as app.
        out.append(QVariantMap{{QStringLiteral("key"), s.conversationKey()},
                               {QStringLiteral("id"), s.id()},
                               {QStringLiteral("provider"), rawValue(s.provider())},
                               {QStringLiteral("title"), s.displayTitle()},
                               {QStringLiteral("folder"), QFileInfo(s.cwd()).fileName()}});
    }
    return out;
}

void MenuBarPanelModel::showPage(const QString &page)
{
    // The page is set first so that the window comes forward already showing it.
    model().setPageName(page);
    showMainWindow();
}

void MenuBarPanelModel::showMainWindow()
{
    model().showMainWindow();
    emit dismissRequested();
}

// Looks the decision up again by id, because it may have been settled since the panel drew its
// row. In that case nothing happens and the panel is not asked to close.
void MenuBarPanelModel::review(const QString &decisionId)
{
    AppModel &m = model();
    const auto all = m.pendingDecisions();
    const auto it = std::find_if(all.cbegin(), all.cend(), [&](const PendingDecision &d) { return d.id() == decisionId; });
    if (it == all.cend())
        return;
    // Taken as a copy, so it does not depend on the model's list while the page changes and the
    // window opens.
    const PendingDecision decision = *it;
    showPage(QStringLiteral("sessions"));
    m.review(decision);
}

// Works like review(): a session that has gone is ignored, otherwise the sessions page is shown
// first and the session opened in it. If two sessions shared a key, the first would win.
void MenuBarPanelModel::openSession(const QString &conversationKey)
{
    AppModel &m = model();
    const auto all = m.thisMacSessions();
    const auto it = std::find_if(all.cbegin(), all.cend(), [&](const MacSession &s) { return s.conversationKey() == conversationKey; });
    if (it == all.cend())
        return;
    const MacSession session = *it;
    showPage(QStringLiteral("sessions"));
    m.open(session, false, std::nullopt);
}

void MenuBarPanelModel::quit()
{
    // Quitting goes through the application's one quit path.
    model().requestQuit();
}

void MenuBarPanelModel::stopComputerUse()
{
    HomeServices::shared().computer().stopLease();
}

void MenuBarPanelModel::turnOffAwake()
{
    HomeServices::shared().awake().turnOff();
}

void MenuBarPanelModel::startAwake(const QString &mode, double duration)
{
    const auto chosen = awakeModeFromRaw(mode);
    // An unknown mode string does nothing at all, not even opening the page.
    if (!chosen)
        return;
    HomeAwakeControl &awake = HomeServices::shared().awake();
    const auto summary = awake.summary();
    // Both the enabled helper and the acknowledged safety notice are required before turning on
    // directly. Otherwise the user lands on the awake page, and the chosen mode and duration are
    // not carried along.
    if (summary.helper == HomeAwakeControl::Helper::enabled && summary.acknowledgedSafety) {
        // A duration of 3600 is passed on as 3600, while 0 or a negative number becomes nullopt.
        awake.turnOn(*chosen, duration > 0 ? std::optional<double>(duration) : std::nullopt);
        return;
    }
    showPage(QStringLiteral("awake"));
}

void MenuBarPanelModel::extendAwake(double seconds)
{
    HomeServices::shared().awake().extend(seconds);
}

void MenuBarPanelModel::toggleMeetingPause()
{
    HomeMeetingControl &meetings = HomeServices::shared().meetings();
    // The state is read at the moment of the click, so the toggle flips what the meeting is doing
    // now and not what the panel last drew.
    meetings.setPaused(!meetings.summary().paused);
}

void MenuBarPanelModel::stopMeeting()
{
    HomeServices::shared().meetings().stop();
}

void MenuBarPanelModel::dismissMeetingOffer()
{
    HomeServices::shared().meetings().dismissOffer(menuBarSource);
}

void MenuBarPanelModel::acceptMeetingOffer()
{
    HomeServices::shared().meetings().acceptOffer(menuBarSource);
}

void MenuBarPanelModel::recordMeeting()
{
    HomeServices::shared().meetings().record(menuBarSource);
}

} // namespace marl
