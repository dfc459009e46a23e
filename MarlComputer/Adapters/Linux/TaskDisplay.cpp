/*
 * Creation fails every time with one fixed sentence and never constructs a display.
 */
#include "Adapters/Linux/TaskDisplay.h"

namespace marl {

std::expected<std::unique_ptr<TaskDisplay>, QString> TaskDisplay::create()
{
    return std::unexpected(QStringLiteral("This desktop does not provide the virtual display interface that Marl needs."));
}

} // namespace marl
