#include "Meetings/MeetingCallTracker.h"

namespace marl {

namespace {

double secondsBetween(const QDateTime &from, const QDateTime &to)
{
    return double(from.msecsTo(to)) / 1000.0;
}

bool sameEvent(const MeetingEvent &a, const MeetingEvent &b)
{
    return a.id == b.id && a.start == b.start;
}

} // namespace

std::optional<MeetingCallApp> MeetingCallTracker::recordingApp() const
{
    if (!tied)
        return std::nullopt;
    return tied->app;
}

MeetingCallTracker::Outcome MeetingCallTracker::read(const QList<MeetingCall> &calls, const QSet<QString> &onMic,
                                                     const QDateTime &now, bool recording, bool canOffer,
                                                     bool stopWhenCallEnds, const QDateTime &lastSound)
{
    Outcome outcome;

    for (auto it = seen.begin(); it != seen.end();) {
        if (secondsBetween(it.value(), now) >= MeetingCalls::keyMemory)
            it = seen.erase(it);
        else
            ++it;
    }
    for (auto it = dismissed.begin(); it != dismissed.end();)
        it = seen.contains(*it) ? std::next(it) : dismissed.erase(it);
    for (auto it = notified.begin(); it != notified.end();)
        it = seen.contains(*it) ? std::next(it) : notified.erase(it);
    for (auto it = lastCallByApp.begin(); it != lastCallByApp.end();)
        it = seen.contains(it.value().key) ? std::next(it) : lastCallByApp.erase(it);

    QList<MeetingCall> resolved;
    resolved.reserve(calls.size());
    for (const MeetingCall &call : calls) {
        MeetingCall r = call;
        const auto prev = lastCallByApp.constFind(call.app.id);
        if (prev != lastCallByApp.cend()
            && (!prev->event || !call.event || sameEvent(*prev->event, *call.event))) {
            r.key = prev->key;
            if (!call.event)
                r.event = prev->event;
        }
        lastCallByApp.insert(call.app.id, r);
        seen.insert(r.key, now);
        resolved.append(r);
    }

    if (recording) {
        offer.reset();
        if (keptRecording)
            return outcome;
        if (!tied && !resolved.isEmpty()) {
            tied = Tied{resolved.first().app, false, now};
            outcome.tied = resolved.first().app;
        }
        if (tied) {
            if (onMic.contains(tied->app.id)) {
                tied->lastOnMic = now;
                if (asked) {
                    asked = false;
                    outcome.withdrawAsk = true;
                }
            } else {
                const double appGoneFor = secondsBetween(tied->lastOnMic, now);
                const double quietFor = secondsBetween(lastSound, now);
                if (tied->fromOffer && stopWhenCallEnds) {
                    if (MeetingCalls::callEnded(appGoneFor, quietFor)) {
                        outcome.stop = tied->app;
                        tied.reset();
                    }
                } else if (!asked && MeetingCalls::shouldAskToStop(appGoneFor, quietFor)) {
                    asked = true;
                    outcome.ask = tied->app;
                }
            }
        }
        return outcome;
    }

    if (canOffer) {
        offer.reset();
        for (const MeetingCall &call : resolved) {
            if (!dismissed.contains(call.key)) {
                offer = call;
                break;
            }
        }
        if (offer && !notified.contains(offer->key)) {
            notified.insert(offer->key);
            outcome.notify = offer;
        }
        outcome.offer = offer;
        return outcome;
    }

    offer.reset();
    return outcome;
}

void MeetingCallTracker::startRecording(const std::optional<MeetingCall> &call, const QDateTime &at)
{
    keptRecording = false;
    if (call)
        tied = Tied{call->app, true, at};
    else
        tied.reset();
    offer.reset();
    asked = false;
}

void MeetingCallTracker::stopRecording()
{
    tied.reset();
    asked = false;
}

void MeetingCallTracker::dismiss()
{
    if (offer)
        dismissed.insert(offer->key);
    offer.reset();
}

void MeetingCallTracker::keepRecording()
{
    keptRecording = true;
    tied.reset();
    asked = false;
}

} // namespace marl
