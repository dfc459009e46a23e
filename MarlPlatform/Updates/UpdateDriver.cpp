#include "Updates/UpdateDriver.h"

namespace marl {

UpdateDriver::~UpdateDriver() = default;
UpdateUserDriver::~UpdateUserDriver() = default;
UpdaterDelegate::~UpdaterDelegate() = default;

} // namespace marl
