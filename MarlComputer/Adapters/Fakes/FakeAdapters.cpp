#include "Adapters/Fakes/FakeAdapters.h"

namespace marl {

int FakeAccessibility::idOf(const AXHandle &h)
{
    const auto *element = dynamic_cast<const FakeElement *>(h.ref.get());
    return element ? element->id : -1;
}

std::optional<AXWindowInfo> FakeAccessibility::targetWindow(qint32 pid)
{
    const auto it = targetWindows.find(pid);
    if (it == targetWindows.end())
        return std::nullopt;
    return windowInfo(it->second.handle).value_or(it->second);
}

std::optional<AXHandle> FakeAccessibility::focusedWindow(qint32 pid)
{
    return mainWindow(pid);
}

std::optional<AXWindowInfo> FakeAccessibility::windowInfo(const AXHandle &window)
{
    const auto it = windowInfos.find(idOf(window));
    if (it == windowInfos.end())
        return std::nullopt;
    return it->second;
}

AXTreeRead FakeAccessibility::readTree(const AXHandle &, qint32 pid, const AXTreeLimits &)
{
    const auto it = trees.find(pid);
    return it == trees.end() ? AXTreeRead{} : it->second;
}

std::optional<QString> FakeAccessibility::pageURL(const AXHandle &window)
{
    const auto it = pageURLs.find(idOf(window));
    return it == pageURLs.end() ? std::nullopt : std::optional<QString>(it->second);
}

std::optional<QString> FakeAccessibility::documentURL(const AXHandle &window)
{
    const auto it = documentURLs.find(idOf(window));
    return it == documentURLs.end() ? std::nullopt : std::optional<QString>(it->second);
}

std::optional<AXElementInfo> FakeAccessibility::info(const AXHandle &element)
{
    const auto it = infos.find(idOf(element));
    return it == infos.end() ? std::nullopt : std::optional<AXElementInfo>(it->second);
}

AXCallResult FakeAccessibility::perform(const QString &action, const AXHandle &element)
{
    performed.emplace_back(action, idOf(element));
    return nextResult;
}

std::optional<QString> FakeAccessibility::stringValue(const AXHandle &element)
{
    const auto described = info(element);
    return described ? described->value : std::nullopt;
}

std::optional<AXHandle> FakeAccessibility::parent(const AXHandle &element)
{
    const auto it = parents.find(idOf(element));
    return it == parents.end() ? std::nullopt : std::optional<AXHandle>(handle(it->second));
}

ComputerResult<void> FakeInput::click(const QPointF &at, qint32 pid, const AXWindowInfo &window)
{
    if (!window.frame.contains(at))
        return fail(ComputerError::stale(QStringLiteral("The point is outside the window. Observe again.")));
    posted.push_back(QStringLiteral("click %1,%2 pid %3").arg(at.x()).arg(at.y()).arg(pid));
    return {};
}

QCoro::Task<ComputerResult<void>> FakeInput::press(Keystroke keystroke, qint32 pid)
{
    posted.push_back(QStringLiteral("press %1 pid %2").arg(keystroke.canonical).arg(pid));
    co_return ComputerResult<void>{};
}

ComputerResult<void> FakeInput::type(const QString &chunk, qint32 pid)
{
    posted.push_back(QStringLiteral("type %1 pid %2").arg(chunk).arg(pid));
    return {};
}

ComputerResult<void> FakeInput::scroll(qint32 dx, qint32 dy, const QPointF &, qint32 pid, const AXWindowInfo &)
{
    posted.push_back(QStringLiteral("scroll %1,%2 pid %3").arg(dx).arg(dy).arg(pid));
    return {};
}

QCoro::Task<ComputerResult<CapturedImage>> FakeCapture::captureWindow(qint32, QRectF frame, QString)
{
    CapturedImage shot = image;
    shot.rect = frame;
    co_return shot;
}

std::optional<RunningAppInfo> FakeApps::running(const QString &bundleId)
{
    const auto it = runningApps.find(bundleId);
    return it == runningApps.end() ? std::nullopt : std::optional<RunningAppInfo>(it->second);
}

QCoro::Task<ComputerResult<RunningAppInfo>> FakeApps::launch(QString bundleId)
{
    opened.push_back(bundleId);
    if (auto app = running(bundleId))
        co_return *app;
    co_return fail(ComputerError::stale(bundleId + QStringLiteral(" is not installed.")));
}

QCoro::Task<ComputerResult<RunningAppInfo>> FakeApps::openURL(QUrl url, QString bundleId)
{
    opened.push_back(url.toString());
    if (auto app = running(bundleId))
        co_return *app;
    co_return fail(ComputerError::stale(bundleId + QStringLiteral(" is not installed.")));
}

QCoro::Task<bool> FakeComputerClock::sleep(qint64 milliseconds, CancelToken token)
{
    co_return co_await sleepFor(virtualClock, std::chrono::milliseconds(milliseconds), token);
}

QCoro::Task<FinderFileAccess::Result<std::vector<FinderWindowFolder>>> FakeFinder::windowFolders()
{
    // A copy: co_return of a member would move it out.
    std::vector<FinderWindowFolder> copy = folders;
    co_return copy;
}

QCoro::Task<std::vector<QUrl>> FakeFinder::clipboardItems()
{
    std::vector<QUrl> copy = clipboard;
    co_return copy;
}

QCoro::Task<bool> FakeFinder::copyToClipboard(std::vector<QUrl> items)
{
    clipboard = std::move(items);
    co_return true;
}

QCoro::Task<FinderFileAccess::Result<std::vector<QUrl>>> FakeFinder::duplicate(std::vector<QUrl>, QUrl)
{
    co_return std::unexpected(FinderClipboardError{FinderClipboardError::Kind::notPermitted, {}});
}

} // namespace marl
