#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace marl {

// The connector's configuration file (config.json), written by the connector when it pairs.
struct ConnectorConfigFile {
    struct Credentials {
        QString deviceId;
        bool operator==(const Credentials &) const = default;
    };
    // A pairing that waits for the account owner's approval.
    struct Approval {
        std::optional<QString> code;
        std::optional<QString> ownerEmail;
        std::optional<double> expiresAt;
        bool operator==(const Approval &) const = default;
    };

    qint64 version = 0;
    QString baseURL;
    Credentials credentials;
    std::optional<QString> updatePolicy;
    std::optional<Approval> approval;

    const QString &deviceId() const { return credentials.deviceId; }

    bool operator==(const ConnectorConfigFile &) const = default;

    // Nothing when the bytes are not a complete, well-typed configuration.
    static std::optional<ConnectorConfigFile> decode(const QByteArray &bytes);
    static std::optional<ConnectorConfigFile> fromJson(const QJsonObject &object);
};

} // namespace marl
