#pragma once

#include "Models/AssistantProvider.h"
#include "Runtime/Result.h"

#include <QDateTime>
#include <QString>

namespace marl {

class TerminalOpener;

// Turns a shell script into a one-time private ".command" file in the launch folder and opens it
// in the user's terminal. Files older than ten minutes are removed on the next call.
namespace TerminalLauncher {

// "Marl for Mac/Launch" in the user's application-data folder.
QString launchFolder();

Result<QString> commandFile(const QString &script, AssistantProvider provider, const QString &folder = launchFolder(),
                            const QDateTime &now = QDateTime::currentDateTimeUtc());
Result<> showCommand(const QString &file, TerminalOpener &opener);
void removeOldScripts(const QString &folder, const QDateTime &now);

} // namespace TerminalLauncher

} // namespace marl
