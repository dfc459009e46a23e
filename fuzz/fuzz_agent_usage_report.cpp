// The connector usage script's report.
#include "Models/AgentUsageReport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto report = marl::AgentUsageReport::decoded(bytes)) {
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        for (const auto &window : report->windows) {
            (void)window.title(english);
            (void)marl::agentUsage::percentText(window.usedPercent, english);
            (void)marl::agentUsage::barValue(window.usedPercent);
            if (window.resetsAt)
                (void)marl::agentUsage::resetText(*window.resetsAt, english, QTimeZone::utc());
        }
    }
    return 0;
}
