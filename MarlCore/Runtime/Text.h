#pragma once

#include <QString>
#include <QStringList>

// Text rules that count and compare what the user perceives: grapheme clusters, Unicode
// whitespace, canonical equivalence.
namespace marl::text {

qsizetype graphemeCount(const QString &text);
// The first n grapheme clusters.
QString graphemePrefix(const QString &text, qsizetype n);
// True when the text has more than n grapheme clusters (stops counting early).
bool exceedsGraphemes(const QString &text, qsizetype n);
// The longest run of whole grapheme clusters from the start whose UTF-8 form fits in `bytes`.
QString graphemePrefixWithinUtf8(const QString &text, qsizetype bytes);

bool isWhitespace(char32_t c); // Unicode whitespace and newlines
QString trimmed(const QString &text);
QStringList splitWhitespace(const QString &text); // no empty parts

QString nfc(const QString &text);
bool equalNFC(const QString &a, const QString &b);

} // namespace marl::text
