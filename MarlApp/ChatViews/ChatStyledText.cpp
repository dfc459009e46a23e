#include "ChatViews/ChatStyledText.h"

#include "Components/InlineMarkdown.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace marl {

namespace {

// The target to put in an anchor, or empty when the link should not be followed.
QString openableTarget(const QString &link)
{
    // Tolerant, as a browser would be: characters a link may not hold are percent-encoded.
    const QUrl url(link, QUrl::TolerantMode);
    if (!url.isValid() || !InlineMarkdown::isActivatable(url))
        return {};
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

QString ChatStyledText::toRichText(const QString &linkColor) const
{
    static const QRegularExpression colourName(QRegularExpression::anchoredPattern(QStringLiteral("#[0-9a-fA-F]{6}")));
    const QString linkStyle = colourName.match(linkColor).hasMatch()
        ? QStringLiteral(" style=\"color:%1\"").arg(linkColor) : QString();

    // Cut the text where any span starts or ends; each piece opens and closes the tags of the spans
    // covering it, so the markup is always well formed whatever the spans look like.
    QList<qsizetype> cuts{0, text.size()};
    for (const Span &span : spans) {
        cuts.append(std::clamp<qsizetype>(span.start, 0, text.size()));
        cuts.append(std::clamp<qsizetype>(span.start + span.length, 0, text.size()));
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    QString out = QStringLiteral("<span style=\"white-space: pre-wrap\">");
    out.reserve(text.size() * 5 / 4 + 64);
    for (qsizetype i = 0; i + 1 < cuts.size(); ++i) {
        const qsizetype from = cuts[i];
        const qsizetype to = cuts[i + 1];
        QStringList closing;
        for (const Span &span : spans) {
            if (span.start > from || span.start + span.length < to)
                continue;
            switch (span.style) {
            case Style::emphasis: out += QLatin1String("<i>"); closing.prepend(QStringLiteral("</i>")); break;
            case Style::strong: out += QLatin1String("<b>"); closing.prepend(QStringLiteral("</b>")); break;
            case Style::code: out += QLatin1String("<code>"); closing.prepend(QStringLiteral("</code>")); break;
            case Style::strikethrough: out += QLatin1String("<s>"); closing.prepend(QStringLiteral("</s>")); break;
            case Style::link: {
                const QString target = openableTarget(span.link);
                if (target.isEmpty())
                    break;
                out += QLatin1String("<a href=\"");
                InlineMarkdown::appendEscaped(out, target);
                out += QLatin1Char('"') + linkStyle + QLatin1Char('>');
                closing.prepend(QStringLiteral("</a>"));
                break;
            }
            }
        }
        InlineMarkdown::appendEscaped(out, QStringView(text).mid(from, to - from));
        for (const QString &tag : closing)
            out += tag;
    }
    out += QLatin1String("</span>");
    return out;
}

} // namespace marl
