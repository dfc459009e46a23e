#pragma once

#include "Models/RawValue.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace marl {

class BundleInfo;

// Which service environment this build talks to: the REST origin, the hosted-auth origin and
// key, the website, the web sign-in's scheme and redirect, and the connector's backend. Built
// once from the bundle settings, then copied into every service.
struct AppEnvironment {
    enum class Kind { production, development };

    Kind kind = Kind::development;
    QUrl apiBaseURL;
    QUrl supabaseURL;
    QString supabaseKey;
    QUrl websiteURL;
    QString oauthCallbackScheme = QStringLiteral("marl");
    QString oauthRedirect = QStringLiteral("marl://auth-callback");
    std::optional<QString> connectorBackendOverride;

    // Never fails: missing or malformed settings fall back to the built-in values.
    static AppEnvironment current(const BundleInfo &bundle);

    // The assistant WebSocket: "ws" for an http origin, "wss" otherwise, path "/v1/codex-demo/socket".
    QUrl socketURL() const;
    // What the connector is given: the override, else the REST origin without one trailing "/".
    QString connectorBackend() const;

    // The built-in addresses (deployment settings of the bundle; each an https origin).
    static QUrl productionAPI(const BundleInfo &bundle);
    static QUrl productionSupabase(const BundleInfo &bundle);
    static QUrl developmentAPI(const BundleInfo &bundle);
    static QUrl developmentSupabase(const BundleInfo &bundle);

    // A development address: any https origin, or an http origin on this machine.
    static std::optional<QUrl> developmentAPIOverride(const QString &text);
    // The connector's backend: one of the two known services, or a service on this machine.
    static std::optional<QString> connectorOrigin(const QString &text, const BundleInfo &bundle);
    // A bare origin (scheme http/https, host, optional port; no user, query, fragment or path).
    static std::optional<QUrl> origin(const QString &text);
    static bool isLoopback(const QUrl &url);
};

QString rawValue(AppEnvironment::Kind kind);
template<>
std::optional<AppEnvironment::Kind> fromRaw<AppEnvironment::Kind>(const QString &raw);

} // namespace marl
