#include "Composition/LifecycleAdapter.h"

namespace marl {

QCoro::Task<bool> LifecycleAdapter::awakePrepareToQuit()
{
    co_return co_await m_awake.prepareToQuit();
}

} // namespace marl
