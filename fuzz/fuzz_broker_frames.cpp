// fuzz-libs: MarlComputer
// The socket's line framer and frame parser on arbitrary bytes, in arbitrary chunks.
#include "Broker/BrokerProtocol.h"
#include "Broker/ComputerCoding.h"
#include "Broker/LineFramer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marl;
    if (size == 0)
        return 0;
    // The first byte picks the chunk size, so lines are split at many places.
    const size_t chunk = 1 + data[0] % 64;
    LineFramer framer(4096);
    for (size_t at = 1; at < size; at += chunk) {
        const size_t n = std::min(chunk, size - at);
        const auto lines = framer.append(QByteArrayView(reinterpret_cast<const char *>(data + at), qsizetype(n)));
        if (!lines)
            return 0;
        for (const QByteArray &line : *lines) {
            const auto frame = BrokerProtocol::parse(line);
            if (!frame)
                continue;
            if (const auto *request = std::get_if<BrokerRequest>(&*frame)) {
                // What the broker writes back must stay one line.
                const QByteArray out = ComputerCoding::line(request->params);
                if (out.indexOf('\n') != out.size() - 1)
                    __builtin_trap();
                (void)fromRaw<ComputerOp>(request->op);
            }
        }
    }
    return 0;
}
