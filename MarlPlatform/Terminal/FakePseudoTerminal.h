#pragma once

#include "Terminal/PseudoTerminal.h"

#include <QList>
#include <QPair>

namespace marl {

// A terminal for tests: it records what it was asked to do, and the test plays the child
// (output, its end, a failed start) and sets the process-group answers.
class FakePseudoTerminal final : public PseudoTerminal {
    Q_OBJECT
public:
    using PseudoTerminal::PseudoTerminal;

    void start(const Launch &launch) override
    {
        launched = launch;
        m_running = true;
    }
    bool running() const override { return m_running; }
    pid_t processId() const override { return m_running || launched ? pid : -1; }
    int descriptor() const override { return launched ? fd : -1; }
    void write(const QByteArray &bytes) override { written += bytes; }
    void resize(int columns, int rows) override { sizes.append({columns, rows}); }
    void terminate() override { ++terminations; }
    pid_t foregroundGroup() const override { return foreground; }
    bool leadsGroupInSession(pid_t group, pid_t session) const override
    {
        return group == foreground && session == foregroundSession && foregroundLeads;
    }
    bool childLeadsSession() const override { return leadsSession; }
    void signalGroup(pid_t group, int signal) override { groupSignals.append({group, signal}); }
    void signalChild(int signal) override { childSignals.append(signal); }
    // Plays a terminal that reads on a thread of its own; the test then emits its output there.
    bool readOnOwnThread() override { return ownThread; }

    // The child's side.
    void emitOutput(const QByteArray &bytes) { emit output(bytes); }
    void end(std::optional<int> code)
    {
        m_running = false;
        emit finished(code);
    }
    void refuse(const QString &reason)
    {
        m_running = false;
        emit failedToStart(reason);
    }

    std::optional<Launch> launched;
    pid_t pid = 4242;
    int fd = 17;
    pid_t foreground = 4242;
    pid_t foregroundSession = 4242;
    bool foregroundLeads = true;
    bool leadsSession = true;
    QByteArray written;
    QList<QPair<int, int>> sizes;
    QList<QPair<pid_t, int>> groupSignals;
    QList<int> childSignals;
    int terminations = 0;
    bool ownThread = false;

private:
    bool m_running = false;
};

} // namespace marl
