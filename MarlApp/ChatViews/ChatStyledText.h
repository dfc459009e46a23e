#pragma once

#include <QList>
#include <QString>

namespace marl {

// A run of text with its inline styling kept as spans over the characters, the way the chat's
// Markdown parser leaves it. Spans nest as the Markdown did; a link span carries its target.
struct ChatStyledText
{
    enum class Style { emphasis, strong, code, strikethrough, link };

    struct Span
    {
        qsizetype start = 0;
        qsizetype length = 0;
        Style style = Style::emphasis;
        QString link; // only for Style::link

        bool operator==(const Span &) const = default;
    };

    QString text;
    QList<Span> spans;

    bool operator==(const ChatStyledText &) const = default;

    bool isEmpty() const { return text.isEmpty(); }

    // Rich text for a Qt text item: every character of `text` escaped, line breaks as <br>, and
    // only our own tags for the spans. Links whose target we would not open show as plain text.
    // `linkColor` ("#rrggbb") colours the links when given.
    QString toRichText(const QString &linkColor = {}) const;
};

} // namespace marl
