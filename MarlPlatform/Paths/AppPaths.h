#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace marl {

class BundleInfo;

// Where the application keeps and finds its files. The designed folders map onto the XDG base
// folders, keeping the designed folder names beneath them:
//   Application Support -> applicationSupportDirectory()  ($XDG_DATA_HOME, ~/.local/share)
//   Logs                -> logsDirectory()                ($XDG_STATE_HOME, ~/.local/state)
//   user defaults       -> configDirectory()              ($XDG_CONFIG_HOME/<bundle identifier>)
//   Caches              -> cachesDirectory()              ($XDG_CACHE_HOME, ~/.cache)
//   sockets             -> runtimeDirectory()             ($XDG_RUNTIME_DIR)
// The bundle's helpers and resources are found relative to the executable, <prefix>/bin/<exe>:
// <prefix>/libexec/marl and <prefix>/share/marl, in the build tree as when installed.
// A value: nothing is created on disk; callers create what they write into.
class AppPaths {
public:
    // Resolves every folder from the given environment, executable path and bundle identifier.
    static AppPaths resolve(const QProcessEnvironment &environment, const QString &executablePath, const QString &bundleIdentifier);
    // The running process: its environment, its executable and the main bundle's identifier.
    static AppPaths current();
    static AppPaths current(const BundleInfo &bundle);

    const QString &homeDirectory() const { return m_home; }
    const QString &applicationSupportDirectory() const { return m_data; }
    const QString &logsDirectory() const { return m_state; }
    const QString &cachesDirectory() const { return m_cache; }
    const QString &configHome() const { return m_configHome; }
    const QString &configDirectory() const { return m_config; }
    // Empty when the session has no usable runtime folder.
    const QString &runtimeDirectory() const { return m_runtime; }

    const QString &prefix() const { return m_prefix; }
    const QString &helpersDirectory() const { return m_helpers; }
    const QString &resourcesDirectory() const { return m_resources; }
    // The executable of a helper program shipped with the application.
    QString helper(const QString &name) const { return m_helpers + QLatin1Char('/') + name; }
    QString resource(const QString &relativePath) const { return m_resources + QLatin1Char('/') + relativePath; }
    // The meeting library's root: "Marl for Mac/Production/Meetings" under Application Support,
    // or "Marl for Mac/Meetings" for the development service.
    QString meetingsDirectory(bool development) const
    {
        return m_data + (development ? QStringLiteral("/Marl for Mac/Meetings") : QStringLiteral("/Marl for Mac/Production/Meetings"));
    }

    bool operator==(const AppPaths &) const = default;

private:
    QString m_home, m_data, m_state, m_cache, m_configHome, m_config, m_runtime;
    QString m_prefix, m_helpers, m_resources;
};

} // namespace marl
