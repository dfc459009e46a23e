#pragma once

#include "Chat/MarlChatEvent.h"
#include "Chat/MarlChatMessage.h"
#include "Chat/MarlChatSend.h"
#include "Chat/MarlChatThread.h"
#include "Chat/MarlSavedNote.h"
#include "Runtime/CancelToken.h"
#include "Runtime/Result.h"
#include "Workspace/MarlComputerTaskAction.h"
#include "Workspace/MarlComputerTaskReference.h"
#include "Workspace/MarlComputerTaskSnapshot.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace marl {

// What the chat store uses of the service's chat interface: one operation per request. The
// client holds no state, so any number of calls may run at once; cancelling a call's token
// abandons its request.
class MarlChatServing {
public:
    virtual ~MarlChatServing() = default;

    virtual QCoro::Task<Result<MarlChatPage>> threads(std::optional<QString> cursor, CancelToken token = {}) = 0;
    virtual QCoro::Task<Result<MarlChatPage>> searchThreads(QString query, std::optional<QString> cursor,
                                                            CancelToken token = {}) = 0;
    // The newest page (at most 200 messages), older than `before` when given.
    virtual QCoro::Task<Result<QList<MarlChatMessage>>> messages(QString thread, std::optional<qint64> before,
                                                                 CancelToken token = {}) = 0;
    virtual QCoro::Task<Result<MarlComputerTaskSnapshot>> taskActivity(MarlComputerTaskReference task,
                                                                       CancelToken token = {}) = 0;
    virtual QCoro::Task<Result<>> controlTask(MarlComputerTaskReference task, MarlComputerTaskAction action,
                                              CancelToken token = {}) = 0;
    // None when the service has no such note.
    virtual QCoro::Task<Result<std::optional<MarlSavedNote>>> readNote(QString id, CancelToken token = {}) = 0;

    // Called once per event, in stream order; the next line is read only after it returns.
    using Receiver = std::function<void(const MarlChatEvent &)>;
    // Sends a message and hands the reply's events to `receive` until "done".
    virtual QCoro::Task<Result<>> stream(QString thread, MarlChatSend body, Receiver receive, CancelToken token = {}) = 0;
};

} // namespace marl
