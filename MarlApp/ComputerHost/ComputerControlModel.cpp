/*
 * Turns the state of the computer-control service into the strings, flags and lists that QML binds
 * to. The static functions format values passed to them; the property getters call them or the
 * service afresh on each read, so the model caches no service state. Each watched service signal
 * is forwarded to the one changed() signal, which notifies every property at once. A coroutine
 * started in the constructor keeps the permissions fresh until the destructor cancels it. Without
 * a service the getters return fallbacks and the actions do nothing.
 */
#include "ComputerHost/ComputerControlModel.h"

#include "Adapters/ComputerPolicy.h"
#include "Analytics/MacAnalyticsValue.h"
#include "AppModel/AppModel.h"
#include "ComputerHost/ComputerService.h"
#include "Runtime/CancelToken.h"
#include "Runtime/Clock.h"
#include "Components/ViewClock.h"
#include "Windows/X11Desktop.h"

#include <QLocale>

namespace marl {

using namespace std::chrono_literals;

namespace {

// Sets the order of the rows and also what request() accepts: a kind left out here gets no row and
// cannot be requested through this model.
constexpr PermissionKind rowOrder[] = {PermissionKind::accessibility, PermissionKind::postEvents,
                                       PermissionKind::screenRecording};

bool granted(const ComputerPermissions::Status &status, PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::accessibility:
        return status.accessibility;
    case PermissionKind::postEvents:
        return status.postEvents;
    case PermissionKind::screenRecording:
        return status.screenRecording;
    }
    // Reached only by a value outside the cases above, which counts as not granted. With no
    // default label, a compiler's switch warning can point out a newly added kind.
    return false;
}

bool allGranted(const ComputerPermissions::Status &s) { return s.accessibility && s.postEvents && s.screenRecording; }

} // namespace

// Preview mode is false when there is no AppModel instance, because the && stops before the
// pointer is used.
ComputerControlModel::ComputerControlModel(QObject *parent)
    : ComputerControlModel(ComputerService::current(), ViewClock::current(),
                           AppModel::instance() && AppModel::instance()->previewMode(), isX11Session(), parent)
{
}

// The cancel source is created even when service is null, so the destructor can cancel without a
// check.
ComputerControlModel::ComputerControlModel(ComputerService *service, Clock &clock, bool previewMode, bool x11Session,
                                           QObject *parent)
    : QObject(parent), m_service(service), m_previewMode(previewMode), m_x11Session(x11Session),
      m_refresh(std::make_unique<CancelSource>())
{
    if (!service)
        return;
    // The braced list deduces a single pointer type, so every signal listed must have the same
    // signature.
    for (auto signal : {&ComputerService::runningChanged, &ComputerService::serverErrorChanged,
                        &ComputerService::leaseChanged, &ComputerService::lastEndChanged, &ComputerService::recentChanged,
                        &ComputerService::permissionsChanged, &ComputerService::fileManagerChanged,
                        &ComputerService::showCursorChanged})
        connect(service, signal, this, &ComputerControlModel::changed);
    // A QCoro task runs at once up to its first suspension, so the first permission refresh
    // happens inside this constructor. The connections above are already in place by then and
    // forward whatever it changes.
    refreshLoop(m_service, &clock, m_refresh->token());
}

ComputerControlModel::~ComputerControlModel()
{
    m_refresh->cancel();
}

// Static, with its own copies of the token and the guarded service pointer, so it never reads the
// model and may finish after the model is gone. The clock is a raw pointer and must outlive the
// loop.
QCoro::Task<void> ComputerControlModel::refreshLoop(QPointer<ComputerService> service, Clock *clock, CancelToken token)
{
    // Both conditions are tested again after each sleep, since the model or the service may have
    // been destroyed meanwhile; the QPointer then reads as null.
    while (!token.isCancelled() && service) {
        service->refreshPermissions();
        co_await sleepFor(*clock, 2s, token);
    }
}

// Always returns one row per entry of rowOrder. The button text stays empty when the permission is
// granted or cannot be requested.
std::vector<ComputerControlModel::Row> ComputerControlModel::rowsFor(const ComputerPermissions::Status &status,
                                                                     const QString &appName)
{
    std::vector<Row> rows;
    for (const PermissionKind kind : rowOrder) {
        Row row{kind, ComputerPermissions::title(kind), ComputerPermissions::detail(kind, status, appName),
                granted(status, kind), {}};
        if (!row.granted && ComputerPermissions::canRequest(kind))
            row.button = QStringLiteral("Turn On");
        rows.push_back(row);
    }
    return rows;
}

QString ComputerControlModel::hintFor(const ComputerPermissions::Status &status, const QString &appName, bool x11Session)
{
    // Needs all three permissions, while continueAllowed() ignores screen recording. With only
    // that one missing, Continue is enabled and the hint is still asked for.
    if (allGranted(status))
        return {};
    return ComputerPermissions::missingHint(appName, x11Session);
}

bool ComputerControlModel::continueAllowed(const ComputerPermissions::Status &status, bool previewMode)
{
    return previewMode || (status.accessibility && status.postEvents);
}

// Falls back to the identifier as given when there is no catalog or it has no name for the app.
QString ComputerControlModel::appDisplayName(const QString &app)
{
    const auto catalog = ComputerPolicy::catalog();
    const QString name = catalog ? catalog->displayName(app) : QString();
    return name.isEmpty() ? app : name;
}

QString ComputerControlModel::statusTextFor(const ComputerService &service, const QString &appName)
{
    Q_UNUSED(appName);
    if (!service.running())
        return QStringLiteral("Not available");
    const auto &p = service.permissions();
    // A lease is tested before the permissions, so its text wins even when a permission is
    // missing.
    if (const auto &lease = service.lease()) {
        QString text = lease->state == LeaseState::paused ? QStringLiteral("Paused, waiting for you")
                                                          : QStringLiteral("In use by a task");
        if (const auto name = lease->appName())
            text += QStringLiteral(" · ") + *name;
        return text;
    }
    if (p.accessibility && !p.postEvents)
        return QStringLiteral("Keyboard and mouse control is missing in this session.");
    if (p.accessibility && p.postEvents)
        return p.screenRecording ? QStringLiteral("Ready. Not in use.")
                                 : QStringLiteral("Keyboard and mouse control is ready. Screen Recording is off.");
    // Reached whenever accessibility is off, whatever the other two permissions say.
    return QStringLiteral("Permissions needed. Not in use.");
}

QString ComputerControlModel::statusToneFor(const ComputerService &service)
{
    // Tested before running(), so activity wins over the plain running tone. Permissions play no
    // part in the tone.
    if (service.active())
        return QStringLiteral("warning");
    return service.running() ? QStringLiteral("success") : QStringLiteral("tertiary");
}

std::vector<ComputerControlModel::RecentRow> ComputerControlModel::recentRows(const std::vector<ComputerAuditLog::Entry> &entries)
{
    std::vector<RecentRow> rows;
    const QLocale locale;
    // Walks from the back, so the last entry comes first. With 10 entries it takes indexes 9 down
    // to 2.
    for (auto it = entries.rbegin(); it != entries.rend() && rows.size() < 8; ++it) {
        RecentRow row;
        row.id = it->id;
        row.time = locale.toString(it->at.toLocalTime().time(), QLocale::ShortFormat);
        // Works on a copy because remove() edits in place. It drops every "cu_" in the text, not
        // just a leading one: "cu_click" becomes "click".
        row.op = QString(it->op).remove(QStringLiteral("cu_"));
        row.app = it->app ? appDisplayName(*it->app) : QString();
        row.outcome = QString(it->outcome).replace(u'_', u' ');
        // Compares the raw outcome, not the text with underscores replaced.
        row.done = it->outcome == u"done";
        row.summary = it->summary;
        rows.push_back(row);
    }
    return rows;
}

QVariantList ComputerControlModel::rows() const
{
    QVariantList list;
    const auto status = m_service ? m_service->permissions() : ComputerPermissions::Status{};
    // The "kind" string is the one request() matches against, so both must go through rawValue().
    for (const Row &row : rowsFor(status, ComputerPermissions::appName()))
        list.append(QVariantMap{{"kind", rawValue(row.kind)},
                                {"title", row.title},
                                {"detail", row.detail},
                                {"granted", row.granted},
                                {"button", row.button}});
    return list;
}

QString ComputerControlModel::hint() const
{
    const auto status = m_service ? m_service->permissions() : ComputerPermissions::Status{};
    return hintFor(status, ComputerPermissions::appName(), m_x11Session);
}

QString ComputerControlModel::fileManagerTitle() const
{
    return ComputerPermissions::fileManagerTitle(m_service ? m_service->fileManager() : ComputerPermissions::FileManager{});
}

QString ComputerControlModel::fileManagerDetail() const
{
    return ComputerPermissions::fileManagerDetail(m_service ? m_service->fileManager() : ComputerPermissions::FileManager{});
}

bool ComputerControlModel::fileManagerReady() const { return m_service && m_service->fileManager().ready; }

bool ComputerControlModel::continueEnabled() const
{
    return continueAllowed(m_service ? m_service->permissions() : ComputerPermissions::Status{}, m_previewMode);
}

QString ComputerControlModel::statusText() const
{
    return m_service ? statusTextFor(*m_service, ComputerPermissions::appName()) : QStringLiteral("Not available");
}

QString ComputerControlModel::statusTone() const
{
    return m_service ? statusToneFor(*m_service) : QStringLiteral("tertiary");
}

bool ComputerControlModel::canStop() const { return m_service && m_service->lease().has_value(); }

// A server error comes first. The last end's text is held back while a lease exists, so it never
// appears beside a running task.
QString ComputerControlModel::message() const
{
    if (!m_service)
        return {};
    if (m_service->serverError())
        return *m_service->serverError();
    if (m_service->lastEnd() && !m_service->lease())
        return *m_service->lastEnd();
    return {};
}

// Tests the same condition as the first choice in message(), so the flag is true exactly when that
// text is the server error.
bool ComputerControlModel::messageIsError() const { return m_service && m_service->serverError().has_value(); }

QVariantList ComputerControlModel::recent() const
{
    QVariantList list;
    if (!m_service)
        return list;
    for (const RecentRow &row : recentRows(m_service->recent()))
        list.append(QVariantMap{{"id", row.id},
                                {"time", row.time},
                                {"op", row.op},
                                {"app", row.app},
                                {"outcome", row.outcome},
                                {"done", row.done},
                                {"summary", row.summary}});
    return list;
}

// Reads as true without a service.
bool ComputerControlModel::showCursor() const { return !m_service || m_service->showCursor(); }

// Does not emit changed() itself; views hear of the new value through the service's
// showCursorChanged.
void ComputerControlModel::setShowCursor(bool show)
{
    if (!m_service)
        return;
    m_service->setShowCursor(show);
    // Every change of the switch counts, after the preference is written.
    m_service->capture(MacAnalyticsEvent::settingChanged,
                       {{MacAnalyticsProperty::action, MacAnalyticsValue::showCursor},
                        {MacAnalyticsProperty::outcome, show ? MacAnalyticsValue::enabled : MacAnalyticsValue::disabled}});
}

// A string that matches no kind in rowOrder is ignored.
void ComputerControlModel::request(const QString &kind)
{
    if (!m_service)
        return;
    for (const PermissionKind k : rowOrder)
        if (rawValue(k) == kind)
            m_service->requestPermission(k);
}

void ComputerControlModel::stopLease()
{
    if (m_service)
        m_service->stopLease();
}

} // namespace marl
