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
    struct Candidate {
        const char *name;
        QStringList before;
        bool commandLine = false;
    };
    const Candidate candidates[] = {
        {"x-terminal-emulator", {QStringLiteral("-e")}},
        {"gnome-terminal", {QStringLiteral("--")}},
        {"konsole", {QStringLiteral("-e")}},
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
