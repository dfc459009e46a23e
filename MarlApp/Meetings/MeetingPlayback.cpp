/*
 * Turns a list of recording files into one player, or into a sentence when some or all of them
 * cannot be used. load cancels the load before it and starts loadFiles, a coroutine that probes
 * one file after another on a worker thread and collects the usable streams as tracks. Its result
 * goes through publish, which clear uses too, so the player and the message change in one place.
 */
#include "Meetings/MeetingPlayback.h"

#include "Audio/AudioFileReader.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <cmath>

namespace marl {

namespace {

// Takes the path by value, so the worker thread has its own copy while the coroutine waits.
std::optional<QList<ffmpeg::AudioStreamInfo>> probe(QString path)
{
    return ffmpeg::probeAudio(path);
}

} // namespace

MeetingPlayback::MeetingPlayback(QObject *parent) : QObject(parent) {}

MeetingPlayback::~MeetingPlayback()
{
    // loadFiles may still be waiting for a worker; when it resumes, the cancelled token ends it
    // before it touches this object.
    if (m_loading)
        m_loading->cancel();
}

QString MeetingPlayback::partlyPlayable()
{
    return QStringLiteral("Only part of this recording can be played.");
}

QString MeetingPlayback::notPlayable()
{
    return QStringLiteral("This recording could not be played.");
}

void MeetingPlayback::load(const QStringList &paths)
{
    if (m_loading)
        m_loading->cancel();
    m_loading = std::make_unique<CancelSource>();
    loadFiles(paths, m_loading->token());
}

void MeetingPlayback::clear()
{
    publish(nullptr, QString());
}

void MeetingPlayback::publish(std::unique_ptr<MeetingPlayer> player, QString message)
{
    // Compared before the move, which changes m_player. Clearing when there is no player compares
    // null with null and emits nothing.
    const bool playerChanges = player.get() != m_player.get();
    // The old player's output stops as it goes.
    m_player = std::move(player);
    if (playerChanges)
        emit playerChanged();
    if (message != m_message) {
        m_message = std::move(message);
        emit messageChanged();
    }
}

QCoro::Task<> MeetingPlayback::loadFiles(QStringList paths, CancelToken token)
{
    clear();
    if (paths.isEmpty())
        co_return;
    QPointer<MeetingPlayback> self(this);
    QList<MeetingPlaybackTrack> tracks;
    bool partial = false;
    for (const QString &path : paths) {
        // Opening a file reads its headers (and, where they do not tell the length, its packets).
        QFuture<std::optional<QList<ffmpeg::AudioStreamInfo>>> opened = QtConcurrent::run(&probe, path);
        const std::optional<QList<ffmpeg::AudioStreamInfo>> streams = co_await opened;
        // While the file was probed, another load may have begun or the object may have gone, so
        // this comes before any use of the result.
        if (token.isCancelled() || !self)
            co_return;
        if (!streams || streams->isEmpty()) {
            partial = true;
            continue;
        }
        for (const ffmpeg::AudioStreamInfo &stream : *streams) {
            if (!std::isfinite(stream.duration) || stream.duration <= 0 || !std::isfinite(stream.start)) {
                partial = true;
                continue;
            }
            // A negative start is placed at 0: a stream at -0.5 s lasting 60 s becomes a track
            // from 0 to 60.
            tracks.append(MeetingPlaybackTrack{path, stream.index, std::max(0.0, stream.start), stream.duration});
        }
    }
    if (token.isCancelled() || !self)
        co_return;
    if (tracks.isEmpty()) {
        self->publish(nullptr, notPlayable());
        co_return;
    }
    self->publish(std::make_unique<MeetingPlayer>(tracks), partial ? partlyPlayable() : QString());
}

} // namespace marl
