#pragma once

#include <QByteArray>
#include <QString>

#include <utility>

namespace marl {

// What a set-up failure's details describe beyond the run itself.
struct SetupEnvironment {
    QString appVersion;   // the application's short version
    QString systemVersion; // the distribution's version (VERSION_ID), or the kernel's numbers
    QString websiteHost;  // where the application is downloaded from
    QString systemName = QStringLiteral("Linux"); // the distribution's name (NAME)

    static SetupEnvironment current(const QString &websiteHost);
    // The distribution's NAME and VERSION_ID from the text of an os-release file; either is
    // empty when the file does not give it.
    static std::pair<QString, QString> distribution(const QByteArray &osRelease);
};

} // namespace marl
