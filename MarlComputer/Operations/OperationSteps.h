#pragma once

#include "Operations/OperationKit.h"

#include <utility>

// The operation bodies and the steps they share. Coroutines take their arguments by value; the
// Op they are given lives in the frame of the operation that awaits them.
namespace marl::operations {

using Body = QCoro::Task<OperationResult<Result>>;

// Observation.
Body observe(ComputerBroker &broker, Params params, CancelToken token);
Body observeApp(Op &op, QString app, ComputerLease lease, bool screenshot, bool reading);
ComputerResult<std::optional<Result>> observeNativeAddress(Op &op, const RunningAppInfo &app, const AXWindowInfo &window,
                                                           const ComputerLease &lease);
// The page rule of a browser window; other applications pass with nothing.
ComputerResult<std::optional<QString>> checkPage(Op &op, const RunningAppInfo &app, const AXWindowInfo &window,
                                                 const ComputerLease &lease);
// One element of an observation, as the agent sees it.
ComputerJSON elementObject(const QString &ref, const AXElementInfo &info);

// The result of an input, with a fresh observation when asked.
Body finishInput(Op &op, QString taskId, QString bundleId, ComputerStatus status, std::optional<QString> message,
                 bool observe);

// Element actions.
Body act(ComputerBroker &broker, Params params, CancelToken token);
// Whether the action needs approval; refusals are errors.
ComputerResult<bool> decide(Op &op, ElementAction action, const AXElementInfo &info, const std::optional<QString> &text,
                            const QString &bundleId);
ComputerResult<AXElementInfo> liveElement(Op &op, const SnapshotElement &element, const AXWindowInfo &window,
                                          bool allowHidden);
QCoro::Task<OperationResult<Outcome>> perform(Op &op, ElementAction action, AXHandle handle, AXElementInfo info,
                                              std::optional<QString> text, RunningAppInfo app, AXWindowInfo window);
QCoro::Task<OperationResult<bool>> waitForValue(Op &op, QString value, AXHandle handle);
// milliseconds < 0: the configuration's focus window.
QCoro::Task<OperationResult<Outcome>> focusOutcome(Op &op, AXHandle handle, AXElementInfo info, RunningAppInfo app,
                                                   int milliseconds = -1);
// Focus through accessibility, else a click on the element's centre; confirmed by where the focus is.
QCoro::Task<OperationResult<Outcome>> giveFocus(Op &op, AXHandle handle, AXElementInfo info, RunningAppInfo app,
                                                AXWindowInfo window);
// The folder a file-manager "open" action on the element leads to.
std::optional<QUrl> folderToOpen(Op &op, const AXElementInfo &info, const QString &action, const QString &bundleId);

// Approvals.
Body approve(ComputerBroker &broker, Params params, CancelToken token);
ComputerResult<void> windowStill(Op &op, const AXWindowInfo &window, const RunningAppInfo &app, const ComputerLease &lease);
// Where the cursor cue goes for a focused element.
std::optional<QPointF> focusCuePoint(const AXElementInfo &info);

// Typing.
Body type(ComputerBroker &broker, Params params, CancelToken token);
Body typeText(Op &op, Params params, std::optional<ApprovalTarget> approved);
// Text as keys to a window that shows nothing to accessibility.
Body typeKeysOnly(Op &op, QString taskId, RunningAppInfo app, AXWindowInfo window, QString text,
                  std::optional<ApprovalTarget> approved);
ComputerResult<bool> navigationAddress(Op &op, const ComputerLease &lease, const std::optional<QString> &destination);
ComputerResult<std::pair<RunningAppInfo, AXWindowInfo>> currentTarget(Op &op, const ComputerLease &lease, bool newBrowserTab);
ComputerResult<void> checkKeyboardWindow(Op &op, const RunningAppInfo &app, const AXWindowInfo &window);
// Whether the window takes keys at all: one turned off under a modal dialog does not.
ComputerResult<void> windowTakesKeys(Op &op, const RunningAppInfo &app, const AXWindowInfo &window);
// The value a field should show once the text replaces its selection (UTF-16 ranges).
std::optional<QString> expectedValue(const std::optional<QString> &before, const std::optional<TextRange> &range,
                                     const QString &inserting);
// How much text the field shows between what was typed into it (`typed`, its whole text up to the
// caret) and the text after the caret before typing (`tail`), unselected. A field that completes a
// name (a file chooser's) adds the rest selected, for the next keys to replace; a chunk that goes in
// while it does leaves that rest behind. A selected completion is no stray: keys leave it too.
std::optional<qsizetype> strayText(const std::optional<QString> &value, const std::optional<TextRange> &selection,
                                   const QString &typed, const QString &tail);

// Keys.
Body key(ComputerBroker &broker, Params params, CancelToken token);
QCoro::Task<OperationResult<Outcome>> performKey(Op &op, Keystroke keystroke, RunningAppInfo app, AXWindowInfo window,
                                                 ComputerLease lease, std::optional<ApprovalPayload::Value> approval);
// A canonical key form as the user reads it in a summary ("Ctrl+Shift+T").
QString keyName(const QString &canonical);

// Scrolling and point clicks.
struct PointTarget {
    AXHandle handle;
    AXElementInfo info;
    QString role;
    QString label; // at most 160 characters
    bool consequential = false;
};
Body scroll(ComputerBroker &broker, Params params, CancelToken token);
Body clickPoint(ComputerBroker &broker, Params params, CancelToken token);
ComputerResult<PointTarget> controlAtPoint(Op &op, const QPointF &point, const RunningAppInfo &app, const AXWindowInfo &window);
std::optional<PointTarget> clickTarget(Op &op, const AXHandle &element);
// Focuses, presses or, failing both, clicks the control at the point.
QCoro::Task<OperationResult<Outcome>> actAtPoint(Op &op, PointTarget target, QPointF point, RunningAppInfo app,
                                                 AXWindowInfo window);

// Opening, waiting and capturing.
Body openURL(ComputerBroker &broker, Params params, CancelToken token);
Body openApp(ComputerBroker &broker, Params params, CancelToken token);
Body wait(ComputerBroker &broker, Params params, CancelToken token);
Body capture(ComputerBroker &broker, Params params, CancelToken token);
QCoro::Task<OperationResult<void>> followNewWindow(Op &op, RunningAppInfo app, std::vector<AXWindowInfo> previous);

// File-manager copy, paste and move.
// The verified folder of a file-manager window; adapter failures read as a copy or paste, or as a move.
QCoro::Task<OperationResult<QUrl>> finderFolder(Op &op, AXWindowInfo window, RunningAppInfo app, ComputerLease lease,
                                                bool moving);
ComputerResult<FinderMoveReceipt> moveReceipt(Op &op, const ComputerLease &lease);
ComputerResult<FinderItemIdentity> moveDestination(Op &op, const QUrl &folder, const AXWindowInfo &window,
                                                   const RunningAppInfo &app);
QCoro::Task<OperationResult<Outcome>> finderClipboard(Op &op, Keystroke keystroke, AXWindowInfo window, RunningAppInfo app,
                                                      ComputerLease lease, std::optional<ApprovalPayload::Value> approval);
ComputerError finderError(const FinderClipboardError &error, bool moving);
// The three keys that go to the file-manager clipboard handling.
bool isFinderClipboardKey(const QString &canonical);

// Shared lookups.
bool belongsToWindow(Op &op, const AXHandle &element, const AXWindowInfo &window);
bool isInside(Op &op, const AXHandle &hit, const AXHandle &target);
std::optional<AXHandle> treeElement(Op &op, const QPointF &point, const RunningAppInfo &app, const AXWindowInfo &window);
void bindFinderFolder(Op &op, const QUrl &folder, const AXWindowInfo &window);
QCoro::Task<OperationResult<bool>> followFolder(Op &op, QUrl folder, RunningAppInfo app);
// A directory URL of a local path.
QUrl directoryURL(const QString &path);

} // namespace marl::operations
