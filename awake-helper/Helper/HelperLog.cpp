#include "Helper/HelperLog.h"

#include "Logging/Logging.h"

namespace marl {

MARL_LOGGING_CATEGORY(lcAwakeListener, "awake.listener")
MARL_LOGGING_CATEGORY(lcAwakeHelper, "awake.helper")

} // namespace marl
