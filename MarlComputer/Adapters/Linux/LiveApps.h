#pragma once

#include "Adapters/ComputerAdapters.h"

#include <functional>

namespace marl {

class X11Desktop;

// The live AppControlling on Linux. Running applications are the processes behind the window
// manager's windows (_NET_WM_PID), known by the desktop entry they run; the frontmost is the
// active window's. Launching runs the entry's Exec detached (each URL or path one argument,
// never shell text) and is done when a window of the application maps; a folder for the file
// manager goes through its org.freedesktop.FileManager1 interface while it runs.
class LiveApps final : public AppControlling {
public:
    explicit LiveApps(std::shared_ptr<ComputerClock> clock);

    // Opens a folder in the running file manager; true when it was handed over.
    std::function<bool(const QString &folder)> showFolder;

    std::optional<RunningAppInfo> running(const QString &bundleId) override;
    std::optional<RunningAppInfo> frontmost() override;
    QCoro::Task<ComputerResult<RunningAppInfo>> launch(QString bundleId, bool beside) override;
    QCoro::Task<ComputerResult<RunningAppInfo>> openURL(QUrl url, QString bundleId) override;
    bool isOrdinaryFolder(const QUrl &url) override;
    std::vector<std::optional<QString>> otherOwners(const RunningAppInfo &app, const std::vector<AXWindowInfo> &windows) override;

    // The application a process runs, named from the catalog.
    static std::optional<RunningAppInfo> info(qint64 pid, X11Desktop &x11, quint32 window);
    // The desktop entry of a catalogued application, when it is still installed.
    static std::optional<QString> entryPath(const QString &bundleId);

private:
    // Until the application runs; with `own`, until its process shows a window of its own.
    QCoro::Task<std::optional<RunningAppInfo>> waitForWindow(QString bundleId, qint64 spawned, bool own = false);
    static bool showsOwnWindow(const RunningAppInfo &app);
    // Whether the process runs (a zombie has ended).
    static bool alive(qint64 pid);

    std::shared_ptr<ComputerClock> m_clock;
};

} // namespace marl
