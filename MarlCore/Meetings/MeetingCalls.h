#pragma once

#include "Meetings/MeetingEvent.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>

#include <optional>

namespace marl {

// A known call application. `id` is its designed bundle identifier, the canonical identity.
struct MeetingCallApp {
    QString id;
    QString name;
    bool browser = false; // a browser on the microphone is a call only with evidence

    bool operator==(const MeetingCallApp &) const = default;
};

// One process that is recording from an input.
struct MeetingMicUser {
    QString bundleID; // the call application's identifier it maps to; empty when none
    qint32 pid = 0;
    std::optional<QString> windowTitle; // the application's front window, for browsers only

    bool operator==(const MeetingMicUser &) const = default;
};

// A call in progress. The key is an identity across readings and is never parsed.
struct MeetingCall {
    QString key;
    MeetingCallApp app;
    std::optional<MeetingEvent> event;

    bool operator==(const MeetingCall &) const = default;
};

// The pure model of call detection.
namespace MeetingCalls {

// A process that captures audio on behalf of a call application.
struct Helper {
    QString process;
    QString app; // the id of the application it counts as
};

// A Linux process identity (a flatpak application id, else the name of its executable) that
// stands for one of the designed call applications.
struct ProcessApp {
    QString identity;
    QString app;
};

const QList<MeetingCallApp> &apps();
const QList<Helper> &helpers();
const QList<ProcessApp> &processApps();
// "\b(meet|teams|zoom|webex|whereby|jitsi|huddle)\b", caseless, Unicode word boundaries.
const QRegularExpression &webCall();

inline constexpr double askAfter = 30;      // tied application off the microphone before asking
inline constexpr double callGoneGrace = 60; // ... before the call counts as ended
inline constexpr double quietMinute = 60;   // no sound heard for this long
inline constexpr double eventLead = 600;    // an event is current from this long before its start
inline constexpr double keyMemory = 120;    // a call key is forgotten this long after last seen

// True when bundleID is app's id or extends it by a dotted suffix (exact, case-sensitive).
bool isDirect(const QString &bundleID, const MeetingCallApp &app);
std::optional<MeetingCallApp> app(const QString &bundleID);
// The designed application id a Linux process identity stands for, or nothing.
std::optional<QString> appForProcess(const QString &identity);
// "app:<id>" without an event, else "event:<id>:<start in whole seconds since 1970>".
QString key(const MeetingCallApp &app, const std::optional<MeetingEvent> &event);

// The calls in progress, in the order the users come; one per application.
QList<MeetingCall> calls(const QList<MeetingMicUser> &users, const QSet<QString> &running,
                         const std::optional<MeetingEvent> &event);
// The calendar event of a call happening now: current events, those with a call link first,
// then the nearest start; the service's order breaks ties.
std::optional<MeetingEvent> event(const QList<MeetingEvent> &events, const QDateTime &now);

bool callEnded(double appGoneFor, double quietFor);
bool shouldAskToStop(double appGoneFor, double quietFor);

} // namespace MeetingCalls

size_t qHash(const MeetingCallApp &app, size_t seed = 0);

} // namespace marl
