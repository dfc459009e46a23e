#include "Helper/HelperLog.h"

namespace marl {

Q_LOGGING_CATEGORY(lcAwakeListener, "com.marlworks.marl.mac.awake.listener", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAwakeHelper, "com.marlworks.marl.mac.awake.helper", QtInfoMsg)

} // namespace marl
