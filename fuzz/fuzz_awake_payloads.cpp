// fuzz-libs: AwakeProtocol
// The keep-awake payload readers and the sleep-setting listing parser on arbitrary bytes, and on
// documents built with the payloads' own member names. Whatever a reader accepts must encode and
// read back to the same record.
#include "AwakeShared/AwakeJSON.h"
#include "AwakeShared/PmsetOutput.h"
#include "JsonFromBytes.h"

#include <cstddef>
#include <cstdint>

namespace {

template<typename Decode>
void roundTrip(const QByteArray &bytes, Decode decode)
{
    const auto value = decode(bytes);
    if (!value)
        return;
    const auto again = decode(marl::AwakeJSON::encode(*value));
    if (!again || !(*again == *value))
        __builtin_trap();
}

void readAll(const QByteArray &bytes)
{
    using namespace marl;
    roundTrip(bytes, AwakeJSON::decodeHoldRequest);
    roundTrip(bytes, AwakeJSON::decodeHelperStatus);
    roundTrip(bytes, AwakeJSON::decodeHelperInfo);
    roundTrip(bytes, AwakeJSON::decodeEnd);
    roundTrip(bytes, AwakeJSON::decodeHold);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marl;
    if (size == 0)
        return 0;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    if (data[0] & 1) {
        static const QStringList words{
            QStringLiteral("holdId"), QStringLiteral("until"), QStringLiteral("leaseSeconds"), QStringLiteral("batteryFloor"),
            QStringLiteral("reason"), QStringLiteral("renew"), QStringLiteral("protocolVersion"),
            QStringLiteral("helperVersion"), QStringLiteral("active"), QStringLiteral("startedAt"),
            QStringLiteral("leaseExpiresAt"), QStringLiteral("sleepDisabled"), QStringLiteral("lastEnd"), QStringLiteral("at"),
            QStringLiteral("sleepWasDisabledBefore"), QStringLiteral("bootSession"), QStringLiteral("restoreReason"),
            QStringLiteral("released"), QStringLiteral("leaseExpired"), QStringLiteral("failed"),
            QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"), QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"),
        };
        fuzz::JsonFromBytes json(data + 1, size - 1, words);
        readAll(json.document());
    } else {
        readAll(bytes);
        (void)PmsetOutput::sleepDisabled(QString::fromUtf8(bytes));
    }
    return 0;
}
