#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

#include <sys/types.h>

namespace marl {

// One child process on a pseudo-terminal: its output as it arrives, input written to it, the
// window size, its end, and the process-group questions a terminal asks before it hangs up.
// Main thread only; signals are delivered there (output too, unless readOnOwnThread() moved it).
class PseudoTerminal : public QObject {
    Q_OBJECT
public:
    struct Launch {
        QString executable;     // also the process's name (argument zero)
        QStringList arguments;  // after argument zero
        QStringList environment; // "NAME=value", exactly what the child gets
        QString directory;
        int columns = 80;
        int rows = 24;
    };

    using QObject::QObject;
    ~PseudoTerminal() override;

    // Starts the child and returns at once; a failure to start comes back as failedToStart.
    virtual void start(const Launch &launch) = 0;
    // The child runs (it was started, and neither ended nor failed to start).
    virtual bool running() const = 0;
    // The child's process id and the descriptor of our side of the terminal; -1 without a child.
    virtual pid_t processId() const = 0;
    virtual int descriptor() const = 0;

    // From now on `output` is emitted on a thread of the terminal's own, for a consumer connected
    // directly that parses it there; `finished` still comes after the last output. False where the
    // output stays on the main thread.
    virtual bool readOnOwnThread() { return false; }

    // Queued when the terminal does not take them at once; never blocks.
    virtual void write(const QByteArray &bytes) = 0;
    virtual void resize(int columns, int rows) = 0;
    // Asks the child to end (SIGTERM), once; it is still reaped when it does.
    virtual void terminate() = 0;

    // The terminal's foreground process group (-1 when unknown).
    virtual pid_t foregroundGroup() const = 0;
    // `group` still leads a process group in the session `session`.
    virtual bool leadsGroupInSession(pid_t group, pid_t session) const = 0;
    // The child leads its own session.
    virtual bool childLeadsSession() const = 0;
    virtual void signalGroup(pid_t group, int signal) = 0;
    virtual void signalChild(int signal) = 0;

signals:
    // Output in the order it was read, at most one read's worth at a time.
    void output(const QByteArray &bytes);
    // The child ended: its exit status, none when a signal ended it.
    void finished(std::optional<int> exitCode);
    // The child could not be started (the system's reason).
    void failedToStart(const QString &reason);
};

} // namespace marl
