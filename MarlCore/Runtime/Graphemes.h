#pragma once

#include <QString>
#include <QStringList>

namespace marl::text {

// The text cut into its grapheme clusters (user-perceived characters), in order.
QStringList graphemes(const QString &text);
// The last grapheme cluster; empty for the empty text.
QString lastGrapheme(const QString &text);
// The first code point of a cluster (0 for the empty text).
char32_t firstCodePoint(QStringView text);

} // namespace marl::text
