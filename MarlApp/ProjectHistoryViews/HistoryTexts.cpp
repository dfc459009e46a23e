/*
 * Builds the wording for import results, unreadable files, speakers and dates, treating missing
 * counts as zero.
 */
#include "ProjectHistoryViews/HistoryTexts.h"

#include "Timeline/TimelineTime.h"

namespace marl::HistoryTexts {

namespace {

// "1 session file", "3 session files".
QString sessionFiles(qint64 count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" session file") : QStringLiteral(" session files"));
}

} // namespace

AppModelNotice::Tone importTone(const HistoryCatalog &catalog)
{
    // Uses the same threshold as importMessage(), so the tone is a warning exactly when the
    // message gains its second sentence.
    return catalog.skipped.value_or(0) >= 1 ? AppModelNotice::Tone::warning : AppModelNotice::Tone::success;
}

QString importMessage(const HistoryCatalog &catalog)
{
    // With 1 imported and 2 skipped this gives "1 conversation available in Projects. 2 session
    // files could not be imported."; with neither count set, "0 conversations available in
    // Projects."
    const qint64 n = catalog.imported.value_or(0);
    const qint64 k = catalog.skipped.value_or(0);
    QString message = QString::number(n) + QStringLiteral(" conversation") + (n == 1 ? QString() : QStringLiteral("s"))
                      + QStringLiteral(" available in Projects.");
    if (k >= 1)
        message += u' ' + sessionFiles(k) + QStringLiteral(" could not be imported.");
    return message;
}

std::optional<QString> skippedNote(qint64 skipped)
{
    if (skipped < 1)
        return std::nullopt;
    return sessionFiles(skipped) + QStringLiteral(" could not be read.");
}

QString speaker(const QString &role, AssistantProvider provider)
{
    // Any role other than "user" is credited to the assistant.
    return role == QLatin1String("user") ? QStringLiteral("You") : displayName(provider);
}

QString modifiedText(const ImportedSession &session, const QLocale &locale)
{
    const QDateTime date = session.modifiedDate();
    // An invalid date gives an empty string instead of being formatted.
    if (!date.isValid())
        return {};
    return TimelineTime::formatSkeleton(date, locale, QStringLiteral("yMMMd"));
}

} // namespace marl::HistoryTexts
