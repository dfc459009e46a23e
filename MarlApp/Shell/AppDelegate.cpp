/*
 * Routes launch, quit, session end and notification answers between the application model and the
 * updater. Launch installs the updater's callbacks before starting it, and their answers start,
 * stop or resume the model. Both ways of ending share two flags: m_quitting lets one preparation
 * run at a time, and m_sessionEnding overrules a refused quit. Either way leads through the
 * analytics flush to quitApproved. The asynchronous steps hold QPointers, because the model or the
 * delegate may be destroyed while a step is suspended.
 */
#include "Shell/AppDelegate.h"

#include "AppModel/AppModel.h"
#include "Chat/MarlChatStore.h"
#include "Meetings/MeetingRecorder.h"
#include "Notifications/NotificationCenter.h"
#include "Updates/MandatoryUpdater.h"

namespace marl {

namespace {

QCoro::Task<> startModel(QPointer<AppModel> model)
{
    if (model)
        co_await model->start();
}

QCoro::Task<> requireUpdate(QPointer<AppModel> model)
{
    if (model)
        co_await model->requireUpdate();
}

QCoro::Task<bool> prepareRequiredUpdate(QPointer<AppModel> model)
{
    if (!model)
        co_return false;
    co_return co_await model->prepareRequiredUpdate();
}

QCoro::Task<> backToWork(QPointer<AppModel> model)
{
    if (model)
        co_await model->updateInstallFailed();
}

// A model that is already gone counts as prepared, since nothing is left to refuse. The delegate
// is checked after the wait, as it may have died meanwhile.
QCoro::Task<> prepareQuit(QPointer<AppDelegate> delegate, QPointer<AppModel> model,
                          std::function<void(bool)> done)
{
    const bool prepared = model ? co_await model->prepareToQuit(true) : true;
    if (delegate)
        done(prepared);
}

QCoro::Task<> endSession(QPointer<AppDelegate> delegate, QPointer<AppModel> model, std::function<void()> done)
{
    if (model)
        co_await model->prepareForSessionEnd();
    if (delegate)
        done();
}

// Both functions are taken by value, so the coroutine's frame keeps the flush closure alive while
// its task is suspended. With no flush set, `then` runs at once.
QCoro::Task<> flushThen(std::function<QCoro::Task<void>()> flush, std::function<void()> then)
{
    if (flush)
        co_await flush();
    then();
}

} // namespace

AppDelegate::AppDelegate(AppModel &model, QObject *parent)
    : QObject(parent), m_model(model)
{
}

void AppDelegate::didFinishLaunching()
{
    MandatoryUpdater *updates = m_model.updates();
    QPointer<AppModel> model(&m_model);
    // The task is dropped here: a QCoro task starts when called and runs on without its handle.
    // The callbacks below return theirs, so the updater can await them.
    updates->onCurrent = [model] { startModel(model); };
    updates->onRequired = [model] { return requireUpdate(model); };
    updates->prepareInstallation = [model] { return prepareRequiredUpdate(model); };
    updates->onInstallationAbandoned = [model] { return backToWork(model); };
    // Asked afresh on each call; an empty blocker text or a destroyed model means nothing stands
    // in the way.
    updates->installationBlocker = [model]() -> std::optional<QString> {
        if (!model || model->updateBlocker().isEmpty())
            return std::nullopt;
        return model->updateBlocker();
    };
    // A required update holds back new chats and recordings; dictation follows when it is built.
    QPointer<MandatoryUpdater> gate(updates);
    if (MarlChatStore *chat = m_model.chat())
        chat->allowsNewWork = [gate] { return !gate || allowsNewWork(*gate); };
    if (MeetingRecorder *meetings = m_model.meetings())
        meetings->allowsNewWork = [gate] { return !gate || allowsNewWork(*gate); };
    updates->start();
}

bool AppDelegate::allowsNewWork(const MandatoryUpdater &updates)
{
    // An updater that has not started never blocks, whatever blocksWork() says.
    return !updates.started() || !updates.blocksWork();
}

bool AppDelegate::allowsNewWork() const
{
    return allowsNewWork(*m_model.updates());
}

bool AppDelegate::shouldHandleReopen(bool hasVisibleWindows)
{
    if (!hasVisibleWindows)
        m_model.showMainWindow();
    return true;
}

AppDelegate::TerminateReply AppDelegate::shouldTerminate()
{
    // A repeated request joins the quit under way instead of preparing the model twice.
    if (m_quitting)
        return TerminateReply::later;
    m_quitting = true;
    m_model.updates()->setQuitRequested(true);
    // The model is already prepared, so it cannot refuse; `now` is itself the answer, hence false:
    // only quitApproved follows.
    if (m_model.preparedForUpdate()) {
        endAfterFlush(false);
        return TerminateReply::now;
    }
    QPointer<AppDelegate> self(this);
    prepareQuit(self, QPointer<AppModel>(&m_model), [self](bool prepared) {
        if (self)
            self->finishQuit(prepared);
    });
    return TerminateReply::later;
}

void AppDelegate::sessionEnding()
{
    if (m_sessionEnding)
        return;
    // Set before the model prepares, so a quit still waiting for its answer finds it in finishQuit
    // and stands back.
    m_sessionEnding = true;
    m_quitting = true;
    m_model.updates()->setQuitRequested(true);
    QPointer<AppDelegate> self(this);
    endSession(self, QPointer<AppModel>(&m_model), [self] {
        if (self)
            self->endAfterFlush(false);
    });
}

void AppDelegate::finishQuit(bool prepared)
{
    if (m_sessionEnding)
        return; // the end of the session decides now; a refusal cannot keep the application running
    if (prepared) {
        endAfterFlush(true);
        return;
    }
    // After a refusal the flag must drop, or each later shouldTerminate would return `later` with
    // no preparation behind it. The updater hears that the quit is off before it is told to begin
    // installing.
    m_quitting = false;
    m_model.updates()->setQuitRequested(false);
    m_model.updates()->beginInstallation();
    emit terminationAnswered(false);
}

void AppDelegate::endAfterFlush(bool answer)
{
    QPointer<AppDelegate> self(this);
    flushThen(flushAnalytics, [self, answer] {
        if (!self)
            return;
        if (answer)
            emit self->terminationAnswered(true);
        emit self->quitApproved();
    });
}

void AppDelegate::notificationResponse(const QString &action, const QVariantMap &userInfo)
{
    static const QStringList meetingActions{QStringLiteral("meeting.record"), QStringLiteral("meeting.notNow"),
                                            QStringLiteral("meeting.stop"), QStringLiteral("meeting.keep")};
    if (meetingActions.contains(action)) {
        // The meeting recorder answers its own prompts; the token ties the answer to its offer.
        const QVariant token = userInfo.value(QStringLiteral("meetingActionToken"));
        // The exact type is tested because toString would also convert other values: a number 7
        // would pass as "7". A meeting action without a string token is dropped, and no window
        // opens.
        if (token.metaType() == QMetaType::fromType<QString>())
            emit m_model.meetingNotificationAnswered(action, token.toString());
        return;
    }
    const QVariant page = userInfo.value(QStringLiteral("page"));
    if (page.metaType() == QMetaType::fromType<QString>()) {
        // An unknown page name leaves the current page as it is; the window is still shown.
        if (const auto selected = appPageFromRaw(page.toString()))
            m_model.setPage(*selected);
    }
    m_model.showMainWindow();
}

} // namespace marl

namespace marl {

void AppDelegate::receiveNotifications(NotificationCenter &center,
                                       std::function<QVariantMap(const QString &identifier)> userInfo)
{
    connect(&center, &NotificationCenter::actionInvoked, this,
            [this, userInfo](const QString &identifier, const QString &action) {
                // Without a lookup the map is empty: a meeting action is then ignored, and any
                // other just shows the window.
                notificationResponse(action, userInfo ? userInfo(identifier) : QVariantMap());
            });
}

} // namespace marl
