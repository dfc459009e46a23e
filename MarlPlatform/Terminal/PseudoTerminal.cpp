/*
 * Defines the abstract terminal's destructor; it holds no resources, so implementations release
 * their own.
 */
#include "Terminal/PseudoTerminal.h"

namespace marl {

PseudoTerminal::~PseudoTerminal() = default;

} // namespace marl
