/*
 * Builds the project through a chain of checks that ends in nullopt at the first failure: preview,
 * environment, bundle identifier, then token. The paths derived afterwards rely on the fields
 * those checks filled.
 */
#include "Analytics/MacAnalyticsProject.h"

#include <QRegularExpression>

namespace marl {

namespace {

QString textOf(const QJsonObject &info, const char *key)
{
    const QJsonValue v = info.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

} // namespace

std::optional<MacAnalyticsProject> MacAnalyticsProject::fromInfo(const QJsonObject &info, bool preview)
{
    if (preview)
        return std::nullopt;
    // A missing or non-string entry reads as an empty text, which matches neither name below and
    // ends in nullopt.
    const QString environment = textOf(info, "MarlEnvironment");
    QString expectedID;
    if (environment == QLatin1String("production"))
        expectedID = QStringLiteral("com.marlworks.marl.mac");
    else if (environment == QLatin1String("development"))
        expectedID = QStringLiteral("com.marlworks.marl.mac.dev");
    else
        return std::nullopt;

    const QJsonValue id = info.value(QLatin1String("CFBundleIdentifier"));
    // The identifier has to belong to the environment, so "development" with the production
    // identifier gives no project.
    if (!id.isString() || id.toString() != expectedID)
        return std::nullopt;

    const QJsonValue token = info.value(QLatin1String("MarlPostHogProjectToken"));
    // The service's project keys: its four-character prefix, then 12 to 128 URL-safe characters.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("phc_[A-Za-z0-9_-]{12,128}")));
    if (!token.isString() || !form.match(token.toString()).hasMatch())
        return std::nullopt;

    return MacAnalyticsProject{environment, token.toString(), expectedID};
}

// A token accepted by fromInfo contains no slash, so it stays a single path component.
QString MacAnalyticsProject::cacheDirectory(const AppPaths &paths) const
{
    return paths.applicationSupportDirectory() + QLatin1Char('/') + bundleID + QLatin1Char('/') + token;
}

QString MacAnalyticsProject::cacheDirectory() const
{
    return cacheDirectory(AppPaths::current());
}

} // namespace marl
