#pragma once

#include "Runtime/Clock.h"
#include "Workspace/WorkspacePTYView.h"
#include "Workspace/WorkspaceTerminalTarget.h"

#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>

#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace marl {

// The one local shell of a chat page: opens, re-shows, hides and stops it, and turns the
// shell's end into the drawer's status line. Main thread only. The session owns the view; the
// view reaches the session only through weak references.
class WorkspaceTerminalSession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The chat page owns its terminal session.")
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)
    Q_PROPERTY(bool hasTarget READ hasTarget NOTIFY targetChanged)
    Q_PROPERTY(QString status READ statusText NOTIFY statusChanged)
    Q_PROPERTY(bool hasStatus READ hasStatus NOTIFY statusChanged)
    Q_PROPERTY(marl::WorkspacePTYView *view READ view NOTIFY viewChanged)
public:
    using TerminalFactory = std::function<std::shared_ptr<PseudoTerminal>()>;
    // The login shell of the process's real user; none without an entry or a shell.
    using LoginShell = std::function<std::optional<QString>()>;

    explicit WorkspaceTerminalSession(Clock &clock = Clock::system(), TerminalFactory terminals = {},
                                      LoginShell loginShell = {}, QObject *parent = nullptr);
    ~WorkspaceTerminalSession() override;

    const std::optional<WorkspaceTerminalTarget> &target() const { return m_target; }
    WorkspacePTYView *view() const { return m_view; }
    bool visible() const { return m_visible; }
    const std::optional<QString> &status() const { return m_status; }
    bool hasTarget() const { return m_target.has_value(); }
    QString statusText() const { return m_status.value_or(QString()); }
    bool hasStatus() const { return m_status.has_value(); }

    // Opens, re-shows or starts the terminal for the target. `authorized` stays the input gate
    // until stop().
    void open(const WorkspaceTerminalTarget &target, const std::optional<QString> &shell, std::function<bool()> authorized);
    // Ends the shell (its foreground job too) and clears the session.
    Q_INVOKABLE void stop();
    // Hides the drawer; the shell keeps running without input.
    Q_INVOKABLE void hide();

    // The environment the application passes on (tests hand in their own).
    void setApplicationEnvironment(QProcessEnvironment environment) { m_environment = std::move(environment); }

    static std::optional<QString> systemLoginShell();

    static inline const QString shellUnavailable =
        QStringLiteral("The account\u2019s login shell is unavailable on this computer.");
    static inline const QString couldNotStart = QStringLiteral("The shell could not start on this computer.");
    static constexpr std::chrono::milliseconds killDelay{750};

signals:
    void targetChanged();
    void viewChanged();
    void visibleChanged();
    void statusChanged();

private:
    void terminated(WorkspacePTYView *source, std::optional<int> exitCode);
    void failedToStart(WorkspacePTYView *source);
    std::function<bool()> gate() const;
    void setTarget(std::optional<WorkspaceTerminalTarget> value);
    void setView(WorkspacePTYView *value);
    void setVisible(bool value);
    void setStatus(std::optional<QString> value);

    Clock &m_clock;
    TerminalFactory m_terminals;
    LoginShell m_loginShell;
    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();
    std::optional<WorkspaceTerminalTarget> m_target;
    QPointer<WorkspacePTYView> m_view;
    bool m_visible = false;
    std::optional<QString> m_status;
    std::function<bool()> m_authorized;
};

} // namespace marl
