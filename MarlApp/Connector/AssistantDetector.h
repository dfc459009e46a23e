#pragma once

#include "Connector/AssistantInstall.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace marl {

// Finds each assistant's command-line tool and desktop application. Reads the file system and
// asks where applications are installed; changes nothing and never fails.
namespace AssistantDetector {

// The installed application for a desktop identifier, or nothing; by default the XDG desktop entries.
using AppLookup = std::function<std::optional<QString>(const QString &identifier)>;

// shellPath: the folders of the user's login-shell PATH (LoginShellPath), searched first and in
// their order, so the copy found is the one the user's shell runs.
AssistantInstalls detect(const QString &home, const AppLookup &findApp = {}, const QStringList &shellPath = {});
QStringList searchFolders(const QString &home, const QStringList &shellPath = {});
// The bin folder of the npm prefix set in ~/.npmrc, or nothing.
std::optional<QString> npmPrefixBin(const QString &home);
QStringList desktopApps(AssistantProvider provider, const AppLookup &findApp);
std::optional<std::pair<QString, QString>> bundledTool(AssistantProvider provider, const QStringList &apps,
                                                       const QString &home);
std::optional<QString> codexInApp(const QString &app);
std::optional<QString> newestClaudeCode(const QString &folder);
// Executable by this user and not a folder.
bool isRunnable(const QString &path);
// Descending numeric-aware order: true when a is newer than b.
bool newerVersionName(const QString &a, const QString &b);
QStringList desktopIdentifiers(AssistantProvider provider);
// Where the Claude desktop application keeps the Claude Code builds it downloads.
QString claudeDownloads(const QString &home);

} // namespace AssistantDetector

} // namespace marl
