#include "Models/TerminalLaunchScript.h"

namespace marl::TerminalLaunchScript {

QString quote(const QString &word)
{
    QString inner = word;
    inner.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

QString make(const QString &folder, const QString &executable, const QStringList &arguments, const QString &banner)
{
    QStringList words{quote(executable)};
    for (const QString &argument : arguments)
        words.append(quote(argument));
    return QStringLiteral("#!/bin/zsh -l\n")
        + QStringLiteral("# Opened by Marl for Mac. It runs one assistant session in the folder below.\n")
        + QStringLiteral("clear\n") + QStringLiteral("printf '%s\\n\\n' ") + quote(banner) + QLatin1Char('\n')
        + QStringLiteral("cd -- ") + quote(folder)
        + QStringLiteral(" || { printf 'The folder could not be opened.\\n'; exit 1; }\n") + words.join(QLatin1Char(' '))
        + QLatin1Char('\n');
}

} // namespace marl::TerminalLaunchScript
