#pragma once

#include <QCoroTask>

#include <memory>

namespace marl {

class SoundServer;

// Recording what the computer plays needs no permission on Linux, only a sound server: the
// answer is whether one with a default output answers.
namespace SystemAudioPermission {

QCoro::Task<bool> request(std::shared_ptr<SoundServer> server);

} // namespace SystemAudioPermission

} // namespace marl
