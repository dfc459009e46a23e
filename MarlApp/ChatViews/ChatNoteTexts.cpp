/*
 * Builds the short strings for saved-note chips, choices and preview cards. The functions are
 * static and keep no state: the caller passes the reference, the preview state and the current
 * time. Optional parts are gathered in a list and then joined, so a missing part leaves no stray
 * separator.
 */
#include "ChatViews/ChatNoteTexts.h"

#include "Components/InlineMarkdown.h"

#include <QStringList>

namespace marl {

QString ChatNoteTexts::chipSubtitle(const std::optional<QString> &dateLabel)
{
    return dateLabel ? savedNote + separator + *dateLabel : savedNote;
}

std::optional<QString> ChatNoteTexts::choiceDay(const MarlChatNoteReference &note, const QDateTime &now,
                                                const GregorianCalendar &calendar, const QLocale &locale)
{
    if (!note.date)
        return std::nullopt;
    return TimelineTime::relativeDay(*note.date, now, calendar, locale);
}

QString ChatNoteTexts::choiceValue(const std::optional<QString> &day, bool starred)
{
    QStringList parts;
    if (day)
        parts.append(*day);
    if (starred)
        parts.append(QStringLiteral("Starred"));
    return parts.join(QStringLiteral(", "));
}

QString ChatNoteTexts::previewTitle(const MarlChatNoteReference &reference, const MarlNotePreview &state)
{
    // A loaded note without a title of its own falls through to the reference's title.
    if (state.showsNote() && state.note && state.note->title)
        return *state.note->title;
    return reference.title;
}

std::optional<QString> ChatNoteTexts::sourceText(const std::optional<MarlChatNoteReference::Source> &source)
{
    if (!source)
        return std::nullopt;
    switch (*source) {
    case MarlChatNoteReference::Source::passage:
    case MarlChatNoteReference::Source::window: return QStringLiteral("From a conversation");
    case MarlChatNoteReference::Source::unlinked: return QStringLiteral("Conversation unavailable");
    }
    // Reached only by a value outside the cases above; it then adds no part to the details.
    return std::nullopt;
}

QString ChatNoteTexts::previewDetails(const MarlChatNoteReference &reference, const MarlNotePreview &state,
                                      const QDateTime &now, const GregorianCalendar &calendar, const QLocale &locale)
{
    QStringList parts;
    // Both tests are needed, as the code below dereferences state.note.
    const bool onScreen = state.showsNote() && state.note;
    // The reference's date serves while the note loads, and stays when the loaded note has none.
    std::optional<QDateTime> date = reference.date;
    if (onScreen && state.note->date)
        date = state.note->date;
    if (date)
        parts.append(TimelineTime::relativeDay(*date, now, calendar, locale));
    if (onScreen) {
        if (const auto source = sourceText(state.note->sourceFor(reference)))
            parts.append(*source);
    }
    // A note dated today and linked to a passage gives "Today · From a conversation"; without a
    // date, just the second part.
    return parts.join(separator);
}

QString ChatNoteTexts::lineText(const QString &text, const QString &linkColor)
{
    return InlineMarkdown::toHtml(text, linkColor, &InlineMarkdown::isWebLink);
}

} // namespace marl
