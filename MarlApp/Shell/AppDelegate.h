#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include <functional>

namespace marl {

class AppModel;
class MandatoryUpdater;
class NotificationCenter;

// Ties launch, reopening, quitting and notification answers to the application model and the
// mandatory updater. The model starts only once an update check found this build current, and
// quitting waits for the model to restore this Mac; the model may refuse, and then the
// application keeps running.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    enum class TerminateReply { cancel, now, later };

    explicit AppDelegate(AppModel &model, QObject *parent = nullptr);

    // Installs the updater's callbacks and starts it.
    void didFinishLaunching();

    // New work (chats, dictation, meetings) is allowed unless a started updater blocks it.
    static bool allowsNewWork(const MandatoryUpdater &updates);
    bool allowsNewWork() const;

    bool shouldTerminateAfterLastWindowClosed() const { return false; }
    bool shouldHandleReopen(bool hasVisibleWindows);

    // The one way to quit (menu, tray, shortcut, SIGTERM, end of session). `later` is answered
    // through terminationAnswered once the model has prepared (or refused).
    TerminateReply shouldTerminate();
    // The desktop session is ending and will not wait for a refusal: the model restores the
    // computer and stops, then the application ends, whatever a quit in progress answers.
    void sessionEnding();
    bool quitting() const { return m_quitting; }

    // A notification was answered: `action` is the chosen action (or the default action).
    void notificationResponse(const QString &action, const QVariantMap &userInfo);
    // Answers from the desktop's notifications reach notificationResponse; `userInfo` finds what a
    // notification was posted with (its page, its meeting token) by the notification's identifier.
    void receiveNotifications(NotificationCenter &center,
                              std::function<QVariantMap(const QString &identifier)> userInfo = {});

    // Sends the queued analytics before the application ends (set by the application); the end
    // waits for it.
    std::function<QCoro::Task<void>()> flushAnalytics;

signals:
    void terminationAnswered(bool terminate);
    // The application may end now (after `now`, or a `later` answered with true).
    void quitApproved();

private:
    void finishQuit(bool prepared);
    // Flushes, then approves the end (and answers a pending quit first when `answer` is set).
    void endAfterFlush(bool answer);

    AppModel &m_model;
    bool m_quitting = false;
    bool m_sessionEnding = false;
};

} // namespace marl
