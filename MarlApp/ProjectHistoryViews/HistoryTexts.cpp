#include "ProjectHistoryViews/HistoryTexts.h"

#include "Timeline/TimelineTime.h"

namespace marl::HistoryTexts {

AppModelNotice::Tone importTone(const HistoryCatalog &catalog)
{
    return catalog.skipped.value_or(0) >= 1 ? AppModelNotice::Tone::warning : AppModelNotice::Tone::success;
}

QString importMessage(const HistoryCatalog &catalog)
{
    const qint64 n = catalog.imported.value_or(0);
    const qint64 k = catalog.skipped.value_or(0);
    QString message = QString::number(n) + QStringLiteral(" conversation") + (n == 1 ? QString() : QStringLiteral("s"))
                      + QStringLiteral(" available in Projects.");
    if (k >= 1)
        message += u' ' + QString::number(k) + QStringLiteral(" session files could not be imported.");
    return message;
}

std::optional<QString> skippedNote(qint64 skipped)
{
    if (skipped < 1)
        return std::nullopt;
    return QString::number(skipped) + QStringLiteral(" session files could not be read.");
}

QString speaker(const QString &role, AssistantProvider provider)
{
    return role == QLatin1String("user") ? QStringLiteral("You") : displayName(provider);
}

QString modifiedText(const ImportedSession &session, const QLocale &locale)
{
    const QDateTime date = session.modifiedDate();
    if (!date.isValid())
        return {};
    return TimelineTime::formatSkeleton(date, locale, QStringLiteral("yMMMd"));
}

} // namespace marl::HistoryTexts
