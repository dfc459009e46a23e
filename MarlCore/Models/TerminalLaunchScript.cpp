#include "Models/TerminalLaunchScript.h"

#include "Models/ShellQuote.h"

namespace marl::TerminalLaunchScript {

QString make(const QString &folder, const QString &executable, const QStringList &arguments, const QString &banner)
{
    using ShellQuote::word;
    QString command = word(executable);
    for (const auto &argument : arguments)
        command += u' ' + word(argument);
    const QStringList lines = {
        QStringLiteral("#!/bin/zsh -l"),
        QStringLiteral("# Opened by Marl for Mac. It runs one assistant session in the folder below."),
        QStringLiteral("clear"),
        QStringLiteral("printf '%s\\n\\n' ") + word(banner),
        QStringLiteral("cd -- ") + word(folder) + QStringLiteral(" || { printf 'The folder could not be opened.\\n'; exit 1; }"),
        command,
    };
    return lines.join(u'\n') + u'\n';
}

} // namespace marl::TerminalLaunchScript
