/*
 * Splits question text into a title and a detail for display, and drops messages that merely
 * repeat a question still waiting for an answer. Both jobs start with render, which walks the
 * inline renderer's HTML into glyphs that remember their markup position and the tags open around
 * them. prompt cuts the HTML at those positions, while normalized keeps only the characters.
 * visibleMessages then compares normalized messages with normalized questions.
 */
#include "Sessions/DecisionPresentation.h"

#include "Components/InlineMarkdown.h"

#include <QRegularExpression>
#include <QSet>

#include <optional>

namespace marl::DecisionPresentation {

namespace {

// One visible character of the inline renderer's output and where it sits in the markup.
struct Glyph {
    QChar c;
    qsizetype begin; // first markup index of the character
    qsizetype end;   // one past its last markup index
};

// The character an entity at the start of `text` stands for, and the entity's length. The escaper
// writes named entities for markup characters and a numeric one for the apostrophe.
std::optional<std::pair<QChar, qsizetype>> decodeEntity(QStringView text)
{
    static const std::pair<QLatin1String, QChar> named[] = {
        {QLatin1String("&lt;"), u'<'}, {QLatin1String("&gt;"), u'>'}, {QLatin1String("&amp;"), u'&'},
        {QLatin1String("&quot;"), u'"'}, {QLatin1String("&apos;"), u'\''}};
    for (const auto &[name, ch] : named) {
        if (text.startsWith(name))
            return std::pair{ch, name.size()};
    }
    if (!text.startsWith(QLatin1String("&#")))
        return std::nullopt;
    const qsizetype end = text.indexOf(u';');
    // A missing semicolon gives -1 and an entity without digits gives 2, so both are refused;
    // &#39; gives 4.
    if (end < 3 || end > 10)
        return std::nullopt;
    const bool hex = text[2] == u'x' || text[2] == u'X';
    bool ok = false;
    // For &#x27; end is 5, so the two digits from index 3 are read as hexadecimal 27, the
    // apostrophe. For &#39; the two digits from index 2 are read as decimal.
    const uint code = text.mid(hex ? 3 : 2, end - (hex ? 3 : 2)).toUInt(&ok, hex ? 16 : 10);
    // Only characters of one code unit: the escaper never writes others.
    if (!ok || code == 0 || code > 0xFFFF || QChar::isSurrogate(code))
        return std::nullopt;
    return std::pair{QChar(char16_t(code)), end + 1};
}

// The renderer writes only simple tags, <br> and entities, so a small walk recovers the text.
struct Rendered {
    QString html;
    QList<Glyph> glyphs;
    // Tags open at each glyph (names), so a cut can close and reopen them.
    QList<QStringList> openTags;
};

// Every glyph is appended together with an openTags entry, so the two lists share their indexes;
// prompt relies on this when it looks up the tags at a cut.
Rendered render(const QString &text)
{
    Rendered out{InlineMarkdown::toHtml(text), {}, {}};
    const QString &h = out.html;
    QStringList open;
    qsizetype i = 0;
    while (i < h.size()) {
        if (h[i] == u'<') {
            const qsizetype close = h.indexOf(u'>', i);
            const qsizetype stop = close < 0 ? h.size() : close + 1;
            // Attributes stay part of the stored tag, so opening can write it back whole, while
            // closing cuts it at the first space.
            const QString tag = h.mid(i + 1, stop - i - 2);
            if (tag == QLatin1String("br")) {
                out.glyphs.append({u'\n', i, stop});
                out.openTags.append(open);
            } else if (tag.startsWith(u'/')) {
                // Names are not compared: a closing tag ends the innermost open one, which holds
                // as long as the renderer nests its tags properly.
                if (!open.isEmpty())
                    open.removeLast();
            } else {
                open.append(tag);
            }
            i = stop;
            continue;
        }
        if (h[i] == u'&') {
            if (const auto entity = decodeEntity(QStringView(h).mid(i))) {
                out.glyphs.append({entity->first, i, i + entity->second});
                out.openTags.append(open);
                i += entity->second;
                continue;
            }
        }
        // An ampersand that starts no recognised entity also lands here and stands for itself.
        out.glyphs.append({h[i], i, i + 1});
        out.openTags.append(open);
        ++i;
    }
    return out;
}

QString closing(const QStringList &tags)
{
    QString out;
    // Runs backwards to keep the nesting: for the list b, i it closes i first and then b.
    for (auto it = tags.crbegin(); it != tags.crend(); ++it)
        out += QStringLiteral("</%1>").arg(it->section(u' ', 0, 0));
    return out;
}

QString opening(const QStringList &tags)
{
    QString out;
    for (const QString &tag : tags)
        out += QStringLiteral("<%1>").arg(tag);
    return out;
}

QString plain(const Rendered &r)
{
    QString out;
    out.reserve(r.glyphs.size());
    for (const Glyph &g : r.glyphs)
        out += g.c;
    return out;
}

} // namespace

Prompt prompt(const QString &text)
{
    const Rendered r = render(text);
    const Prompt whole{r.html, std::nullopt};
    qsizetype mark = -1;
    for (qsizetype i = 0; i < r.glyphs.size(); ++i) {
        if (r.glyphs[i].c == u'?') {
            mark = i;
            break;
        }
    }
    // Only the first question mark is tried. In "a?b c? d" a letter follows it, so the text stays
    // whole although a later mark would fit.
    if (mark < 0 || mark + 1 >= r.glyphs.size() || !r.glyphs[mark + 1].c.isSpace())
        return whole;
    qsizetype start = mark + 1;
    while (start < r.glyphs.size() && r.glyphs[start].c.isSpace())
        ++start;
    if (start >= r.glyphs.size())
        return whole;
    const Glyph &q = r.glyphs[mark];
    const Glyph &d = r.glyphs[start];
    // A cut inside bold text closes the bold in the title and reopens it in the detail, so each
    // part is balanced markup by itself. The white space between the two glyphs is dropped.
    const QString title = r.html.left(q.end) + closing(r.openTags[mark]);
    const QString detail = opening(r.openTags[start]) + r.html.mid(d.begin);
    return Prompt{title, detail};
}

QString normalized(const QString &text)
{
    const QString rendered = plain(render(text));
    static const QRegularExpression lineBreaks(QStringLiteral("\\r\\n|[\\n\\v\\f\\r\\x{0085}\\x{2028}\\x{2029}]"));
    static const QRegularExpression marker(QStringLiteral("^[-*\\x{2022}]\\s+"));
    QStringList lines;
    for (QString line : rendered.split(lineBreaks, Qt::SkipEmptyParts)) {
        qsizetype b = 0, e = line.size();
        while (b < e && line[b].isSpace())
            ++b;
        while (e > b && line[e - 1].isSpace())
            --e;
        line = line.mid(b, e - b);
        // The marker pattern is anchored to the line start, so trimming has to come first. It also
        // needs white space after the sign: "- Yes" becomes "Yes", but "-5" stays.
        line.remove(marker);
        lines.append(line);
    }
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    return lines.join(u' ').split(spaces, Qt::SkipEmptyParts).join(u' ');
}

QList<AssistantMessage> visibleMessages(const QList<AssistantMessage> &messages,
                                        const QList<TerminalDecision> &pending)
{
    if (pending.isEmpty())
        return messages;
    QSet<QString> texts;
    for (const TerminalDecision &decision : pending) {
        if (decision.kind != TerminalDecision::Kind::question || !decision.questions || decision.questions->isEmpty())
            continue;
        // A repeat is expected to hold each question followed by its option labels, in this order;
        // a message with extra words does not match.
        QStringList pieces;
        for (const TerminalQuestion &q : *decision.questions) {
            pieces.append(q.question);
            for (const auto &option : q.options.value_or(QList<TerminalQuestion::Option>{}))
                pieces.append(option.label);
        }
        texts.insert(normalized(pieces.join(u'\n')));
    }
    if (texts.isEmpty())
        return messages;
    QSet<QString> hidden;
    // Goes from the newest message back and stops at the first one not from the assistant, so
    // earlier repeats stay visible. A match uses up its text, so of two equal trailing messages
    // with different ids only the later is hidden.
    for (auto it = messages.crbegin(); it != messages.crend() && !texts.isEmpty(); ++it) {
        if (it->role != AssistantMessage::Role::assistant)
            break;
        const QString n = normalized(it->text);
        if (texts.remove(n))
            hidden.insert(it->id);
    }
    if (hidden.isEmpty())
        return messages;
    QList<AssistantMessage> out;
    for (const AssistantMessage &m : messages) {
        if (!hidden.contains(m.id))
            out.append(m);
    }
    return out;
}

} // namespace marl::DecisionPresentation
