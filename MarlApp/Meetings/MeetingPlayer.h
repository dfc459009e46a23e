#pragma once

#include "Meetings/MeetingPlaybackMixer.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QThread;

namespace marl {

// The player of one meeting's recording: every track plays at once from its start, mixed into
// the default audio output. Decoding, mixing and the output run on a thread of their own; the
// position comes back to the main thread a few times a second.
class MeetingPlayer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by MeetingPlayback")
    Q_PROPERTY(double position READ position NOTIFY positionChanged)
    Q_PROPERTY(double duration READ duration CONSTANT)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
public:
    explicit MeetingPlayer(QList<MeetingPlaybackTrack> tracks, QObject *parent = nullptr);
    ~MeetingPlayer() override;

    double position() const { return m_position; }
    double duration() const { return m_duration; }
    bool playing() const { return m_playing; }
    const QList<MeetingPlaybackTrack> &tracks() const { return m_tracks; }

    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    // Moves to a time in seconds (kept within the recording); playing goes on from there.
    Q_INVOKABLE void seek(double seconds);
    // "1:05", "1:00:00" from one hour on.
    Q_INVOKABLE QString clockText(double seconds) const;

    class Engine;

signals:
    void positionChanged();
    void playingChanged();

private:
    void update(double position, bool playing);

    QList<MeetingPlaybackTrack> m_tracks;
    double m_duration = 0;
    double m_position = 0;
    bool m_playing = false;
    std::unique_ptr<QThread> m_thread;
    Engine *m_engine = nullptr;
};

} // namespace marl
