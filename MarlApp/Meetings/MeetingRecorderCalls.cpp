/*
 * Turns readings of the calls on this computer into an offer to record, a question once a call has
 * ended, or an automatic stop, and carries out the user's answers. handle gives each reading to
 * m_tracker and applies the outcome; answers return through the prompt callbacks or
 * notificationAnswered, and count only if they carry the token of the current offer or the id of
 * the current recording. Longer work runs in static coroutines holding a QPointer, which is
 * checked again before the recorder is used after a wait. currentEvent answers from a calendar
 * list that a separate task refills.
 */
#include "Meetings/MeetingRecorder.h"

#include "Analytics/Notifier.h"
#include "Meetings/MeetingCallPrompting.h"
#include "Meetings/MeetingNotifications.h"
#include "Meetings/MeetingRecorderPrivate.h"
#include "Runtime/Text.h"

namespace marl {

using namespace std::chrono_literals;
using namespace meeting_recorder;

namespace {

// Two empty results compare equal, so having no offer both before and after a reading counts as no
// change.
std::optional<QString> keyOf(const std::optional<MeetingCall> &call)
{
    return call ? std::optional<QString>(call->key) : std::nullopt;
}

} // namespace

void MeetingRecorder::handle(const MeetingCallWatcher::Reading &reading)
{
    // A start or a stop in progress: the reading is dropped whole.
    if (m_phase == Phase::starting || m_phase == Phase::stopping)
        return;
    const QDateTime now = clock().now();
    const bool recording = m_phase == Phase::recording;
    const bool canOffer = m_offerToRecord && isSignedIn() && allowsNewWork();
    // The tracker decides and this method only applies the result. The offer is settled before
    // notify is handled, because the prompt and the notification both carry the token set here.
    const MeetingCallTracker::Outcome outcome =
        m_tracker.read(reading.calls, reading.onMic, now, recording, canOffer, m_stopWhenCallEnds, m_lastSound);

    // Going from no offer to call A makes a token; A to B hides the prompt and makes another, so
    // answers meant for A no longer match; A to A keeps the token and leaves an open prompt
    // usable.
    if (keyOf(m_offer) != keyOf(outcome.offer)) {
        hideCallPrompt();
        setOfferToken(outcome.offer ? std::optional<QString>(QUuid::createUuid().toString(QUuid::WithoutBraces)) : std::nullopt);
        if (!outcome.offer)
            removeNotification(offerNotification);
    }
    // Under the same key a changed event or name updates the offer without a new token.
    setOffer(outcome.offer);

    if (const auto &notify = outcome.notify) {
        if (m_offerToRecord && m_preferPopup) {
            presentCallPrompt(*notify);
            action(MacAnalyticsValue::callOffer, MacAnalyticsValue::shown, MacAnalyticsValue::popup);
        } else if (m_offerToRecord) {
            action(MacAnalyticsValue::callOffer, MacAnalyticsValue::shown, MacAnalyticsValue::notification);
            // An event titled "Standup" in an app named "Calls" gives "Standup · Calls"; with no
            // event, or an untitled one, it is "Calls call started".
            const QString title = notify->event && !notify->event->title.isEmpty()
                                      ? notify->event->title + QStringLiteral(" \u00B7 ") + notify->app.name
                                      : notify->app.name + QStringLiteral(" call started");
            QVariantMap extra;
            if (m_offerToken)
                extra.insert(QStringLiteral("meetingActionToken"), *m_offerToken);
            post(offerNotification, Notifier::meetingOfferCategory, title,
                 QStringLiteral("Record it with Marl? Let the people on the call know you're recording."), extra);
        }
    }
    // The app name is filled in only while the meeting has none, so a later tie does not replace
    // it.
    if (outcome.tied && m_recordingID) {
        const auto listed = meeting(*m_recordingID);
        if (listed && !listed->app) {
            const QString name = outcome.tied->name;
            update(*m_recordingID, std::nullopt, SaveTiming::soon, [&name](Meeting &m) { m.app = name; });
        }
    }
    // Withdrawal comes before a new question, so if one outcome holds both, the question is what
    // remains.
    if (outcome.withdrawAsk) {
        setCallEnded(false);
        removeNotification(endedNotification);
    }
    if (const auto &ask = outcome.ask) {
        setCallEnded(true);
        action(MacAnalyticsValue::callEnded, MacAnalyticsValue::shown);
        QVariantMap extra;
        // The recording's id serves as the token here, which ties the answer to this recording and
        // not to a later one.
        if (m_recordingID)
            extra.insert(QStringLiteral("meetingActionToken"), *m_recordingID);
        post(endedNotification, Notifier::meetingEndedCategory, QStringLiteral("The ") + ask->name + QStringLiteral(" call ended"),
             QStringLiteral("Marl is still recording. Stop the recording to get the notes."), extra);
    }
    if (const auto &stopped = outcome.stop)
        autoStop(*stopped);
}

void MeetingRecorder::presentCallPrompt(const MeetingCall &call)
{
    if (!m_offerToken || !m_callPrompt)
        return;
    const QString token = *m_offerToken;
    // The card can outlive both the recorder and the offer: the QPointer turns null with the
    // recorder, and the copied token lets promptAnswered spot an old offer.
    QPointer<MeetingRecorder> self(this);
    m_callPrompt->show(
        call,
        [self, token] {
            if (self)
                self->promptAnswered(token, true);
        },
        [self, token] {
            if (self)
                self->promptAnswered(token, false);
        });
}

void MeetingRecorder::promptAnswered(const QString &token, bool record)
{
    // A card left from an earlier offer, or from before the switch to notifications, does nothing.
    if (m_offerToken != token || !m_offerToRecord || !m_preferPopup)
        return;
    if (record)
        acceptOffer(MacAnalyticsValue::popup);
    else
        dismissOffer(MacAnalyticsValue::popup);
}

void MeetingRecorder::hideCallPrompt()
{
    if (m_callPrompt)
        m_callPrompt->hide();
}

QCoro::Task<void> MeetingRecorder::acceptOffer(MacAnalyticsValue source)
{
    return acceptTask(QPointer<MeetingRecorder>(this), source);
}

QCoro::Task<void> MeetingRecorder::acceptTask(QPointer<MeetingRecorder> self, MacAnalyticsValue source)
{
    if (!self || !self->m_offer)
        co_return;
    // Copied first, since setOffer below clears m_offer. Clearing the offer before recording
    // starts also means a second acceptance finds nothing and returns.
    const MeetingCall call = *self->m_offer;
    self->hideCallPrompt();
    self->setOfferToken(std::nullopt);
    self->setOffer(std::nullopt);
    self->removeNotification(offerNotification);
    self->action(MacAnalyticsValue::callOffer, MacAnalyticsValue::accepted, source);
    co_await self->record(call);
}

void MeetingRecorder::dismissOffer(MacAnalyticsValue source)
{
    // The tracker has to be told as well; clearing only the fields here would leave it unaware of
    // the refusal.
    m_tracker.dismiss();
    hideCallPrompt();
    setOfferToken(std::nullopt);
    setOffer(std::nullopt);
    removeNotification(offerNotification);
    action(MacAnalyticsValue::callOffer, MacAnalyticsValue::dismissed, source);
}

void MeetingRecorder::acceptOfferFrom(const QString &source)
{
    // A source text that fromRaw does not recognise is counted as coming from the app.
    acceptOffer(MacAnalyticsValue::fromRaw(source).value_or(MacAnalyticsValue::app));
}

void MeetingRecorder::dismissOfferFrom(const QString &source)
{
    dismissOffer(MacAnalyticsValue::fromRaw(source).value_or(MacAnalyticsValue::app));
}

void MeetingRecorder::keepRecordingAfterCall()
{
    m_tracker.keepRecording();
    setCallEnded(false);
    action(MacAnalyticsValue::callEnded, MacAnalyticsValue::kept);
    removeNotification(endedNotification);
}

void MeetingRecorder::notificationAnswered(const QString &action, const QString &token)
{
    // Offer answers are matched against the offer token, and call-ended answers against the
    // recording id. The latter also need m_callEnded, so a button pressed after the question was
    // withdrawn does nothing.
    if (action == Notifier::recordAction || action == Notifier::notNowAction) {
        if (!m_offerToken || *m_offerToken != token)
            return;
        if (action == Notifier::recordAction)
            acceptOffer(MacAnalyticsValue::notification);
        else
            dismissOffer(MacAnalyticsValue::notification);
        return;
    }
    if (action == Notifier::stopAction || action == Notifier::keepAction) {
        if (!m_recordingID || *m_recordingID != token || !m_callEnded)
            return;
        if (action == Notifier::stopAction)
            stop();
        else
            keepRecordingAfterCall();
    }
}

void MeetingRecorder::autoStop(const MeetingCallApp &app)
{
    if (m_phase != Phase::recording || !m_recordingID)
        return;
    action(MacAnalyticsValue::autoStop, MacAnalyticsValue::completed);
    // The id, generation and app are passed by value, so the task keeps what held at this moment
    // even if the members change while it waits.
    autoStopTask(QPointer<MeetingRecorder>(this), *m_recordingID, m_accountGeneration, app);
}

QCoro::Task<void> MeetingRecorder::autoStopTask(QPointer<MeetingRecorder> self, QString id, QUuid generation, MeetingCallApp app)
{
    if (!self || self->m_recordingID != id)
        co_return;
    co_await self->stop();
    // Stopping can take a while. If the recorder is gone or the account generation has changed by
    // then, the notification is dropped.
    if (!self || self->m_accountGeneration != generation)
        co_return;
    self->post(stoppedNotification, QString(), QStringLiteral("Recording stopped"),
               QStringLiteral("The ") + app.name + QStringLiteral(" call ended. Marl is writing the notes."), {});
}

void MeetingRecorder::resetCallState()
{
    m_tracker.stopRecording();
    setCallEnded(false);
    setPausedValue(false);
    setMicMutedValue(false);
    m_watcher.interval = 3000ms;
    removeNotification(endedNotification);
}

std::optional<MeetingEvent> MeetingRecorder::currentEvent()
{
    if (previewMode)
        return std::nullopt;
    const QDateTime now = clock().now();
    // An invalid time means no refresh has been set yet, so one is due. After a load begun at
    // 10:00:00, 10:01:59 is too early and 10:02:00 is due.
    const bool due = !m_nextCalendarRefresh.isValid() || now >= m_nextCalendarRefresh;
    if (m_accountOwner && loadCalendar && !m_calendarTask && due) {
        m_nextCalendarRefresh = now.addSecs(120);
        // The old events go at once, so until the load delivers, the lookup below works on an
        // empty list.
        setCalendarEvents({});
        const FlightPtr load = flight();
        // Set before the task is started: a QCoro task runs immediately up to its first real wait,
        // so a load that finishes at once must already find its flight here to clear it.
        m_calendarTask = load;
        calendarTask(QPointer<MeetingRecorder>(this), *m_accountOwner, m_accountGeneration, load);
    }
    return MeetingCalls::event(m_calendarEvents, now);
}

QCoro::Task<void> MeetingRecorder::calendarTask(QPointer<MeetingRecorder> self, QString owner, QUuid generation, FlightPtr flight)
{
    Done done{flight};
    // A local copy keeps the callable alive during the wait even if the recorder is destroyed.
    const LoadCalendar load = self->loadCalendar;
    const auto result = co_await load(owner);
    // A result for an earlier account generation or a cancelled flight is dropped, so one
    // account's events do not show up under another.
    if (!self || self->m_accountGeneration != generation || flight->cancelled())
        co_return;
    // Only this load's own entry is cleared; a newer flight stays registered.
    if (self->m_calendarTask == flight)
        self->m_calendarTask.reset();
    if (result) {
        self->setCalendarConnected(result->connected);
        self->setCalendarEvents(result->events);
    } else {
        // Not tried again before the next refresh time.
        self->setCalendarConnected(std::nullopt);
        self->setCalendarEvents({});
    }
}

void MeetingRecorder::post(const QString &identifier, const QString &category, const QString &title, const QString &body,
                           const QVariantMap &extra)
{
    MeetingNotifications *center = m_environment.notifications;
    if (!center || !center->available())
        return;
    QVariantMap info = extra;
    // Inserted last, so it replaces any "page" entry the caller put in extra.
    info.insert(QStringLiteral("page"), QStringLiteral("meetings"));
    // Only the body is shortened; the title goes through whole.
    center->post(MeetingNotification{identifier, category, title, text::graphemePrefix(body, maxNotificationBody), info});
}

void MeetingRecorder::removeNotification(const QString &identifier)
{
    MeetingNotifications *center = m_environment.notifications;
    if (center && center->available())
        center->remove(identifier);
}

} // namespace marl
