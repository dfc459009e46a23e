#include "Dictation/DictationMicrophones.h"

namespace marl {

QList<DictationMicrophones::Entry> DictationMicrophones::pickerEntries(const std::optional<DictationInput> &saved) const
{
    const std::function<std::optional<QString>(const DictationInput &)> name = [](const DictationInput &input) {
        return std::optional<QString>(input.name);
    };
    const std::optional<QString> defaultName = firstAvailable<QString>(std::nullopt, name);
    QList<Entry> entries;
    entries.append({defaultName ? QStringLiteral("System Default (%1)").arg(*defaultName) : QStringLiteral("System Default"),
                    std::nullopt});
    if (saved) {
        const bool listed = std::any_of(inputs.begin(), inputs.end(), [&](const DictationInput &i) { return i.id == saved->id; });
        if (!listed)
            entries.append({defaultName ? QStringLiteral("%1 (using %2)").arg(saved->name, *defaultName)
                                        : QStringLiteral("%1 (Unavailable)").arg(saved->name),
                            saved->id});
    }
    for (const DictationInput &input : inputs)
        entries.append({input.name, input.id});
    return entries;
}

} // namespace marl
