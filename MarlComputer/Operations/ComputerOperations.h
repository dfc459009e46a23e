#pragma once

namespace marl {

class ComputerBroker;

// Installs the bodies of the observation and input operations (cu_observe to cu_capture) on the
// broker, in place of the stand-ins it starts with. Call once, on the broker's thread.
void installComputerOperations(ComputerBroker &broker);

} // namespace marl
