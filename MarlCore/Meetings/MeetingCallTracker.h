#pragma once

#include "Meetings/MeetingCalls.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <optional>

namespace marl {

// The decision core of call detection: turns each reading of the call watcher into what to
// offer, announce, tie, ask about or stop. It has no clock; the caller passes the time.
struct MeetingCallTracker {
    struct Tied {
        MeetingCallApp app;
        bool fromOffer = false; // the recording was started for this call
        QDateTime lastOnMic;

        bool operator==(const Tied &) const = default;
    };

    struct Outcome {
        std::optional<MeetingCall> offer;   // on offer after this reading
        std::optional<MeetingCall> notify;  // announce now; once per key
        std::optional<MeetingCallApp> tied; // the running recording was just tied to it
        std::optional<MeetingCallApp> stop; // its call ended: stop the recording
        std::optional<MeetingCallApp> ask;  // its call seems over: ask whether to stop
        bool withdrawAsk = false;           // back on the microphone: take the question back

        bool operator==(const Outcome &) const = default;
    };

    std::optional<MeetingCall> offer;
    std::optional<Tied> tied;
    bool asked = false;
    bool keptRecording = false;
    QHash<QString, QDateTime> seen;
    QHash<QString, MeetingCall> lastCallByApp;
    QSet<QString> dismissed;
    QSet<QString> notified;

    std::optional<MeetingCallApp> recordingApp() const;

    Outcome read(const QList<MeetingCall> &calls, const QSet<QString> &onMic, const QDateTime &now, bool recording,
                 bool canOffer, bool stopWhenCallEnds, const QDateTime &lastSound);
    void startRecording(const std::optional<MeetingCall> &call, const QDateTime &at);
    void stopRecording();
    void dismiss();
    void keepRecording();

    bool operator==(const MeetingCallTracker &) const = default;
};

} // namespace marl
