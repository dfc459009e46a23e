// Where an element is (its window, its control, the element under a point) and which folder a
// file-manager window shows.
#include "Adapters/FinderClipboard.h"
#include "Operations/OperationSteps.h"

#include <algorithm>

#include <sys/stat.h>

namespace marl::operations {

// The window the element reports is tried first. If that is missing or different, the parents are
// walked, starting with the element itself, so a window belongs to itself. The limit of 64 ends
// the walk in a chain that loops.
bool belongsToWindow(Op &op, const AXHandle &element, const AXWindowInfo &window)
{
    AXAccess &ax = op.ax();
    if (const auto w = ax.window(element); w && ax.same(*w, window.handle))
        return true;
    std::optional<AXHandle> current = element;
    for (int checks = 0; checks < 64 && current; ++checks) {
        if (ax.same(*current, window.handle))
            return true;
        current = ax.parent(*current);
    }
    return false;
}

// Only a passive hit may stand for the target around it. A text in a cell of the target counts as
// inside; a text in a button of the target does not, and neither does the button itself.
bool isInside(Op &op, const AXHandle &hit, const AXHandle &target)
{
    AXAccess &ax = op.ax();
    if (ax.same(hit, target))
        return true;
    static const std::set<QString> passive{QStringLiteral("AXStaticText"), QStringLiteral("AXCell"), QStringLiteral("AXGroup"),
                                           QStringLiteral("AXImage")};
    static const std::set<QString> controls{QStringLiteral("AXButton"), QStringLiteral("AXLink"), QStringLiteral("AXCheckBox"),
                                            QStringLiteral("AXMenuItem")};
    const auto info = ax.info(hit);
    if (!info || !passive.contains(info->role))
        return false;
    std::optional<AXHandle> current = ax.parent(hit);
    for (int ancestors = 0; ancestors < 8 && current; ++ancestors) {
        // Compared before the control check, so that a target which is itself a button still
        // accepts the text inside it.
        if (ax.same(*current, target))
            return true;
        // A control in between is the one clicked, not the target.
        if (const auto above = ax.info(*current); above && controls.contains(above->role))
            return false;
        current = ax.parent(*current);
    }
    return false;
}

// Picks the smallest enabled, actionable element whose frame holds the point: an 80 by 20 button
// (1600) wins over the 400 by 300 area around it (120000). The candidates point into the tree
// read, which has to outlive them.
std::optional<AXHandle> treeElement(Op &op, const QPointF &point, const RunningAppInfo &app, const AXWindowInfo &window)
{
    const AXTreeRead read = op.ax().readTree(window.handle, app.pid, op.configuration().treeLimits);
    std::vector<const AXTreeItem *> candidates;
    for (const AXTreeItem &item : read.items) {
        if (item.actionable && item.info.enabled && item.info.frame && !item.info.frame->isEmpty()
            && item.info.frame->contains(point))
            candidates.push_back(&item);
    }
    // The stable sort keeps elements of equal area in tree order, so the same tree gives the same
    // choice.
    std::stable_sort(candidates.begin(), candidates.end(), [](const AXTreeItem *a, const AXTreeItem *b) {
        return a->info.frame->width() * a->info.frame->height() < b->info.frame->width() * b->info.frame->height();
    });
    if (candidates.empty())
        return std::nullopt;
    if (candidates.size() == 1)
        return candidates[0]->handle;
    const AXTreeItem &first = *candidates[0];
    const AXTreeItem &second = *candidates[1];
    const QRectF &a = *first.info.frame;
    const QRectF &b = *second.info.frame;
    if (a.x() != b.x() || a.y() != b.y() || a.width() != b.width() || a.height() != b.height())
        return first.handle;
    // Two unrelated controls on one rectangle: which one the user sees is not known.
    if (isInside(op, first.handle, second.handle) || isInside(op, second.handle, first.handle))
        return first.handle;
    return std::nullopt;
}

// The slash matters because QUrl treats "/a" and "/a/" as different. A path that already ends in
// one is left as it is.
QUrl directoryURL(const QString &path)
{
    return QUrl::fromLocalFile(path.endsWith(u'/') ? path : path + u'/');
}

// The folder is recorded with its identity as well as its path. If it cannot be read or is not a
// directory, the earlier record is cleared, so that it does not pass for the folder now shown.
void bindFinderFolder(Op &op, const QUrl &folder, const AXWindowInfo &window)
{
    const QUrl dir = directoryURL(FinderClipboard::resolvedPath(folder));
    const auto identity = FinderItemIdentity::read(dir);
    if (identity && *identity && S_ISDIR((*identity)->kind))
        op.broker.observedFinderFolder() = ComputerBroker::ObservedFinderFolder{window.handle, dir, **identity};
    else
        op.broker.observedFinderFolder().reset();
}

// Looks up to ten times, 100 ms apart, so for about a second. False means that no single window
// came to show the folder; it is not an error.
QCoro::Task<OperationResult<bool>> followFolder(Op &op, QUrl folder, RunningAppInfo app)
{
    const QString wanted = FinderClipboard::standardizedPath(folder);
    for (int attempt = 0; attempt < 10; ++attempt) {
        MARL_CO_ALIVE(op);
        std::vector<AXWindowInfo> showing;
        for (const AXWindowInfo &window : op.ax().windows(app.pid)) {
            const auto document = op.ax().documentURL(window.handle);
            if (!document)
                continue;
            const QUrl url(*document, QUrl::StrictMode);
            if (url.isValid() && url.isLocalFile() && FinderClipboard::standardizedPath(url) == wanted)
                showing.push_back(window);
        }
        // With two windows on the same folder it is not known which one to follow, so the wait
        // goes on until just one shows it.
        if (showing.size() == 1) {
            const AXWindowInfo &window = showing.front();
            // The window records and the keyboard target change together with the folder.
            // currentTarget reads the keyboard target, so later typing goes to this window.
            op.broker.appWindows().insert_or_assign(app.bundleId, ComputerBroker::AppWindow{app.pid, window});
            op.broker.keyboardTarget() = ComputerBroker::KeyboardTarget{app.pid, window};
            bindFinderFolder(op, folder, window);
            co_return true;
        }
        MARL_CO_SLEEP(op, 100);
    }
    co_return false;
}

} // namespace marl::operations
