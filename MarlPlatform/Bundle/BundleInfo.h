#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace marl {

// The application bundle's information dictionary: the build's settings, fixed when the build
// was configured. Keys and values are those of the designed dictionary ("CFBundleIdentifier",
// "MarlEnvironment", ...); a setting that was left empty is absent. Readers that must tell
// "missing" from "not text" use value(); the typed accessors answer only for text.
class BundleInfo {
public:
    BundleInfo() = default;
    explicit BundleInfo(QJsonObject dictionary) : m_dictionary(std::move(dictionary)) {}

    // The running program's dictionary (compiled in, of its flavour). The development flavour lets
    // MARL_DEV_SERVICE_URL stand in for MarlAPIURL, so it can be pointed at a local service.
    static const BundleInfo &main();
    // The dictionary compiled in for a flavour; none for the development flavour in a build
    // without it.
    static std::optional<BundleInfo> compiledIn(bool development);
    // A development build's dictionary with MARL_DEV_SERVICE_URL of the environment (when set) as
    // MarlAPIURL; any other dictionary unchanged.
    static BundleInfo withDevelopmentOverrides(const BundleInfo &info, const QProcessEnvironment &environment);
    // A dictionary read from JSON text; anything but a JSON object gives none.
    static std::optional<BundleInfo> fromJson(const QByteArray &json);

    const QJsonObject &dictionary() const { return m_dictionary; }
    // The raw value under key, whatever its type; none when the key is absent.
    std::optional<QJsonValue> value(const QString &key) const;
    // The value under key when it is text; none when absent or of another type.
    std::optional<QString> string(const QString &key) const;

    QString identifier() const;   // "CFBundleIdentifier", empty when missing
    QString name() const;         // "CFBundleName", the identifier when missing
    QString shortVersion() const; // "CFBundleShortVersionString", "0.0.0" when missing
    QString build() const;        // "CFBundleVersion", empty when missing
    bool isDevelopment() const;   // "MarlEnvironment" is exactly "development"
    std::optional<QString> updateFeedURL() const;   // "MarlUpdateFeedURL"
    std::optional<QString> updatePublicKey() const; // "MarlUpdatePublicKey"

    bool operator==(const BundleInfo &) const = default;

    // Keys of the designed dictionary, spelled once.
    static inline const QString identifierKey = QStringLiteral("CFBundleIdentifier");
    static inline const QString nameKey = QStringLiteral("CFBundleName");
    static inline const QString shortVersionKey = QStringLiteral("CFBundleShortVersionString");
    static inline const QString buildKey = QStringLiteral("CFBundleVersion");
    static inline const QString environmentKey = QStringLiteral("MarlEnvironment");
    static inline const QString apiURLKey = QStringLiteral("MarlAPIURL");
    static inline const QString supabaseKeyKey = QStringLiteral("MarlSupabaseKey");
    static inline const QString connectorBackendKey = QStringLiteral("MarlConnectorBackend");
    static inline const QString postHogProjectTokenKey = QStringLiteral("MarlPostHogProjectToken");
    static inline const QString analyticsHostKey = QStringLiteral("MarlAnalyticsHost");
    static inline const QString updateFeedURLKey = QStringLiteral("MarlUpdateFeedURL");
    static inline const QString updatePublicKeyKey = QStringLiteral("MarlUpdatePublicKey");

private:
    QJsonObject m_dictionary;
};

} // namespace marl
