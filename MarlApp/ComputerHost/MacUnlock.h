#pragma once

#include "Analytics/MacAnalyticsEvent.h"
#include "Analytics/MacAnalyticsValue.h"
#include "Broker/BrokerProtocol.h"
#include "Broker/DesktopCondition.h"
#include "ComputerHost/MacUnlockSystem.h"
#include "ComputerHost/TaskDisplayPreparing.h"
#include "Environment/SessionStoring.h"
#include "Runtime/CancelToken.h"

#include <QDateTime>
#include <QObject>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace marl {

class Clock;
class Waker;

// Which broker replies mean the computer is locked or its screen is off for a task.
namespace MacUnlockPolicy {
std::optional<DesktopCondition> blocked(const BrokerRequest &request, const BrokerResponse &response);
}

// Unlocking the computer for a computer task: once the user has turned it on (their login
// password checked once), a task refused because the screen is locked or off makes one attempt
// in the background to wake a screen and take the lock screen away through the session
// manager; the computer is locked again after the task. No password is kept or typed: the
// secret item holds only a marker that the check passed. Main thread; waits on the clock.
class MacUnlock : public QObject {
    Q_OBJECT
public:
    // unlocked: the lock screen went away after this feature asked; requested: the session took
    // the request but was not seen to unlock in time (it may still), so a lock is owed as well;
    // woke: only the display resources are held.
    enum class Opened { unlocked, woke, requested };

    static constexpr std::chrono::milliseconds defaultRelockGrace{30'000};
    static constexpr std::chrono::milliseconds defaultLeaseTimeout{120'000};
    static constexpr std::chrono::milliseconds relockRetry{30'000};
    // How long a quit waits for a requested unlock still unseen to be carried out before it locks.
    static constexpr std::chrono::milliseconds requestedUnlockPoll{250};
    static constexpr int requestedUnlockPolls = 40;
    static constexpr std::chrono::seconds screenRetry{60};
    static constexpr std::chrono::seconds passwordRetry{120};
    // What the secret item holds once the password check has passed.
    static inline const QByteArray marker = QByteArrayLiteral("checked");

    struct Options {
        std::function<void(MacAnalyticsEvent, const MacAnalyticsProperties &)> capture;
        QString loginName;
        std::chrono::milliseconds relockGrace = defaultRelockGrace;
        std::chrono::milliseconds leaseTimeout = defaultLeaseTimeout;
    };

    // `store` is the secret item of the marker (owned); `taskDisplay` makes a screen available
    // (not owned; none: waking is all there is) and, like `clock`, outlives the model.
    MacUnlock(std::unique_ptr<SessionStoring> store, std::shared_ptr<MacUnlockSystem> system,
              TaskDisplayPreparing *taskDisplay, Clock &clock, Options options, QObject *parent = nullptr);
    ~MacUnlock() override;

    // The application's secret item: service = the bundle identifier + ".unlock", account = the
    // login name.
    static std::unique_ptr<SessionStoring> keychain();
    static QString keychainService();

    bool hasPassword() const { return m_hasPassword; }
    bool saving() const { return m_saving; }
    const std::optional<QString> &note() const { return m_note; }
    bool noteIsProblem() const { return m_noteIsProblem; }
    const QString &loginName() const { return m_options.loginName; }

    // Checks the password and, when it is the user's, turns unlocking on. The password is
    // dropped when the check ends.
    QCoro::Task<void> save(QString password);
    void remove();
    // A request was refused for this condition; true when an attempt started.
    bool taskBlocked(DesktopCondition condition);
    void leaseChanged(bool active);
    // Calls off an attempt and a pending re-lock, forgets the lease and locks again at once a
    // computer this feature opened.
    QCoro::Task<void> shutdown();
    // True when nothing is left unlocked by this feature.
    QCoro::Task<bool> prepareToQuit();

    // For tests: what is held.
    bool busy() const { return m_busy; }
    std::optional<Opened> opened() const { return m_opened; }
    std::optional<quint32> displayHold() const { return m_display; }
    bool relockPending() const { return m_relock != 0; }

signals:
    void hasPasswordChanged();
    void savingChanged();
    void noteChanged();

private:
    QCoro::Task<void> open(bool unlock, std::shared_ptr<CancelSource> attempt, std::shared_ptr<Waker> done);
    QCoro::Task<void> handle(LockScreenOutcome outcome, bool cancelled);
    void scheduleClose(std::chrono::milliseconds after);
    QCoro::Task<void> close(bool now);
    void releaseDisplay();
    void holdDisplay();
    void cancelRelock();
    bool owesLock() const { return m_opened == Opened::unlocked || m_opened == Opened::requested; }
    void setHasPassword(bool value);
    void setSaving(bool value);
    void setNote(std::optional<QString> note, bool problem);
    void capture(const MacAnalyticsValue &action, const MacAnalyticsValue &outcome);
    QString timeText() const;

    std::unique_ptr<SessionStoring> m_store;
    std::shared_ptr<MacUnlockSystem> m_system;
    TaskDisplayPreparing *m_taskDisplay;
    Clock &m_clock;
    Options m_options;

    bool m_hasPassword = false;
    bool m_saving = false;
    std::optional<QString> m_note;
    bool m_noteIsProblem = false;

    bool m_busy = false;
    qint64 m_failures = 0;
    std::optional<QDateTime> m_retryAfter;
    bool m_retryNever = false;
    std::optional<Opened> m_opened;
    bool m_leaseActive = false;
    std::optional<quint32> m_display;
    quint64 m_relock = 0;
    std::shared_ptr<CancelSource> m_attempt;
    std::shared_ptr<Waker> m_attemptDone;
    // One re-lock at a time; a second waits for the first.
    std::shared_ptr<Waker> m_closing;
};

} // namespace marl
