#include "Adapters/ComputerPolicy.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace marl {

namespace ComputerPolicy {

namespace {

struct Shared {
    std::mutex lock;
    Environment environment;
    std::shared_ptr<const Catalog> catalog;
};

Shared &shared()
{
    static Shared s;
    return s;
}

std::shared_ptr<const Catalog> build(const Environment &environment, const std::vector<QString> &queries,
                                     const std::vector<QUrl> &registered)
{
    std::vector<CatalogApp> apps;
    if (environment.discover)
        apps = environment.discover(queries, registered);
    std::vector<QUrl> kept;
    for (const QUrl &url : registered) {
        if (url.isLocalFile() && QFileInfo::exists(url.toLocalFile()))
            kept.push_back(url);
    }
    for (const CatalogApp &app : apps) {
        if (app.location.isValid() && std::find(kept.begin(), kept.end(), app.location) == kept.end())
            kept.push_back(app.location);
    }
    return std::make_shared<const Catalog>(Catalog::from(std::move(apps), std::move(kept)));
}

QString trimSpacesAndTabs(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

Catalog Catalog::from(std::vector<CatalogApp> apps, std::vector<QUrl> registeredURLs)
{
    std::stable_sort(apps.begin(), apps.end(), [](const CatalogApp &a, const CatalogApp &b) {
        return QString::localeAwareCompare(a.name, b.name) < 0;
    });
    Catalog c;
    for (CatalogApp &app : apps) {
        if (app.bundleId.isEmpty() || c.names.contains(app.bundleId))
            continue;
        c.ids.push_back(app.bundleId);
        c.names.emplace(app.bundleId, app.name);
        if (!app.aliases.empty())
            c.aliases.emplace(app.bundleId, std::move(app.aliases));
        if (app.location.isValid())
            c.locations.emplace(app.bundleId, app.location);
        if (app.browser)
            c.browsers.insert(app.bundleId);
    }
    c.registeredURLs = std::move(registeredURLs);
    return c;
}

QString Catalog::displayName(const QString &bundleId) const
{
    const auto it = names.find(bundleId);
    return it != names.end() && !it->second.isEmpty() ? it->second : bundleId;
}

bool Catalog::matches(const std::set<QString> &queries, const QString &bundleId) const
{
    if (queries.contains(bundleId.toLower()))
        return true;
    if (const auto it = names.find(bundleId); it != names.end() && queries.contains(it->second.toLower()))
        return true;
    if (const auto it = aliases.find(bundleId); it != aliases.end()) {
        for (const QString &alias : it->second) {
            if (queries.contains(alias.toLower()))
                return true;
        }
    }
    return false;
}

void setEnvironment(Environment environment)
{
    Shared &s = shared();
    std::lock_guard guard(s.lock);
    s.environment = std::move(environment);
    s.catalog.reset();
}

std::shared_ptr<const Catalog> catalog()
{
    Shared &s = shared();
    std::lock_guard guard(s.lock);
    if (!s.catalog)
        s.catalog = build(s.environment, {}, {});
    return s.catalog;
}

std::shared_ptr<const Catalog> refreshCatalog(const std::vector<QString> &queries)
{
    Shared &s = shared();
    std::lock_guard guard(s.lock);
    const std::vector<QUrl> registered = s.catalog ? s.catalog->registeredURLs : std::vector<QUrl>{};
    s.catalog = build(s.environment, queries, registered);
    return s.catalog;
}

std::optional<QString> defaultBrowser()
{
    Shared &s = shared();
    std::function<std::optional<QString>()> read;
    {
        std::lock_guard guard(s.lock);
        read = s.environment.defaultBrowser;
    }
    return read ? read() : std::nullopt;
}

ComputerResult<void> checkApp(const QString &bundleId, const std::set<QString> &userAllowed,
                              const std::vector<QString> &leaseApps)
{
    const auto known = catalog();
    const bool catalogued = known->names.contains(bundleId);
    if (catalogued && userAllowed.contains(bundleId)
        && std::find(leaseApps.begin(), leaseApps.end(), bundleId) != leaseApps.end())
        return {};
    const QString name = known->displayName(bundleId);
    if (bundleId.startsWith(QStringView(ownBundlePrefix), Qt::CaseInsensitive))
        return fail(ComputerError::blocked(BlockReason::appBlocked, QStringLiteral("Marl never controls ") + name + u'.'));
    if (catalogued && userAllowed.contains(bundleId))
        return fail(ComputerError::blocked(BlockReason::appNotAllowed,
                                           QStringLiteral("This task did not ask to use ") + name + u'.'));
    return fail(ComputerError::blocked(BlockReason::appNotAllowed,
                                       name + QStringLiteral(" is not available for computer control on this computer.")));
}

std::optional<QString> normalizedOrigin(const QString &text)
{
    const QUrl url(trimSpacesAndTabs(text), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    QString host = url.host(QUrl::FullyEncoded).toLower();
    if (host.isEmpty() || !url.userName().isEmpty() || !url.password().isEmpty())
        return std::nullopt;
    if (host.contains(u':'))
        host = u'[' + host + u']';
    QString origin = scheme + QStringLiteral("://") + host;
    const int port = url.port();
    if (port >= 0 && port != (scheme == u"http" ? 80 : 443))
        origin += u':' + QString::number(port);
    return origin;
}

} // namespace ComputerPolicy

namespace WindowMatch {

bool close(const QRectF &a, const QRectF &b)
{
    const QRectF x = a.normalized();
    const QRectF y = b.normalized();
    return std::abs(x.left() - y.left()) <= 2 && std::abs(x.top() - y.top()) <= 2
        && std::abs(x.width() - y.width()) <= 2 && std::abs(x.height() - y.height()) <= 2;
}

} // namespace WindowMatch

} // namespace marl
