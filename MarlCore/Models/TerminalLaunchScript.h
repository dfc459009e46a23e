#pragma once

#include <QString>
#include <QStringList>

namespace marl::TerminalLaunchScript {

// The text of a one-time terminal script that runs one assistant session in a folder: a login
// zsh that clears the screen, prints the banner, changes into the folder (or explains why it
// could not) and runs the executable with its arguments, every word single-quoted.
QString make(const QString &folder, const QString &executable, const QStringList &arguments, const QString &banner);

// Wraps a word in single quotes, each single quote inside it written as '\''.
QString quote(const QString &word);

} // namespace marl::TerminalLaunchScript
