// The stored lid-closed mode settings on arbitrary bytes, and on documents built with their own
// keys. Whatever the reader accepts must encode and read back to the same settings.
#include "Awake/AwakeSettings.h"
#include "JsonFromBytes.h"

#include <cstddef>
#include <cstdint>

namespace {

void readBack(const QByteArray &bytes)
{
    const auto settings = marl::AwakeSettings::decode(bytes);
    if (!settings)
        return;
    const auto again = marl::AwakeSettings::decode(settings->encode());
    if (!again || !(*again == *settings))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] & 1) {
        static const QStringList words{
            QStringLiteral("mode"), QStringLiteral("until"), QStringLiteral("chosenDuration"),
            QStringLiteral("batteryFloor"), QStringLiteral("onlyOnPower"), QStringLiteral("darkenDisplay"),
            QStringLiteral("taskGraceMinutes"), QStringLiteral("acknowledgedSafety"), QStringLiteral("bootSession"),
            QStringLiteral("off"), QStringLiteral("timed"), QStringLiteral("untilTurnedOff"), QStringLiteral("whileTasksRun"),
        };
        marl::fuzz::JsonFromBytes json(data + 1, size - 1, words);
        readBack(json.document());
    } else {
        readBack(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    }
    return 0;
}
