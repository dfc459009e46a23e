#pragma once

#include "Meetings/MeetingPlayer.h"
#include "Runtime/CancelToken.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>

namespace marl {

// The playback of one shown meeting: the audio tracks of all its files (the track archives or
// their recovered WAV files, and imported audio) play together from the start as one player. A
// file or track that cannot be used leaves a sentence; what can be used still plays.
class MeetingPlayback : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(marl::MeetingPlayer *player READ player NOTIFY playerChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
public:
    explicit MeetingPlayback(QObject *parent = nullptr);
    ~MeetingPlayback() override;

    MeetingPlayer *player() const { return m_player.get(); }
    QString message() const { return m_message; }

    static QString partlyPlayable();
    static QString notPlayable();

    // Loads these files in this order, cancelling a load still running (its result is dropped).
    Q_INVOKABLE void load(const QStringList &paths);
    // Stops the sound at once and forgets the player and the sentence.
    Q_INVOKABLE void clear();
    // One load: nothing is published when `token` is cancelled before it ends.
    QCoro::Task<> loadFiles(QStringList paths, CancelToken token);

signals:
    void playerChanged();
    void messageChanged();

private:
    void publish(std::unique_ptr<MeetingPlayer> player, QString message);

    std::unique_ptr<MeetingPlayer> m_player;
    QString m_message;
    std::unique_ptr<CancelSource> m_loading;
};

} // namespace marl
