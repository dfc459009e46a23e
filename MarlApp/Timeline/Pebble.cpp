/*
 * Turns sizes and weights into fonts of the rounded family and measures them for the timeline's
 * text layout. extra() and digitWidth() both build their font through font(), so they measure what
 * the same size and weight would draw, and tabularWords() supplies the pieces that digit cells are
 * laid out from.
 */
#include "Timeline/Pebble.h"

#include "Components/InlineMarkdown.h"
#include "Components/Fonts.h"

#include <algorithm>

namespace marl {

bool Pebble::isRegistered()
{
    return Fonts::hasRounded();
}

QString Pebble::family() const
{
    return Fonts::roundedFamily();
}

QFont::Weight Pebble::qtWeight(Weight weight)
{
    switch (weight) {
    case Regular:
        return QFont::Normal;
    case Medium:
        return QFont::Medium;
    case Semibold:
        return QFont::DemiBold;
    case Bold:
        return QFont::Bold;
    }
    return QFont::Normal;
}

QFont Pebble::font(qreal size, Weight weight)
{
    QFont f(Fonts::roundedFamily());
    // Qt rejects pixel sizes below 1, so 0.3, which rounds to 0, becomes 1.
    f.setPixelSize(std::max(1, qRound(size)));
    f.setWeight(qtWeight(weight));
    return f;
}

qreal Pebble::lineExtra(const QFontMetricsF &metrics, qreal line)
{
    // With ascent 12, descent 4 and no leading, a line of 20 gives 4 and a line of 14 gives 0.
    return std::max<qreal>(0, line - (metrics.ascent() + metrics.descent() + metrics.leading()));
}

qreal Pebble::extra(qreal size, int weight, qreal line) const
{
    if (line <= 0)
        return 0;
    // QML passes a plain int; clamping maps anything outside 0 to 3 to Regular or Bold.
    return lineExtra(QFontMetricsF(font(size, Weight(std::clamp(weight, 0, 3)))), line);
}

qreal Pebble::digitWidth(qreal size, int weight) const
{
    const QFontMetricsF metrics(font(size, Weight(std::clamp(weight, 0, 3))));
    qreal widest = 0;
    for (char c = '0'; c <= '9'; ++c)
        widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(c)));
    return widest;
}

// "7 of 10" gives three words: "7" and a space, "of " as one run, then "1" and "0" as separate
// digits. A second space in a row becomes a word of its own.
QVariantList Pebble::tabularWords(const QString &text) const
{
    QVariantList words;
    QVariantList runs;
    QString pending;
    const auto flush = [&] {
        if (!pending.isEmpty())
            runs.append(QVariantMap{{QStringLiteral("text"), pending}, {QStringLiteral("digit"), false}});
        pending.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // ASCII digits only, the same ten that digitWidth() measures.
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            flush();
            runs.append(QVariantMap{{QStringLiteral("text"), QString(c)}, {QStringLiteral("digit"), true}});
            continue;
        }
        pending.append(c);
        // A word ends after its space; a no-break space keeps it whole.
        if (c == QLatin1Char(' ')) {
            flush();
            // Wrapped in a QVariant, since appending the bare list would splice its runs into
            // words and lose the word boundary.
            words.append(QVariant(runs));
            runs.clear();
        }
    }
    flush();
    if (!runs.isEmpty())
        words.append(QVariant(runs));
    return words;
}

QString Pebble::escaped(const QString &text) const
{
    QString out;
    InlineMarkdown::appendEscaped(out, text);
    return out;
}

} // namespace marl
