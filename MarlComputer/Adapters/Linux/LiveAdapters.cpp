// The live adapter set on Linux.
#include "Adapters/ComputerAdapters.h"
#include "Adapters/ComputerPolicy.h"
#include "Adapters/Linux/InputSynth.h"
#include "Adapters/Linux/LinuxCatalog.h"
#include "Adapters/Linux/LiveAccessibility.h"
#include "Adapters/Linux/LiveApps.h"
#include "Adapters/Linux/LiveFinder.h"
#include "Adapters/Linux/LiveScreenCapture.h"
#include "Adapters/Linux/LiveSystemState.h"
#include "Desktop/FolderRevealer.h"

namespace marl {

// Hands over to the overload below with the system bus, so a caller can pass another connection
// for the system state adapter.
ComputerAdapters ComputerAdapters::live(std::shared_ptr<PostedInputClock> posted)
{
    return live(std::move(posted), QDBusConnection::systemBus());
}

ComputerAdapters ComputerAdapters::live(std::shared_ptr<PostedInputClock> posted, const QDBusConnection &logind)
{
    LinuxCatalog::install();
    // One clock serves the whole set: the waits inside LiveApps sleep on the same object that the
    // returned adapters carry.
    auto clock = std::make_shared<SystemClock>();
    auto apps = std::make_shared<LiveApps>(clock);
    apps->showFolder = [](const QString &folder) { return FolderRevealer::shared().reveal(folder); };

    // Looked up again on each call, because the file manager may start, quit or come back under
    // another pid. The lambda holds `apps` strongly, so LiveApps lives as long as the finder or
    // the accessibility adapter that stores a copy.
    const auto fileManagerProcess = [apps]() -> std::optional<qint64> {
        const auto ids = ComputerPolicy::catalog()->idsWith(ComputerPolicy::AppRole::fileManager);
        if (ids.empty())
            return std::nullopt;
        const auto running = apps->running(ids.front());
        return running ? std::optional<qint64>(running->pid) : std::nullopt;
    };
    auto finder = std::make_shared<LiveFinder>();
    finder->fileManagerProcess = fileManagerProcess;

    auto ax = std::make_shared<LiveAccessibility>();
    ax->isBrowserProcess = [](qint32 pid) {
        const auto id = LinuxCatalog::appIdOfProcess(pid);
        return id && ComputerPolicy::catalog()->browsers.contains(*id);
    };
    // Held weakly so that the accessibility adapter does not keep the finder alive; once the
    // finder is gone, windows simply have no document.
    std::weak_ptr<LiveFinder> weakFinder = finder;
    ax->documentOf = [weakFinder, fileManagerProcess](qint32 pid, const AXWindowInfo &window) -> std::optional<QString> {
        const auto finder = weakFinder.lock();
        // An empty optional differs from every pid, so this also leaves when no file manager runs.
        if (!finder || fileManagerProcess() != pid)
            return std::nullopt;
        const auto folders = finder->folders();
        if (!folders)
            return std::nullopt;
        for (const FinderWindowFolder &f : *folders) {
            // A title alone is ambiguous, since two folders of the same name can be open; the
            // frames must agree as well, up to a scale factor.
            if (f.title == window.title && WindowMatch::scaleBetween(f.frame, window.frame))
                return f.folder.toString(QUrl::FullyEncoded);
        }
        return std::nullopt;
    };

    auto input = std::make_shared<InputSynth>(std::move(posted));
    // Weak for the same reason as the finder above: input synthesis borrows the accessibility
    // adapter and reports no element or window after it is destroyed.
    std::weak_ptr<LiveAccessibility> weakAx = ax;
    input->focusedElement = [weakAx](qint32 pid) -> std::optional<AXHandle> {
        const auto accessibility = weakAx.lock();
        return accessibility ? accessibility->focusedElement(pid) : std::nullopt;
    };
    input->windowNow = [weakAx](const AXHandle &window) -> std::optional<AXWindowInfo> {
        const auto accessibility = weakAx.lock();
        return accessibility ? accessibility->windowInfo(window) : std::nullopt;
    };

    return ComputerAdapters{ax,   input, std::make_shared<LiveScreenCapture>(), std::make_shared<LiveSystemState>(logind),
                            apps, clock, finder};
}

} // namespace marl
