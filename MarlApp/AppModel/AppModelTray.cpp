// What the tray and the shell's menu read and run: the badge, the meeting phase, the main window.
#include "AppModel/AppModel.h"

namespace marl {

bool AppModel::menuBarBadge() const
{
    // The value is worked out on each call and not stored, so code that changes one of its inputs
    // must emit menuBarBadgeChanged, or listeners are not told.
    return awakeHolding() || pendingDecisionCount() > 0 || m_computerActive || meetingsRecording() || m_meetingOfferPresent;
}

void AppModel::setMeetingsPhase(const QString &phase)
{
    if (phase == m_meetingsPhase)
        return;
    m_meetingsPhase = phase;
    emit meetingsPhaseChanged();
    // Both "starting" and "recording" count as recording; any other phase, even an unknown one,
    // passes false.
    setMeetingsRecording(phase == QLatin1String("starting") || phase == QLatin1String("recording"));
}

void AppModel::setMeetingOfferPresent(bool present)
{
    if (present == m_meetingOfferPresent)
        return;
    m_meetingOfferPresent = present;
    emit meetingOfferPresentChanged();
    emit menuBarBadgeChanged();
}

void AppModel::setComputerActive(bool active)
{
    if (active == m_computerActive)
        return;
    m_computerActive = active;
    emit computerActiveChanged();
    emit menuBarBadgeChanged();
}

void AppModel::showMainWindow()
{
    // The open hook runs only when the raise hook is unset or returns false; with neither set, the
    // call does nothing.
    if (raiseMainWindow && raiseMainWindow())
        return;
    if (openMainWindow)
        openMainWindow();
}

void AppModel::recordOrStopMeeting()
{
    setPage(AppPage::meetings);
    emit meetingRecordingToggleRequested();
}

void AppModel::refreshFromMenu()
{
    // On the timeline page the signal replaces refresh(), so the general refresh does not run as
    // well.
    if (page() == AppPage::timeline) {
        emit timelinePullRequested();
        return;
    }
    refresh();
}

void AppModel::openUpdateDownload()
{
    const bool opened = openAddress(helpURL());
    capture(QStringLiteral("mac_update_action"),
            {{QStringLiteral("action"), QStringLiteral("download")},
             {QStringLiteral("outcome"), opened ? QStringLiteral("accepted") : QStringLiteral("failed")}});
}

} // namespace marl
