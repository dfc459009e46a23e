#include "Connector/SemanticVersion.h"

#include <QStringList>

#include <limits>

namespace marl {

namespace {

bool isSpaceOrTab(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

std::optional<qint64> part(const QString &text)
{
    qsizetype i = 0;
    if (text.startsWith(QLatin1Char('+')))
        i = 1;
    if (i >= text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

std::optional<SemanticVersion> SemanticVersion::parse(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text.at(begin)))
        ++begin;
    while (end > begin && isSpaceOrTab(text.at(end - 1)))
        --end;
    const QString trimmed = text.mid(begin, end - begin);
    const QStringList dashed = trimmed.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    const QString core = dashed.isEmpty() ? QString() : dashed.first();
    const QStringList parts = core.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    const auto major = part(parts[0]);
    const auto minor = part(parts[1]);
    const auto patch = part(parts[2]);
    if (!major || !minor || !patch)
        return std::nullopt;
    return SemanticVersion{*major, *minor, *patch};
}

QString SemanticVersion::description() const
{
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

} // namespace marl
