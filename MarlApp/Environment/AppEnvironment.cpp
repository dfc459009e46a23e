/*
 * Turns the bundle's settings into the set of service addresses the application uses. current()
 * picks production or development; only development reads overrides, and each of them must pass
 * origin() and then a narrower test before it replaces a built-in address. The socket address and
 * the connector's backend are derived from the result on request, so they follow whichever REST
 * origin was chosen.
 */
#include "Environment/AppEnvironment.h"

#include "Bundle/BundleInfo.h"

namespace marl {

namespace {

// Blanks: the tab and the Unicode space separators, not line breaks.
QString trimBlanks(const QString &text)
{
    const auto blank = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    qsizetype start = 0, end = text.size();
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// A missing setting gives an empty address and a malformed one an invalid address. Neither stops
// the start, so code that compares or uses the result has to allow for both.
QUrl builtIn(const BundleInfo &bundle, const QString &key)
{
    return QUrl(bundle.string(key).value_or(QString()), QUrl::StrictMode);
}

const QString productionAPIKey = QStringLiteral("MarlProductionAPIURL");
const QString productionSupabaseKey = QStringLiteral("MarlProductionSupabaseURL");
const QString developmentAPIKey = QStringLiteral("MarlDevelopmentAPIURL");
const QString developmentSupabaseKey = QStringLiteral("MarlDevelopmentSupabaseURL");
const QString developmentSupabaseAnonKey = QStringLiteral("MarlDevelopmentSupabaseKey");
const QString websiteKey = QStringLiteral("MarlWebsiteURL");
// Development only: the hosted-auth origin, so a development build can sign in against a local
// service (validated like MarlAPIURL).
const QString supabaseURLKey = QStringLiteral("MarlSupabaseURL");

} // namespace

// fromRaw() below is the inverse. It matches exactly, so "Production" gives none.
QString rawValue(AppEnvironment::Kind kind)
{
    return kind == AppEnvironment::Kind::production ? QStringLiteral("production") : QStringLiteral("development");
}

template<>
std::optional<AppEnvironment::Kind> fromRaw<AppEnvironment::Kind>(const QString &raw)
{
    if (raw == QLatin1String("production"))
        return AppEnvironment::Kind::production;
    if (raw == QLatin1String("development"))
        return AppEnvironment::Kind::development;
    return std::nullopt;
}

QUrl AppEnvironment::productionAPI(const BundleInfo &bundle) { return builtIn(bundle, productionAPIKey); }
QUrl AppEnvironment::productionSupabase(const BundleInfo &bundle) { return builtIn(bundle, productionSupabaseKey); }
QUrl AppEnvironment::developmentAPI(const BundleInfo &bundle) { return builtIn(bundle, developmentAPIKey); }
QUrl AppEnvironment::developmentSupabase(const BundleInfo &bundle) { return builtIn(bundle, developmentSupabaseKey); }

AppEnvironment AppEnvironment::current(const BundleInfo &bundle)
{
    AppEnvironment env;
    const QString kind = bundle.string(BundleInfo::environmentKey).value_or(QString());
    env.websiteURL = builtIn(bundle, websiteKey);
    // Only the exact text "production" selects production; a missing or different value means
    // development. This branch returns before any override is read, so an override setting has no
    // effect on a production build, and connectorBackend() uses the REST origin.
    if (kind == QLatin1String("production")) {
        env.kind = Kind::production;
        env.apiBaseURL = productionAPI(bundle);
        env.supabaseURL = productionSupabase(bundle);
        env.supabaseKey = trimBlanks(bundle.string(BundleInfo::supabaseKeyKey).value_or(QString()));
        return env;
    }
    env.kind = Kind::development;
    const auto apiOverride = bundle.string(BundleInfo::apiURLKey);
    // An override that is refused is treated like one that is absent: the built-in address is used
    // and nothing is reported. The hosted-auth override below works the same way.
    const auto api = apiOverride ? developmentAPIOverride(*apiOverride) : std::nullopt;
    env.apiBaseURL = api ? *api : developmentAPI(bundle);
    // A refused value leaves the override unset, and connectorBackend() then falls back to
    // apiBaseURL.
    if (const auto connector = bundle.string(BundleInfo::connectorBackendKey))
        env.connectorBackendOverride = connectorOrigin(*connector, bundle);
    const auto authOverride = bundle.string(supabaseURLKey);
    const auto auth = authOverride ? developmentAPIOverride(*authOverride) : std::nullopt;
    env.supabaseURL = auth ? *auth : developmentSupabase(bundle);
    env.supabaseKey = bundle.string(developmentSupabaseAnonKey).value_or(QString());
    return env;
}

std::optional<QUrl> AppEnvironment::origin(const QString &text)
{
    const QString trimmed = trimBlanks(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return std::nullopt;
    if (url.host().isEmpty() || !url.userName().isEmpty() || !url.password().isEmpty() || url.hasQuery()
        || url.hasFragment())
        return std::nullopt;
    // The text itself must carry no user part: QUrl drops an empty "@".
    if (trimmed.section(QStringLiteral("//"), 1).section(QLatin1Char('/'), 0, 0).contains(QLatin1Char('@')))
        return std::nullopt;
    // A lone "/" is accepted and removed, so an origin written with or without it gives the same
    // result, which the text comparison in connectorOrigin() relies on. A path such as "/v1" is
    // refused.
    const QString path = url.path(QUrl::FullyEncoded);
    if (!path.isEmpty() && path != QLatin1String("/"))
        return std::nullopt;
    url.setPath(QString());
    if (!url.isValid())
        return std::nullopt;
    return url;
}

bool AppEnvironment::isLoopback(const QUrl &url)
{
    // Plain http is part of the test: an https address on this machine gives false.
    // developmentAPIOverride() accepts that one for its scheme, but connectorOrigin() does not
    // unless it is a built-in address.
    if (url.scheme() != QLatin1String("http"))
        return false;
    // host() leaves out the port and the brackets of an IPv6 address, so every port passes and
    // "[::1]" is compared as "::1".
    const QString host = url.host();
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1");
}

std::optional<QUrl> AppEnvironment::developmentAPIOverride(const QString &text)
{
    const auto url = origin(text);
    if (!url)
        return std::nullopt;
    if (url->scheme() == QLatin1String("https") || isLoopback(*url))
        return url;
    return std::nullopt;
}

std::optional<QString> AppEnvironment::connectorOrigin(const QString &text, const BundleInfo &bundle)
{
    const auto url = origin(text);
    if (!url)
        return std::nullopt;
    const QString absolute = url->toString(QUrl::FullyEncoded);
    const auto known = [&](const QUrl &builtInUrl) {
        // Built-in addresses that are missing or malformed match nothing. The whole encoded text
        // is compared, so a different port or scheme is a different service.
        return builtInUrl.isValid() && !builtInUrl.isEmpty() && absolute == builtInUrl.toString(QUrl::FullyEncoded);
    };
    if (known(productionAPI(bundle)) || known(developmentAPI(bundle)) || isLoopback(*url))
        return absolute;
    return std::nullopt;
}

QUrl AppEnvironment::socketURL() const
{
    QUrl url = apiBaseURL;
    url.setScheme(apiBaseURL.scheme() == QLatin1String("http") ? QStringLiteral("ws") : QStringLiteral("wss"));
    // Replaces the path of the REST origin but keeps its host and port.
    url.setPath(QStringLiteral("/v1/codex-demo/socket"));
    return url;
}

QString AppEnvironment::connectorBackend() const
{
    if (connectorBackendOverride)
        return *connectorBackendOverride;
    QString text = apiBaseURL.toString(QUrl::FullyEncoded);
    if (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

} // namespace marl
