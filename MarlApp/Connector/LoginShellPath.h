#pragma once

#include "Runtime/Waker.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <memory>

namespace marl {

// The search path the user's own login shell sets up (profile, rc files, version managers), read
// once in the background by running that shell: tools the user installed with pnpm, fnm, a custom
// npm prefix or Homebrew are on it although no fixed list of folders knows them. The read has a
// time limit, after which the shell and everything it started are killed and the path stays empty.
class LoginShellPath : public QObject {
    Q_OBJECT
public:
    struct Options {
        // Empty: the user's login shell (SHELL, else the user database).
        QString shell;
        std::chrono::milliseconds timeout{4000};
        std::chrono::milliseconds killAfter{1000};
    };

    explicit LoginShellPath(Options options, QObject *parent = nullptr);
    explicit LoginShellPath(QObject *parent = nullptr) : LoginShellPath(Options{}, parent) {}

    // Starts the one read; later calls do nothing.
    void start();
    bool isDone() const { return m_done->isDone(); }
    // The shell's absolute folders in its order, without repeats; empty until the read ended, and
    // when the shell failed, printed no path or ran out of time.
    const QStringList &folders() const { return m_folders; }
    // Starts the read when needed and resumes once it ended; it always ends, by its time limit.
    QCoro::Task<> ready();

    // The user's login shell: SHELL when it names an executable by absolute path, else the user
    // database's entry; empty when neither does.
    static QString userShell();
    // The PATH printed between two markers in a shell's output (an interactive shell may print
    // anything around it), as absolute folders without repeats.
    static QStringList parse(const QString &output, const QString &marker);
    static QStringList cleaned(const QString &path);

signals:
    void finished();

private:
    static QCoro::Task<> run(QPointer<LoginShellPath> self, QString shell, Options options);

    Options m_options;
    bool m_started = false;
    QStringList m_folders;
    std::shared_ptr<Waker> m_done = Waker::make();
};

} // namespace marl
