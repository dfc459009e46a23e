/*
 * Runs one shell for one target and keeps the view, visibility, target and status in step with it.
 * open() either re-shows the existing view or checks the folder and shell, builds a view and
 * launches into it. hide() only closes the input gate and gives focus back, while stop() detaches
 * the view first and then ends the processes. The terminal's end signals come back through
 * terminated() and failedToStart(), which change nothing but the status.
 */
#include "Workspace/WorkspaceTerminalSession.h"

#include "Runtime/Assign.h"
#include "Terminal/LinuxPseudoTerminal.h"

#include <QFileInfo>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

namespace marl {

WorkspaceTerminalSession::WorkspaceTerminalSession(Clock &clock, TerminalFactory terminals, LoginShell loginShell,
                                                   QObject *parent)
    : QObject(parent), m_clock(clock), m_terminals(std::move(terminals)), m_loginShell(std::move(loginShell))
{
    // Empty factories mean the real terminal and the account's own shell.
    if (!m_terminals)
        m_terminals = [] { return std::make_shared<LinuxPseudoTerminal>(); };
    if (!m_loginShell)
        m_loginShell = systemLoginShell;
}

WorkspaceTerminalSession::~WorkspaceTerminalSession()
{
    stop();
}

std::optional<QString> WorkspaceTerminalSession::systemLoginShell()
{
    const passwd *entry = ::getpwuid(::getuid());
    if (!entry || !entry->pw_shell || !*entry->pw_shell)
        return std::nullopt;
    return QString::fromLocal8Bit(entry->pw_shell);
}

void WorkspaceTerminalSession::setTarget(std::optional<WorkspaceTerminalTarget> value)
{
    // assign() reports whether the value changed, so setting an equal value emits nothing.
    if (assign(m_target, std::move(value)))
        emit targetChanged();
}

void WorkspaceTerminalSession::setView(WorkspacePTYView *value)
{
    if (m_view == value)
        return;
    m_view = value;
    emit viewChanged();
}

void WorkspaceTerminalSession::setVisible(bool value)
{
    if (!assign(m_visible, value))
        return;
    emit visibleChanged();
    // The view's accessible value follows the gate, which just changed.
    if (m_view)
        emit m_view->screenChanged();
}

void WorkspaceTerminalSession::setStatus(std::optional<QString> value)
{
    if (assign(m_status, std::move(value)))
        emit statusChanged();
}

std::function<bool()> WorkspaceTerminalSession::gate() const
{
    // The view holds this closure, so it refers to the session weakly and answers false once the
    // session is gone. The authorization is copied here, which is why open() must install a new
    // gate whenever it replaces m_authorized. Visibility is read at call time, so hide() takes
    // effect without a new gate.
    QPointer<const WorkspaceTerminalSession> self(this);
    std::function<bool()> authorized = m_authorized;
    return [self, authorized] { return self && self->m_visible && authorized && authorized(); };
}

void WorkspaceTerminalSession::open(const WorkspaceTerminalTarget &target, const std::optional<QString> &shell,
                                    std::function<bool()> authorized)
{
    if (!authorized || !authorized()) {
        stop();
        return;
    }
    // A different target ends the old shell. This has to come before the assignments below,
    // because stop() clears the authorization, target and visibility.
    if (m_target != target)
        stop();
    m_authorized = std::move(authorized);
    setTarget(target);
    setVisible(true);

    // The same target keeps its view and screen, even when the shell has already ended, and the
    // shell argument is not looked at.
    if (m_view) {
        m_view->acceptsLocalInput = gate();
        m_view->focusRequested = true;
        m_view->focusIfRequested();
        return;
    }

    // From here a failure leaves the target set and the drawer visible without a view, so the
    // status has somewhere to appear and a later open() tries again.
    const Result<WorkspaceShellDirectory> directory = WorkspaceShellDirectory::check(target.folder);
    if (!directory) {
        setStatus(directory.error().message());
        return;
    }
    // An explicitly given shell comes first, then the account's login shell, then /bin/zsh.
    // Whichever is chosen must still be an absolute path to an executable file.
    const QString chosen = shell ? *shell : m_loginShell().value_or(QStringLiteral("/bin/zsh"));
    const QFileInfo info(chosen);
    if (!chosen.startsWith(QLatin1Char('/')) || !info.isFile() || !info.isExecutable()) {
        setStatus(shellUnavailable);
        return;
    }

    auto *view = new WorkspacePTYView(m_terminals());
    view->setParent(this);
    view->clock = &m_clock;
    view->acceptsLocalInput = gate();
    view->focusRequested = true;
    QPointer<WorkspaceTerminalSession> self(this);
    // Connected before launch() so that an early end is heard, with the view as receiver so that
    // stop() can cut both connections by naming it.
    connect(&view->terminal(), &PseudoTerminal::finished, view, [self, view](std::optional<int> code) {
        if (self)
            self->terminated(view, code);
    });
    connect(&view->terminal(), &PseudoTerminal::failedToStart, view, [self, view] {
        if (self)
            self->failedToStart(view);
    });
    view->focusIfRequested();
    // Must come before launch(): terminated() and failedToStart() ignore a source that is not the
    // current view, and the viewChanged handlers run before the columns and rows are read.
    setView(view);
    setStatus(std::nullopt);
    // The drawer has laid the view out by now: the shell starts at the size it shows.
    directory->launch(view->terminal(), chosen, view->screen().columns(), view->screen().rows(), m_environment);
}

void WorkspaceTerminalSession::stop()
{
    QPointer<WorkspacePTYView> old = m_view;
    if (old) {
        // Focus goes back while the view is still in place, then input is shut and the signals are
        // cut, so the end caused below cannot set a status on the cleared session.
        old->returnFocus();
        old->acceptsLocalInput = [] { return false; };
        disconnect(&old->terminal(), nullptr, old, nullptr);
        setView(nullptr);
    }
    m_authorized = nullptr;
    setVisible(false);
    setTarget(std::nullopt);
    setStatus(std::nullopt);
    if (!old)
        return;

    // This shared handle, copied into the delayed kill, keeps the terminal alive after the view
    // and the session are gone.
    const std::shared_ptr<PseudoTerminal> terminal = old->terminalHandle();
    const bool running = terminal->running();
    if (running) {
        const pid_t shell = terminal->processId();
        // Ids below 2 never name the shell: to kill(), 0 means the caller's own group, and 1 is
        // the init process.
        if (shell >= 2 && terminal->descriptor() >= 0) {
            const pid_t group = terminal->foregroundGroup();
            // A job in the foreground of the shell's own session: hang it up, and kill it when it
            // is still there a moment later.
            if (group >= 2 && group != shell && terminal->leadsGroupInSession(group, shell)) {
                terminal->signalGroup(group, SIGHUP);
                // Membership is asked again after the 750 ms, since the job may have ended and its
                // group id may belong to something else by then.
                m_clock.schedule(killDelay, [terminal, group, shell] {
                    if (terminal->leadsGroupInSession(group, shell))
                        terminal->signalGroup(group, SIGKILL);
                });
            }
            if (terminal->childLeadsSession())
                terminal->signalChild(SIGHUP);
        }
        terminal->terminate();
    }
    old->setParentItem(nullptr);
    // Deferred deletion lets an event still being delivered to the view finish.
    old->deleteLater();
}

void WorkspaceTerminalSession::hide()
{
    setVisible(false);
    if (m_view)
        m_view->returnFocus();
}

void WorkspaceTerminalSession::terminated(WorkspacePTYView *source, std::optional<int> exitCode)
{
    // A late signal from a replaced view must not overwrite the current status.
    if (source != m_view)
        return;
    // No exit code reads the same as 0. The guard script's 72 for a changed folder shows as "Shell
    // exited with status 72".
    if (!exitCode || *exitCode == 0)
        setStatus(QStringLiteral("Shell exited"));
    else
        setStatus(QStringLiteral("Shell exited with status %1").arg(*exitCode));
}

void WorkspaceTerminalSession::failedToStart(WorkspacePTYView *source)
{
    if (source != m_view)
        return;
    setStatus(couldNotStart);
}

} // namespace marl
