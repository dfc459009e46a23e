/*
 * Keeps one process-wide catalog of installed applications and answers from it which application
 * plays a role, which may be driven and how a web address reduces to its origin. A platform
 * installs an Environment; the catalog is built through its discover function on first read, then
 * refreshed or rebuilt with the registered locations carried over. Environment, generation and
 * catalog sit behind one mutex, while readers get a shared pointer to a constant catalog, which a
 * replacement leaves unchanged. Designed identifiers go through the role table, so a rule can name
 * one id and reach whatever plays its role here.
 */
#include "Adapters/ComputerPolicy.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <mutex>

namespace marl {

namespace ComputerPolicy {

namespace {

// The lock guards the other three members. A null catalog means none has been built for the
// current environment; generation counts environment changes, so that a build made outside the
// lock can tell it is out of date.
struct Shared {
    std::mutex lock;
    Environment environment;
    std::uint64_t generation = 0;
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
        // A refresh passes in the previous catalog's locations, so a file that has since gone, or
        // a URL that is not a local file, drops out here.
        if (url.isLocalFile() && QFileInfo::exists(url.toLocalFile()))
            kept.push_back(url);
    }
    // Discovered locations join the list without repeats, and the next refresh hands them back to
    // discover. This has to happen before apps is moved into the catalog.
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
    Catalog c;
    std::vector<QString> standard;
    std::vector<QString> rest;
    for (CatalogApp &app : apps) {
        // A skipped duplicate adds nothing, not even its roles or aliases, so all the maps
        // describe the same first entry.
        if (app.bundleId.isEmpty() || c.names.contains(app.bundleId))
            continue;
        c.names.emplace(app.bundleId, app.name);
        if (!app.aliases.empty())
            c.aliases.emplace(app.bundleId, std::move(app.aliases));
        if (app.location.isValid())
            c.locations.emplace(app.bundleId, app.location);
        if (app.browser)
            c.browsers.insert(app.bundleId);
        for (const AppRole role : app.roles)
            c.roles[role].push_back(app.bundleId);
        rest.push_back(app.bundleId);
    }
    // Only the first id of each role is standard, and one that plays both roles is listed once.
    // With file manager f, browser b and others z and a, ids becomes f, b, a, z.
    for (const AppRole role : {AppRole::fileManager, AppRole::defaultBrowser}) {
        if (const auto it = c.roles.find(role); it != c.roles.end() && !it->second.empty()
            && std::find(standard.begin(), standard.end(), it->second.front()) == standard.end())
            standard.push_back(it->second.front());
    }
    std::erase_if(rest, [&standard](const QString &id) { return std::find(standard.begin(), standard.end(), id) != standard.end(); });
    std::sort(rest.begin(), rest.end(), [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseSensitive) < 0; });
    c.ids = std::move(standard);
    c.ids.insert(c.ids.end(), rest.begin(), rest.end());
    c.registeredURLs = std::move(registeredURLs);
    return c;
}

std::vector<QString> Catalog::idsWith(AppRole role) const
{
    const auto it = roles.find(role);
    return it == roles.end() ? std::vector<QString>{} : it->second;
}

std::vector<QString> Catalog::idsFor(const QString &designedId) const
{
    // The role wins over the id itself: a designed mail id gives the ids with the mail role, or
    // none, even if the designed id is in the catalog. Only an id without a role falls through to
    // the exact, case-sensitive lookup below.
    if (const auto role = roleOf(designedId)) {
        // The file manager and the default browser are one application each.
        std::vector<QString> ids = idsWith(*role);
        if ((*role == AppRole::fileManager || *role == AppRole::defaultBrowser) && ids.size() > 1)
            ids.resize(1);
        return ids;
    }
    if (names.contains(designedId))
        return {designedId};
    return {};
}

QString Catalog::displayName(const QString &bundleId) const
{
    const auto it = names.find(bundleId);
    return it != names.end() && !it->second.isEmpty() ? it->second : bundleId;
}

bool Catalog::matches(const std::set<QString> &queries, const QString &bundleId) const
{
    // Whole strings are compared, not parts, and the queries are not lowered here, so a query
    // passed with a capital letter finds no match.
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

bool Catalog::standsFor(const QString &bundleId, const QString &designedId) const
{
    const std::vector<QString> ids = idsFor(designedId);
    return std::find(ids.begin(), ids.end(), bundleId) != ids.end();
}

bool Catalog::hasRole(const QString &bundleId, AppRole role) const
{
    const auto it = roles.find(role);
    return it != roles.end() && std::find(it->second.begin(), it->second.end(), bundleId) != it->second.end();
}

bool standsFor(const QString &bundleId, const QString &designedId)
{
    return catalog()->standsFor(bundleId, designedId);
}

bool isFileManager(const QString &bundleId)
{
    return standsFor(bundleId, finder);
}

bool isBrowser(const QString &bundleId)
{
    return catalog()->browsers.contains(bundleId);
}

std::optional<AppRole> roleOf(const QString &designedId)
{
    // The keys must be in lower case, because the lookup lowers the identifier and not the table.
    static const std::map<QString, AppRole> table{
        {QStringLiteral("com.apple.finder"), AppRole::fileManager},
        {QStringLiteral("com.apple.safari"), AppRole::defaultBrowser},
        {QStringLiteral("com.google.chrome"), AppRole::defaultBrowser},
        {QStringLiteral("com.apple.mail"), AppRole::mail},
        {QStringLiteral("com.apple.mobilesms"), AppRole::messages},
        {QStringLiteral("com.apple.terminal"), AppRole::terminal},
        {QStringLiteral("com.googlecode.iterm2"), AppRole::terminal},
        {QStringLiteral("com.mitchellh.ghostty"), AppRole::terminal},
        {QStringLiteral("dev.warp.warp-stable"), AppRole::terminal},
        {QStringLiteral("com.apple.systempreferences"), AppRole::settings},
        {QStringLiteral("com.apple.keychainaccess"), AppRole::keyring},
        {QStringLiteral("com.apple.passwords"), AppRole::keyring},
        {QStringLiteral("com.apple.securityagent"), AppRole::keyring},
        {QStringLiteral("com.microsoft.vscode"), AppRole::ide},
        {QStringLiteral("com.todesktop.230313mzl4w4u92"), AppRole::ide},
        {QStringLiteral("com.apple.dt.xcode"), AppRole::ide},
    };
    const auto it = table.find(designedId.toLower());
    return it == table.end() ? std::nullopt : std::optional(it->second);
}

bool isBundleId(const QString &text)
{
    if (text.isEmpty() || text.size() > 155)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool alnum = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        if (!alnum && (i == 0 || (c != u'.' && c != u'-')))
            return false;
    }
    return true;
}

bool isBlocked(const QString &bundleId)
{
    // The prefix ends in a dot, so an id whose second part merely begins with the same letters is
    // not blocked.
    return bundleId.startsWith(QStringView(ownBundlePrefix), Qt::CaseInsensitive);
}

void setEnvironment(Environment environment)
{
    Shared &s = shared();
    std::lock_guard guard(s.lock);
    // All three change under one lock: the new generation makes a running rebuildCatalog drop its
    // result, and the reset makes the next catalog() build from the new environment, with no
    // registered locations kept from the old one.
    s.environment = std::move(environment);
    ++s.generation;
    s.catalog.reset();
}

bool hasEnvironmentFrom(const void *source)
{
    Shared &s = shared();
    std::lock_guard guard(s.lock);
    return source && s.environment.source == source;
}

std::shared_ptr<const Catalog> catalog()
{
    Shared &s = shared();
    std::lock_guard guard(s.lock);
    // discover runs here with the mutex held, so it must not call back into a function that takes
    // it, such as catalog() or isBrowser(); std::mutex is not recursive. Other callers wait until
    // the first build is done.
    if (!s.catalog)
        s.catalog = build(s.environment, {}, {});
    return s.catalog;
}

std::shared_ptr<const Catalog> refreshCatalog(const std::vector<QString> &queries)
{
    Shared &s = shared();
    std::lock_guard guard(s.lock);
    // Read before the old catalog is replaced; after a change of environment there is none, and
    // the list starts empty.
    const std::vector<QUrl> registered = s.catalog ? s.catalog->registeredURLs : std::vector<QUrl>{};
    s.catalog = build(s.environment, queries, registered);
    return s.catalog;
}

std::shared_ptr<const Catalog> rebuildCatalog(const void *source)
{
    Shared &s = shared();
    Environment environment;
    std::uint64_t generation = 0;
    std::vector<QUrl> registered;
    {
        std::lock_guard guard(s.lock);
        if (!source || s.environment.source != source)
            return nullptr;
        environment = s.environment;
        generation = s.generation;
        registered = s.catalog ? s.catalog->registeredURLs : std::vector<QUrl>{};
    }
    auto built = build(environment, {}, registered);
    std::lock_guard guard(s.lock);
    // If generation was 3 when copied and setEnvironment made it 4 during the build, the result
    // belongs to the old environment and is dropped. Comparing the count also catches the same
    // source installing a new environment.
    if (s.generation != generation)
        return nullptr;
    s.catalog = built;
    return built;
}

std::optional<QString> defaultBrowser()
{
    Shared &s = shared();
    std::function<std::optional<QString>()> read;
    {
        std::lock_guard guard(s.lock);
        // The function is copied out and called after the lock is released, so it may itself use
        // the catalog.
        read = s.environment.defaultBrowser;
    }
    return read ? read() : std::nullopt;
}

ComputerResult<void> checkApp(const QString &bundleId, const std::set<QString> &userAllowed,
                              const std::vector<QString> &leaseApps)
{
    // The pointer is held for the whole check, so the listing and the name come from one catalog
    // even if another thread replaces it meanwhile.
    const auto known = catalog();
    const bool catalogued = known->names.contains(bundleId);
    if (catalogued && userAllowed.contains(bundleId)
        && std::find(leaseApps.begin(), leaseApps.end(), bundleId) != leaseApps.end())
        return {};
    const QString name = known->displayName(bundleId);
    // Tested before the other refusals, so that the user reads that the application is never
    // controlled and not that it is missing or unrequested.
    if (isBlocked(bundleId))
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
    // QUrl gives an IPv6 host without its brackets; they go back on, or its colons would run into
    // the port's.
    if (host.contains(u':'))
        host = u'[' + host + u']';
    QString origin = scheme + QStringLiteral("://") + host;
    const int port = url.port();
    // port() is -1 when the address names none. Port 443 on https is left out and 8080 is kept, so
    // an address with its scheme's default port gives the same origin as one without a port.
    if (port >= 0 && port != (scheme == u"http" ? 80 : 443))
        origin += u':' + QString::number(port);
    return origin;
}

} // namespace ComputerPolicy

std::set<QString> ComputerAppSettings::allowed() const
{
    std::set<QString> out;
    for (const QString &id : ComputerPolicy::catalog()->ids) {
        if (!ComputerPolicy::isBlocked(id))
            out.insert(id);
    }
    return out;
}

bool ComputerAppSettings::isAllowed(const QString &bundleId) const
{
    // Leaves out the same ids as allowed(), even when the catalog lists them.
    if (ComputerPolicy::isBlocked(bundleId))
        return false;
    const auto &ids = ComputerPolicy::catalog()->ids;
    return std::find(ids.begin(), ids.end(), bundleId) != ids.end();
}

} // namespace marl
