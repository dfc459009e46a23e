#pragma once

#include "AppModel/AppModelTypes.h"
#include "Home/HomeAwakeControl.h"
#include "Home/HomeMeetingControl.h"
#include "Models/MacSession.h"
#include "Models/MacSnapshot.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The texts, colours and lists the home views and the menu-bar panel show, from the model's
// state. Colours are named by their palette name ("accent", "danger", ...).
namespace marl::homeText {

// The connection pill and the panel's header.
QString linkStatus(LinkState::Kind kind);
QString linkColor(LinkState::Kind kind);
bool linkPulses(LinkState::Kind kind);
// The panel's header: "Not signed in" while nobody is.
QString panelStatus(bool signedIn, LinkState::Kind kind);

// The set-up card.
bool setupCardShown(LinkState::Kind kind);
QString setupTitle(bool reconnecting, bool running, LinkState::Kind kind);
QString setupMessage(bool reconnecting, bool waitingForPreviousApp, LinkState::Kind kind,
                     const std::optional<QString> &email);
QString setupButton(bool running, LinkState::Kind kind);
bool setupShowsChecklist(bool reconnecting, bool running, bool hasIssue);

// A checklist row's leading icon: a symbol name and its colour, or "spinner".
struct RowIcon {
    QString symbol;
    QString color;
    bool operator==(const RowIcon &) const = default;
};
RowIcon rowIcon(SetupProgress::RowState state);

// The lid-closed status indicator.
QString awakeStatus(const HomeAwakeControl::Phase &phase);
QString awakeColor(const HomeAwakeControl::Phase &phase);

// Up to six live sessions of this Mac, working ones first, otherwise in the model's order.
QList<MacSession> recentSessions(const QList<MacSession> &thisMacSessions, const MacSnapshot &snapshot);
// The first four working sessions, in the model's order.
QList<MacSession> workingSessions(const QList<MacSession> &thisMacSessions);
// "Claude Code, Fix the build, Working".
QString sessionAccessibleName(const MacSession &session);

// The panel's lid-closed card sentence.
QString awakeSubtitle(const HomeAwakeControl::Summary &awake);

// The panel's meeting card.
bool meetingLive(const HomeMeetingControl::Summary &meeting);
bool meetingHot(const HomeMeetingControl::Summary &meeting);
QString meetingTitle(const HomeMeetingControl::Summary &meeting);
QString meetingStatus(const HomeMeetingControl::Summary &meeting, const QDateTime &now);

} // namespace marl::homeText
