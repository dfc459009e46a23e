#pragma once

#include "Chat/MarlChatNoteReference.h"
#include "Chat/MarlNotePreview.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace marl {

// The texts of the saved-note chips, rows, choices and previews. The days are named in the
// user's calendar and locale unless a caller (a test) gives others.
class ChatNoteTexts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // "Saved note", then " · " and the date label when there is one.
    static QString chipSubtitle(const std::optional<QString> &dateLabel);
    Q_INVOKABLE QString subtitle(const QString &dateLabel) const
    {
        return chipSubtitle(dateLabel.isEmpty() ? std::nullopt : std::optional(dateLabel));
    }

    // The relative day of a dated choice ("Today", "Yesterday", "Tomorrow", or a short date).
    static std::optional<QString> choiceDay(const MarlChatNoteReference &note, const QDateTime &now,
                                            const GregorianCalendar &calendar = GregorianCalendar::current(),
                                            const QLocale &locale = QLocale());
    // What a choice reads to accessibility after its label: the day and "Starred", joined by ", ".
    static QString choiceValue(const std::optional<QString> &day, bool starred);

    // The card's title: the loaded note's own, else the reference's.
    static QString previewTitle(const MarlChatNoteReference &reference, const MarlNotePreview &state);
    // The card's details line: the day, then (for a note on screen) where it came from, joined by
    // " · "; empty when neither is known.
    static QString previewDetails(const MarlChatNoteReference &reference, const MarlNotePreview &state,
                                  const QDateTime &now, const GregorianCalendar &calendar = GregorianCalendar::current(),
                                  const QLocale &locale = QLocale());
    static std::optional<QString> sourceText(const std::optional<MarlChatNoteReference::Source> &source);
    // A note line as rich text: inline Markdown, white space and line breaks kept, links only to
    // web addresses (http or https with a host, no user name or password); other links show as
    // their words.
    static QString lineText(const QString &text, const QString &linkColor = {});

    static inline const QString separator = QStringLiteral(" \u00B7 ");
    static inline const QString savedNote = QStringLiteral("Saved note");
    static inline const QString unavailable = QStringLiteral("This note is no longer available. Choose a note again.");
    static inline const QString failed = QStringLiteral("This note could not load.");
    static inline const QString stale = QStringLiteral("Couldn\u2019t refresh this note. Showing the last copy.");
    static inline const QString tryAgain = QStringLiteral("Try again");
    static inline const QString loadingNote = QStringLiteral("Loading note");
};

} // namespace marl
