#pragma once

#include <QLoggingCategory>

namespace marl {

Q_DECLARE_LOGGING_CATEGORY(lcAwakeListener) // com.marlworks.marl.mac.awake.listener
Q_DECLARE_LOGGING_CATEGORY(lcAwakeHelper)   // com.marlworks.marl.mac.awake.helper

} // namespace marl
