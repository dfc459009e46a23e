#include "Operations/ComputerOperations.h"

#include "Operations/OperationSteps.h"

namespace marl {

void installComputerOperations(ComputerBroker &broker)
{
    using namespace operations;
    const std::pair<ComputerOp, Body (*)(ComputerBroker &, Params, CancelToken)> bodies[] = {
        {ComputerOp::observe, &observe},   {ComputerOp::act, &act},         {ComputerOp::approve, &approve},
        {ComputerOp::type, &type},         {ComputerOp::key, &key},         {ComputerOp::scroll, &scroll},
        {ComputerOp::openApp, &openApp},   {ComputerOp::openURL, &openURL}, {ComputerOp::wait, &wait},
        {ComputerOp::clickPoint, &clickPoint}, {ComputerOp::capture, &capture},
    };
    for (const auto &[op, body] : bodies)
        broker.setOperation(op, body);
}

} // namespace marl
