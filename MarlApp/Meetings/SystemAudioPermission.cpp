#include "Meetings/SystemAudioPermission.h"

#include "Audio/SoundServer.h"
#include "Runtime/Worker.h"

namespace marl::SystemAudioPermission {

namespace {

bool ask(std::shared_ptr<SoundServer> server)
{
    return server && server->available();
}

} // namespace

QCoro::Task<bool> request(std::shared_ptr<SoundServer> server)
{
    // Connecting may wait for a server that does not answer: off the main thread.
    QFuture<bool> answer = QtConcurrent::run(&ask, std::move(server));
    const bool available = co_await answer;
    co_return available;
}

} // namespace marl::SystemAudioPermission
