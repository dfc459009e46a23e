/*
 * Creating a virtual display always fails here, with a sentence that can be shown.
 */
#include "Adapters/Linux/MRLTaskDisplay.h"

namespace marl {

std::expected<std::unique_ptr<MRLTaskDisplay>, QString> MRLTaskDisplay::createWithError()
{
    return std::unexpected(QStringLiteral("This desktop does not provide the virtual display interface that Marl needs."));
}

} // namespace marl
