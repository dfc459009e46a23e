#pragma once

#include <QString>
#include <QStringList>

namespace marl::TerminalLaunchScript {

// The zsh login script that runs one assistant command in `folder` after printing `banner`; it
// stops with status 1 when the folder can't be entered.
QString make(const QString &folder, const QString &executable, const QStringList &arguments, const QString &banner);

} // namespace marl::TerminalLaunchScript
