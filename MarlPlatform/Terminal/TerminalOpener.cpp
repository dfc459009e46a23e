#include "Terminal/TerminalOpener.h"

#include "Models/ShellQuote.h"

#include <QProcess>
#include <QStandardPaths>

namespace marl {

TerminalOpener &TerminalOpener::system()
{
    static LinuxTerminalOpener opener;
    return opener;
}

LinuxTerminalOpener::LinuxTerminalOpener(Finder find, Starter start) : m_find(std::move(find)), m_start(std::move(start))
{
    if (!m_find)
        m_find = [](const QString &name) { return QStandardPaths::findExecutable(name); };
    if (!m_start)
        m_start = [](const QString &program, const QStringList &arguments) {
            return QProcess::startDetached(program, arguments);
        };
}

std::optional<LinuxTerminalOpener::Launch> LinuxTerminalOpener::launchFor(const QString &scriptFile) const
{
    // Each emulator's own way of running one program in a new window. Some take the program as
    // one command line that they split like a shell: the path (which has spaces) goes quoted.
    // Others, and several of the wrappers behind x-terminal-emulator, split what follows "-e"
    // only when it is a single argument: the script goes to a shell as an argument of its own,
    // so it is one word whatever its path holds.
    struct Candidate {
        const char *name;
        QStringList before;
        bool commandLine = false;
        bool viaShell = false;
    };
    const Candidate candidates[] = {
        {"x-terminal-emulator", {QStringLiteral("-e")}, false, true},
        {"gnome-terminal", {QStringLiteral("--")}},
        {"konsole", {QStringLiteral("-e")}, false, true},
        {"xfce4-terminal", {QStringLiteral("-x")}},
        {"mate-terminal", {QStringLiteral("-x")}},
        {"tilix", {QStringLiteral("-e")}, true},
        {"kitty", {}},
        {"alacritty", {QStringLiteral("-e")}},
        {"foot", {}},
        {"xterm", {QStringLiteral("-e")}},
    };
    for (const Candidate &c : candidates) {
        const QString program = m_find(QString::fromLatin1(c.name));
        if (program.isEmpty())
            continue;
        if (c.viaShell)
            return Launch{program, c.before + QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                                          QStringLiteral("exec \"$0\""), scriptFile}};
        return Launch{program, c.before + QStringList{c.commandLine ? ShellQuote::word(scriptFile) : scriptFile}};
    }
    return std::nullopt;
}

Result<> LinuxTerminalOpener::open(const QString &scriptFile)
{
    const auto launch = launchFor(scriptFile);
    if (!launch)
        return failUser(QStringLiteral("Marl could not find a terminal application. Install one, then try again."));
    if (!m_start(launch->program, launch->arguments))
        return failUser(QStringLiteral("Marl could not open the terminal window."));
    return {};
}

} // namespace marl
