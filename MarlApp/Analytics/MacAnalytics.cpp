/*
 * Decides whether usage events may be recorded and under which identity, and owns the client that
 * sends them. configure(), setAccount() and setEnabled() each update their part of the state and
 * then let reconcile() bring the client in line with it. discard() is the way back: it stops the
 * client and clears its local queue, leaving a stored flag when that fails. Events pass
 * gatesOpen() and are then cut down to their allowed properties. Permission requests are
 * remembered in the user defaults until they are granted or no longer belong to the current
 * identity.
 */
#include "Analytics/MacAnalytics.h"

#include "Analytics/MacAnalyticsRequestFilter.h"
#include "Analytics/PostHogMacClient.h"
#include "Bundle/BundleInfo.h"
#include "Defaults/UserDefaults.h"
#include "Logging/Logging.h"
#include "Runtime/Clock.h"
#include "Runtime/Waker.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

namespace marl {

MARL_LOGGING_CATEGORY(logAnalytics, "Analytics")

namespace {

// The pattern comes first because QUuid::fromString also takes the form in braces. Only the plain
// 36-character form counts here.
std::optional<QUuid> parseUUID(const QString &text)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    return QUuid::fromString(text);
}

std::unique_ptr<MacAnalyticsClient> defaultClient(const MacAnalyticsProject &project)
{
    const BundleInfo &bundle = BundleInfo::main();
    QString endpoint = bundle.string(BundleInfo::analyticsHostKey).value_or(QString());
    while (endpoint.endsWith(QLatin1Char('/')))
        endpoint.chop(1);
    return std::make_unique<PostHogMacClient>(project, endpoint, project.cacheDirectory(), MacAnalyticsBuild::current(), Clock::system());
}

// The waker is shared, so it stays alive for this coroutine even when the time limit has already
// ended the wait.
QCoro::Task<void> flushThenWake(MacAnalyticsClient *client, std::shared_ptr<Waker> done)
{
    co_await client->flush();
    done->fire(0);
}

quint64 wakeAfter(Clock &clock, std::chrono::milliseconds limit, const std::shared_ptr<Waker> &done)
{
    return clock.schedule(limit, [done] { done->fire(1); });
}

Result<> defaultClearCache(const MacAnalyticsProject &project)
{
    const QString folder = project.cacheDirectory();
    // A folder that does not exist counts as cleared, so a first run does not fail.
    if (!QFileInfo::exists(folder))
        return {};
    if (!QDir(folder).removeRecursively())
        return failUser(QStringLiteral("Could not delete %1").arg(folder));
    return {};
}

} // namespace

MacAnalytics::MacAnalytics(UserDefaults &defaults, CreateClient createClient, ClearCache clearCache, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_createClient(createClient ? std::move(createClient) : CreateClient(defaultClient))
    , m_clearCache(clearCache ? std::move(clearCache) : ClearCache(defaultClearCache))
{
    // Without a stored choice analytics counts as enabled.
    m_isEnabled = m_defaults.boolean(enabledKey).value_or(true);
}

MacAnalytics::~MacAnalytics() = default;

MacAnalytics &MacAnalytics::shared()
{
    // Never deleted, so its destructor does not run while other statics are torn down at exit.
    static MacAnalytics *instance = new MacAnalytics(UserDefaults::standard());
    return *instance;
}

bool MacAnalytics::isPreviewEnvironment()
{
    return qgetenv("MARL_PREVIEW") == "1" || qgetenv("XCODE_RUNNING_FOR_PREVIEWS") == "1"
        || qEnvironmentVariableIsSet("XCTestConfigurationFilePath");
}

// The prefix keeps the result from parsing as a bare UUID, which is how reconcile() tells an
// identified client from an anonymous one.
QString MacAnalytics::distinctID(const MacAnalyticsProject &project, const QUuid &account)
{
    return QStringLiteral("marl_mac:") + project.environment + QLatin1Char(':') + account.toString(QUuid::WithoutBraces).toLower();
}

void MacAnalytics::configure(const BundleInfo &bundle, bool preview)
{
    const bool inPreview = preview || isPreviewEnvironment();
    configure(MacAnalyticsProject::fromInfo(bundle.dictionary(), inPreview));
}

void MacAnalytics::configure(const std::optional<MacAnalyticsProject> &project)
{
    // The first project stays for the life of the object; later calls and an empty project change
    // nothing.
    if (m_project || !project)
        return;
    m_project = project;
    m_isConfigured = true;
    emit isConfiguredChanged();
    // A queue left on disk by an earlier run is cleared here, even though no client exists yet.
    if (!m_isEnabled || m_accountExcluded)
        discard(*m_project);
    reconcile();
}

bool MacAnalytics::discard(const MacAnalyticsProject &project)
{
    // The flag is stored before the work and removed only after it succeeds. If clearing fails or
    // the process ends in between, reconcile() finds it and tries again before it creates a
    // client.
    m_defaults.setValue(pendingClearKey, true);
    // Taking the client out of the member closes gatesOpen() at once. It is stopped and destroyed
    // before its cache is deleted, so that it is not still using the files.
    std::unique_ptr<MacAnalyticsClient> old = std::move(m_client);
    if (old) {
        MacAnalyticsRequestFilter::setAllowedRun(std::nullopt);
        old->optOut();
        old->close();
    }
    old.reset();
    if (const Result<> cleared = m_clearCache(project); !cleared) {
        qCCritical(logAnalytics) << "Analytics paused until its local queue can be cleared.";
        return false;
    }
    m_defaults.remove(pendingClearKey);
    return true;
}

// Does nothing until project, consent and account state are all in place, so it can be called
// after each change in whatever order they arrive.
void MacAnalytics::reconcile()
{
    if (!m_project || !m_isEnabled || !m_accountResolved)
        return;
    if (m_defaults.boolean(pendingClearKey) == true && !discard(*m_project))
        return;
    if (!m_client)
        m_client = m_createClient(*m_project);
    if (!m_client)
        return;

    // Stays empty for a signed-out user, who is recorded anonymously.
    std::optional<QString> wanted;
    if (m_accountID)
        wanted = distinctID(*m_project, *m_accountID);

    const QString current = m_client->currentDistinctID();
    // An anonymous client is kept and identified below. A client identified as A is replaced when
    // B is wanted, or when nobody is, since an empty optional differs from every string.
    if (!parseUUID(current) && wanted != current) {
        // Identified as someone else (or the user signed out): that identity's queue goes.
        if (!discard(*m_project))
            return;
        m_client = m_createClient(*m_project);
        if (!m_client)
            return;
    }
    if (wanted && m_client->currentDistinctID() != *wanted)
        m_client->identify(*wanted);
    // Comes last, so the run is allowed only once the client has the right identity.
    MacAnalyticsRequestFilter::setAllowedRun(m_client->run());
}

// A missing id means signed out and counts as resolved. A valid UUID is resolved too, while an
// excluded account or a malformed id leaves the state unresolved and the gates closed.
void MacAnalytics::setAccount(const std::optional<QString> &id, bool excluded)
{
    std::optional<QUuid> newID;
    bool resolved = false;
    if (!excluded) {
        if (!id) {
            resolved = true;
        } else if (const auto parsed = parseUUID(*id)) {
            newID = parsed;
            resolved = true;
        }
    }
    const bool wasExcluded = m_accountExcluded;
    const bool unchanged = newID == m_accountID && excluded == m_accountExcluded && resolved == m_accountResolved;
    if (unchanged) {
        if (!resolved)
            m_defaults.remove(pendingPermissionsKey);
    } else {
        m_context = QUuid::createUuid();
        // The first resolution after start keeps the requests recorded before it.
        const bool firstResolution = !m_accountResolved && resolved;
        if (!firstResolution)
            m_defaults.remove(pendingPermissionsKey);
    }
    // Assigned only now, because the comparisons above need the previous state.
    m_accountExcluded = excluded;
    m_accountID = newID;
    m_accountResolved = resolved;

    if (excluded) {
        // Clears only on the change to excluded. Without a project yet, configure() does it later.
        if (m_project && !wasExcluded)
            discard(*m_project);
        return;
    }
    // reconcile() returns early for an unresolved account, so the client has to be dropped here.
    if (!resolved && m_project && m_client)
        discard(*m_project);
    reconcile();
}

void MacAnalytics::setEnabled(bool enabled)
{
    if (enabled == m_isEnabled)
        return;
    m_context = QUuid::createUuid();
    m_preferenceContext = QUuid::createUuid();
    m_isEnabled = enabled;
    emit isEnabledChanged();
    m_defaults.setValue(enabledKey, enabled);
    m_defaults.remove(pendingPermissionsKey);
    // After this, reconcile() returns at once because consent is off; when enabling, it creates
    // the client.
    if (!enabled && m_project)
        discard(*m_project);
    reconcile();
}

bool MacAnalytics::gatesOpen() const
{
    return m_accountResolved && m_isEnabled && m_client;
}

void MacAnalytics::capture(MacAnalyticsEvent event, const MacAnalyticsProperties &properties)
{
    if (!gatesOpen())
        return;
    // A property that is not allowed is left out, but the event itself is still recorded.
    m_client->capture(rawValue(event), sanitized(event, properties));
}

QCoro::Task<void> MacAnalytics::flush(Clock &clock, std::chrono::milliseconds limit)
{
    if (!m_client)
        co_return;
    auto done = Waker::make();
    // The task starts running at the call and is not awaited, so the time limit can end the wait
    // before the upload does.
    flushThenWake(m_client.get(), done);
    // An upload that ended without suspending needs no timer.
    if (done->isDone())
        co_return;
    const quint64 timer = wakeAfter(clock, limit, done);
    co_await wait(done);
    clock.cancel(timer);
}

// Maps the raw name of a permission to the distinct id that asked for it. A single value that is
// not a string makes the whole map count as missing.
std::optional<QVariantMap> MacAnalytics::pendingPermissions() const
{
    const auto map = m_defaults.map(pendingPermissionsKey);
    if (!map)
        return std::nullopt;
    for (const QVariant &v : *map) {
        if (v.typeId() != QMetaType::QString)
            return std::nullopt;
    }
    return map;
}

namespace {

MacAnalyticsValue valueOf(PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::accessibility: return MacAnalyticsValue::accessibility;
    case PermissionKind::screenRecording: return MacAnalyticsValue::screenRecording;
    case PermissionKind::postEvents: return MacAnalyticsValue::postEvents;
    }
    return MacAnalyticsValue::accessibility;
}

} // namespace

void MacAnalytics::systemPermissionRequested(PermissionKind kind)
{
    if (!gatesOpen())
        return;
    QVariantMap pending = pendingPermissions().value_or(QVariantMap());
    // A repeated request for the same permission replaces the earlier entry, so it belongs to the
    // identity that asked last.
    pending.insert(rawValue(kind), m_client->currentDistinctID());
    m_defaults.setValue(pendingPermissionsKey, pending);
    capture(MacAnalyticsEvent::permissionAction,
            {{MacAnalyticsProperty::action, valueOf(kind)}, {MacAnalyticsProperty::outcome, MacAnalyticsValue::requested}});
}

void MacAnalytics::observeSystemPermissions(const std::function<bool(PermissionKind)> &granted)
{
    if (!gatesOpen())
        return;
    const auto stored = pendingPermissions();
    if (!stored)
        return;
    // Entries are removed from a copy, which keeps the iterators over the stored map valid.
    QVariantMap remaining = *stored;
    bool removedAny = false;
    for (auto it = stored->cbegin(); it != stored->cend(); ++it) {
        const auto kind = fromRaw<PermissionKind>(it.key());
        bool drop = false;
        if (!m_client || it.value().toString() != m_client->currentDistinctID()) {
            drop = true; // recorded under another identity: never reported as accepted
        } else if (!kind) {
            drop = true;
        } else if (granted(*kind)) {
            drop = true;
            capture(MacAnalyticsEvent::permissionAction,
                    {{MacAnalyticsProperty::action, valueOf(*kind)}, {MacAnalyticsProperty::outcome, MacAnalyticsValue::accepted}});
        }
        if (drop) {
            remaining.remove(it.key());
            removedAny = true;
        }
    }
    // Permissions not yet granted stay stored for the next call; an empty map is removed instead
    // of being written.
    if (remaining.isEmpty())
        m_defaults.remove(pendingPermissionsKey);
    else if (removedAny)
        m_defaults.setValue(pendingPermissionsKey, remaining);
}

} // namespace marl
