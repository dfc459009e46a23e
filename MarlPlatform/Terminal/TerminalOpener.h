#pragma once

#include "Runtime/Result.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace marl {

// Opens an interactive terminal window that runs one script file and shows its output.
class TerminalOpener {
public:
    virtual ~TerminalOpener() = default;
    virtual Result<> open(const QString &scriptFile) = 0;

    // The user's terminal emulator.
    static TerminalOpener &system();
};

// The desktop's own choice (x-terminal-emulator), else the first of the usual emulators on PATH.
class LinuxTerminalOpener final : public TerminalOpener {
public:
    struct Launch {
        QString program;
        QStringList arguments;
        bool operator==(const Launch &) const = default;
    };
    using Finder = std::function<QString(const QString &name)>;        // empty: not installed
    using Starter = std::function<bool(const QString &, const QStringList &)>; // detached start

    explicit LinuxTerminalOpener(Finder find = {}, Starter start = {});

    Result<> open(const QString &scriptFile) override;
    // The command that would open the script, or nothing when no emulator is installed.
    std::optional<Launch> launchFor(const QString &scriptFile) const;

private:
    Finder m_find;
    Starter m_start;
};

} // namespace marl
