#include "Dictation/DictationSettings.h"

#include "Runtime/Text.h"

#include <QSet>

namespace marl {

QStringList DictationSettings::keyterms(const QStringList &terms)
{
    QStringList kept;
    QSet<QString> seen;
    for (const QString &term : terms) {
        const QString trimmed = text::trimmed(term);
        if (trimmed.isEmpty() || text::exceedsGraphemes(trimmed, maxKeytermLength))
            continue;
        // Case-insensitive in the locale-independent Unicode sense.
        const QString lowered = trimmed.toLower();
        if (lowered == QLatin1String("marl") || seen.contains(lowered))
            continue;
        seen.insert(lowered);
        kept.append(trimmed);
        if (kept.size() == maxKeyterms)
            break;
    }
    return kept;
}

} // namespace marl
