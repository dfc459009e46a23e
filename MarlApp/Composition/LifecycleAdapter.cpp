/*
 * Answers the questions asked before quitting, and carries out the steps, by asking the service
 * concerned each time; no state is cached here. Computer control is optional: without it, it
 * counts as idle with no server waiting, and stopping it finishes at once. The other services are
 * references and have to outlive the adapter.
 */
#include "Composition/LifecycleAdapter.h"

#include "Dictation/DictationController.h"

#include "Chat/MarlChatAttachment.h"
#include "Chat/MarlChatStore.h"
#include "Meetings/MeetingRecorder.h"
#include "ComputerHost/ComputerService.h"
#include "ComputerHost/MacUnlock.h"

#include <QUrl>

namespace marl {

QCoro::Task<bool> LifecycleAdapter::awakePrepareToQuit()
{
    co_return co_await m_awake.prepareToQuit();
}

bool LifecycleAdapter::computerTaskActive() const
{
    return m_computer && m_computer->active();
}

QCoro::Task<bool> LifecycleAdapter::unlockPrepareToQuit()
{
    // Both the service and its unlock can be absent. With no unlock there is nothing to lock
    // again, so the answer is true and quitting is not held up.
    MacUnlock *unlock = m_computer ? m_computer->unlock() : nullptr;
    if (!unlock)
        co_return true;
    co_return co_await unlock->prepareToQuit();
}

std::optional<QString> LifecycleAdapter::unlockNote() const
{
    MacUnlock *unlock = m_computer ? m_computer->unlock() : nullptr;
    return unlock ? unlock->note() : std::nullopt;
}

bool LifecycleAdapter::computerServerWaiting() const
{
    return m_computer && m_computer->waitingServer();
}

void LifecycleAdapter::startWaitingComputerServer()
{
    if (m_computer) {
        // The waiting server is fetched again here, as it may have gone since
        // computerServerWaiting was asked; then nothing is started.
        if (BrokerSocketServer *waiting = m_computer->waitingServer())
            m_computer->startServer(waiting);
    }
}

QCoro::Task<void> LifecycleAdapter::stopComputerControl()
{
    if (m_computer)
        co_await m_computer->stop();
}

bool LifecycleAdapter::chatSending() const
{
    return m_chat.sending();
}

bool LifecycleAdapter::chatPreparingAttachments() const
{
    return m_chat.preparingAttachments();
}

void LifecycleAdapter::resetChat()
{
    m_chat.reset(std::nullopt);
}

bool LifecycleAdapter::meetingRecording() const
{
    // Starting counts as recording, so a recording that is just being set up is noticed too. Any
    // other phase gives false.
    const MeetingRecorder::Phase phase = m_meetings.phase();
    return phase == MeetingRecorder::Phase::starting || phase == MeetingRecorder::Phase::recording;
}

QCoro::Task<void> LifecycleAdapter::meetingsPrepareToQuit()
{
    return m_meetings.prepareToQuit();
}

QStringList LifecycleAdapter::meetingChatFiles(const QString &meetingId)
{
    return m_meetings.chatFiles(meetingId);
}

void LifecycleAdapter::newChatAttaching(const QStringList &files)
{
    // The order of the files is kept. An empty list still opens a new chat, with no attachments.
    QList<MarlChatAttachment::Source> sources;
    for (const QString &file : files)
        sources.append(MarlChatAttachment::File{QUrl::fromLocalFile(file)});
    m_chat.newChat(sources);
}

bool LifecycleAdapter::dictating() const
{
    return m_dictation.dictating();
}

void LifecycleAdapter::shutdownDictation()
{
    m_dictation.shutdown();
}

} // namespace marl
