// fuzz-libs: AwakeProtocol
// The keep-awake payload readers and the sleep-setting listing parser on arbitrary bytes. Whatever
// a reader accepts must encode and read back to the same record.
#include "AwakeShared/AwakeJSON.h"
#include "AwakeShared/PmsetOutput.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

template<typename T, typename Decode>
void roundTrip(const QByteArray &bytes, Decode decode)
{
    const auto value = decode(bytes);
    if (!value)
        return;
    const auto again = decode(marl::AwakeJSON::encode(*value));
    if (!again || !(*again == *value))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marl;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    roundTrip<AwakeHoldRequest>(bytes, AwakeJSON::decodeHoldRequest);
    roundTrip<AwakeHelperStatus>(bytes, AwakeJSON::decodeHelperStatus);
    roundTrip<AwakeHelperInfo>(bytes, AwakeJSON::decodeHelperInfo);
    roundTrip<AwakeEnd>(bytes, AwakeJSON::decodeEnd);
    roundTrip<AwakeHold>(bytes, AwakeJSON::decodeHold);
    (void)PmsetOutput::sleepDisabled(QString::fromUtf8(bytes));
    return 0;
}
