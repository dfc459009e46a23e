/*
 * Adapts a MeetingRecorder to the interface that the menu-bar panel works with. Recorder signals
 * are passed on as changed(), summary() builds a new value from the recorder at each call, and the
 * remaining calls are handed straight on. The recorder is not owned and must outlive this object.
 */
#include "Home/MeetingHomeControl.h"

#include "Meetings/MeetingRecorder.h"

namespace marl {

MeetingHomeControl::MeetingHomeControl(MeetingRecorder &recorder, QObject *parent) : HomeMeetingControl(parent), m_recorder(recorder)
{
    for (auto signal : {&MeetingRecorder::phaseChanged, &MeetingRecorder::pausedChanged, &MeetingRecorder::offerChanged,
                        &MeetingRecorder::recordingStartedChanged})
        connect(&recorder, signal, this, &HomeMeetingControl::changed);
}

HomeMeetingControl::Summary MeetingHomeControl::summary() const
{
    Summary s;
    // Translated value by value instead of cast, so the two enumerations need not keep the same
    // order.
    switch (m_recorder.phase()) {
    case MeetingRecorder::Phase::idle: s.phase = Phase::idle; break;
    case MeetingRecorder::Phase::starting: s.phase = Phase::starting; break;
    case MeetingRecorder::Phase::recording: s.phase = Phase::recording; break;
    case MeetingRecorder::Phase::stopping: s.phase = Phase::stopping; break;
    }
    s.paused = m_recorder.paused();
    // Without an offer the name stays unset, which homeText reads as no call to record.
    if (const auto &offer = m_recorder.offer())
        s.offerAppName = offer->app.name;
    s.recordingStarted = m_recorder.recordingStarted();
    return s;
}

void MeetingHomeControl::setPaused(bool paused)
{
    m_recorder.setPaused(paused);
}

void MeetingHomeControl::stop()
{
    m_recorder.stop();
}

void MeetingHomeControl::dismissOffer(const QString &source)
{
    m_recorder.dismissOfferFrom(source);
}

void MeetingHomeControl::acceptOffer(const QString &source)
{
    m_recorder.acceptOfferFrom(source);
}

void MeetingHomeControl::record(const QString &)
{
    m_recorder.record();
}

} // namespace marl
