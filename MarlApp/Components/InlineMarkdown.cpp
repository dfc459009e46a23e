/*
 * Turns inline Markdown into the small HTML that Qt's rich text shows, and holds the rules for
 * which addresses may become links. Parser walks a range from left to right and calls itself on
 * the content of emphasis and link labels, which keeps the tags nested; a marker without its
 * partner comes out as written. Source text enters the markup through appendEscaped().
 */
#include "Components/InlineMarkdown.h"

#include <QRegularExpression>

namespace marl {

namespace {

QString escaped(QStringView text)
{
    QString out;
    out.reserve(text.size());
    InlineMarkdown::appendEscaped(out, text);
    return out;
}

bool isPunctuation(QChar c)
{
    return c.unicode() < 128 && c.isPunct();
}

// Holds only a view, so the text must outlive the parser. Parsing changes no member, which is what
// lets parse() call itself on inner ranges.
class Parser
{
public:
    Parser(QStringView text, QString linkStyle, InlineMarkdown::LinkRule linkRule)
        : m_text(text), m_linkStyle(std::move(linkStyle)), m_linkRule(linkRule)
    {
    }

    // Both bounds are offsets into the whole text, with end excluded. Each branch moves i forward,
    // so the loop ends on any input.
    QString parse(qsizetype begin, qsizetype end) const
    {
        QString out;
        qsizetype i = begin;
        while (i < end) {
            const QChar c = m_text[i];
            // "\*" gives a plain star, while a backslash before a letter or at the end of the
            // range is kept as text.
            if (c == QLatin1Char('\\') && i + 1 < end && isPunctuation(m_text[i + 1])) {
                out += escaped(m_text.mid(i + 1, 1));
                i += 2;
                continue;
            }
            if (c == QLatin1Char('`')) {
                const qsizetype run = runLength(i, end, c);
                // The closing run must be as long as the opening one, so two backticks can wrap a
                // single one. The content is escaped but not parsed, and an unmatched run is
                // written out whole.
                const qsizetype close = findRun(i + run, end, c, run);
                if (close >= 0) {
                    out += QLatin1String("<code>") + escaped(m_text.mid(i + run, close - i - run)) + QLatin1String("</code>");
                    i = close + run;
                } else {
                    out += escaped(m_text.mid(i, run));
                    i += run;
                }
                continue;
            }
            if (c == QLatin1Char('*') || c == QLatin1Char('_') || c == QLatin1Char('~')) {
                const qsizetype run = runLength(i, end, c);
                // Tildes work only in pairs, so a lone one gets width 0 and stays text; two or
                // more stars or underscores open bold, one opens italics.
                const qsizetype width = c == QLatin1Char('~') ? (run >= 2 ? 2 : 0) : (run >= 2 ? 2 : 1);
                if (width > 0 && i + width < end && !m_text[i + width].isSpace()) {
                    // For "***a***" the width is 2 and the closer is found at 5, so the inner call
                    // gets "*a*" and the result is bold around italics.
                    const qsizetype close = findClose(i + width, end, c, width);
                    if (close >= 0) {
                        const char *tag = c == QLatin1Char('~') ? "s" : (width == 2 ? "b" : "i");
                        out += QStringLiteral("<%1>").arg(QLatin1String(tag)) + parse(i + width, close)
                            + QStringLiteral("</%1>").arg(QLatin1String(tag));
                        i = close + width;
                        continue;
                    }
                }
                out += escaped(m_text.mid(i, run));
                i += run;
                continue;
            }
            if (c == QLatin1Char('[')) {
                qsizetype consumed = 0;
                const QString link = parseLink(i, end, consumed);
                // The count, not the string, tells whether a link was read, since a link with an
                // empty label may yield an empty string.
                if (consumed > 0) {
                    out += link;
                    i += consumed;
                    continue;
                }
            }
            out += escaped(m_text.mid(i, 1));
            ++i;
        }
        return out;
    }

private:
    qsizetype runLength(qsizetype i, qsizetype end, QChar c) const
    {
        qsizetype n = 0;
        while (i + n < end && m_text[i + n] == c)
            ++n;
        return n;
    }

    // Steps over runs of another length as a whole, so part of a longer run is never taken for a
    // match.
    qsizetype findRun(qsizetype from, qsizetype end, QChar c, qsizetype run) const
    {
        for (qsizetype i = from; i < end;) {
            if (m_text[i] == c) {
                const qsizetype n = runLength(i, end, c);
                if (n == run)
                    return i;
                i += n;
            } else
                ++i;
        }
        return -1;
    }

    // The closing delimiter of `width` markers, not preceded by a space and not inside a code span.
    qsizetype findClose(qsizetype from, qsizetype end, QChar c, qsizetype width) const
    {
        for (qsizetype i = from; i < end; ++i) {
            const QChar here = m_text[i];
            if (here == QLatin1Char('\\')) {
                ++i;
                continue;
            }
            if (here == QLatin1Char('`')) {
                const qsizetype run = runLength(i, end, here);
                const qsizetype close = findRun(i + run, end, here, run);
                // Lands on the last backtick of the code span; the loop's own step then moves past
                // it.
                if (close >= 0)
                    i = close + run - 1;
                continue;
            }
            if (here == c && i > from && !m_text[i - 1].isSpace()) {
                const qsizetype run = runLength(i, end, c);
                // A single marker does not close on a run of exactly two, which is left to bold:
                // in "*a**b**c*" both pairs are passed over and the last star closes.
                if (run >= width && (width == 2 || run == 1 || run >= 3))
                    return i + (run - width); // the inner markers belong to the content
                i += run - 1;
            }
        }
        return -1;
    }

    // Expects i at the opening bracket. With consumed left at 0 the caller writes the bracket as
    // text and goes on after it.
    QString parseLink(qsizetype i, qsizetype end, qsizetype &consumed) const
    {
        consumed = 0;
        int depth = 0;
        qsizetype close = -1;
        // Counts nested brackets, so the label of "[a [b] c](x)" runs to the last one.
        for (qsizetype j = i; j < end; ++j) {
            if (m_text[j] == QLatin1Char('\\')) {
                ++j;
                continue;
            }
            if (m_text[j] == QLatin1Char('['))
                ++depth;
            else if (m_text[j] == QLatin1Char(']') && --depth == 0) {
                close = j;
                break;
            }
        }
        if (close < 0 || close + 1 >= end || m_text[close + 1] != QLatin1Char('('))
            return {};
        // The target ends at the parenthesis that balances the opening one.
        qsizetype targetEnd = -1;
        int parens = 0;
        for (qsizetype j = close + 2; j < end; ++j) {
            if (m_text[j] == QLatin1Char('('))
                ++parens;
            else if (m_text[j] == QLatin1Char(')') && parens-- == 0) {
                targetEnd = j;
                break;
            }
        }
        if (targetEnd < 0)
            return {};
        const QString target = m_text.mid(close + 2, targetEnd - close - 2).trimmed().toString();
        // A space inside the target, as before a quoted title, leaves the whole construct as plain
        // text.
        if (target.contains(QLatin1Char(' ')))
            return {};
        // Set before the address is judged: a refused link still counts as read, so its label
        // shows without the brackets and the target.
        consumed = targetEnd + 1 - i;
        const QString label = parse(i + 1, close);
        const QUrl url(target, QUrl::StrictMode);
        if (!url.isValid() || !m_linkRule(url))
            return label;
        // The three values go into one arg() call, which does not search them for placeholders; in
        // chained calls a "%20" in the address could be taken for one.
        return QStringLiteral("<a href=\"%1\"%2>%3</a>").arg(escaped(url.toString(QUrl::FullyEncoded)), m_linkStyle, label);
    }

    QStringView m_text;
    QString m_linkStyle;
    InlineMarkdown::LinkRule m_linkRule;
};

} // namespace

// Looks at scheme and host alone; path and query are left for the caller to check.
bool InlineMarkdown::isConnectLink(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("marl"), Qt::CaseInsensitive) == 0
        && url.host().compare(QLatin1String("connect"), Qt::CaseInsensitive) == 0;
}

// Both kinds of quote are replaced too, so the result also fits inside an attribute value.
void InlineMarkdown::appendEscaped(QString &out, QStringView text)
{
    for (QChar c : text) {
        switch (c.unicode()) {
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '&': out += QLatin1String("&amp;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#39;"); break;
        case '\n': out += QLatin1String("<br>"); break;
        default: out += c;
        }
    }
}

// Schemes other than web, mailto and the connect link are refused, as is a mailto with no
// recipient before its query.
bool InlineMarkdown::isActivatable(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // An address carrying a user name or password is how a link dresses one host up as another.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty() && url.userName().isEmpty() && url.password().isEmpty();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return isConnectLink(url);
}

// Cuts a mailto query down to the listed fields: "?subject=Hi&attach=x" becomes "?subject=Hi".
// Other addresses come back unchanged.
QUrl InlineMarkdown::openable(const QUrl &url)
{
    if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) != 0 || !url.hasQuery())
        return url;
    static const QStringList kept{QStringLiteral("to"), QStringLiteral("cc"), QStringLiteral("subject"), QStringLiteral("body")};
    QStringList fields;
    // Splits the encoded form, so an "&" written as %26 inside a value does not start a new field.
    for (const QString &field : url.query(QUrl::FullyEncoded).split(u'&', Qt::SkipEmptyParts)) {
        // The name as a mail program reads it: decoded, in any case.
        const QString name = QUrl::fromPercentEncoding(field.section(u'=', 0, 0).toLatin1());
        if (kept.contains(name, Qt::CaseInsensitive))
            fields << field;
    }
    // A null query removes the question mark as well.
    QUrl out = url;
    if (fields.isEmpty())
        out.setQuery(QString());
    else
        out.setQuery(fields.join(u'&'), QUrl::StrictMode);
    return out;
}

// Narrower than isActivatable(): mailto and connect links do not pass.
bool InlineMarkdown::isWebLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty()
        && url.userName().isEmpty() && url.password().isEmpty();
}

QString InlineMarkdown::toHtml(const QString &text, const QString &linkColor, LinkRule linkRule)
{
    // The colour is pasted into the markup, so anything but "#" and six hex digits is dropped and
    // the links get no style of their own.
    static const QRegularExpression colourName(QRegularExpression::anchoredPattern(QStringLiteral("#[0-9a-fA-F]{6}")));
    const QString linkStyle = colourName.match(linkColor).hasMatch()
        ? QStringLiteral(" style=\"color:%1\"").arg(linkColor) : QString();
    // pre-wrap keeps runs of spaces as written while long lines still wrap.
    return QStringLiteral("<span style=\"white-space: pre-wrap\">") + Parser(text, linkStyle, linkRule ? linkRule : &isActivatable).parse(0, text.size())
        + QStringLiteral("</span>");
}

} // namespace marl
