#pragma once

#include <QCollator>
#include <QLocale>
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
// What a view lays out of a text from outside (a title): its first `limit` grapheme clusters and an
// ellipsis when it holds more, so a huge title costs no more than a long one.
inline constexpr qsizetype displayedTextLimit = 2000;
QString boundedForDisplay(const QString &text, qsizetype limit = displayedTextLimit);
// The longest run of whole grapheme clusters from the start whose UTF-8 form fits in `bytes`.
QString graphemePrefixWithinUtf8(const QString &text, qsizetype bytes);

bool isWhitespace(char32_t c); // Unicode whitespace and newlines
QString trimmed(const QString &text);
QStringList splitWhitespace(const QString &text); // no empty parts

QString nfc(const QString &text);
bool equalNFC(const QString &a, const QString &b);

// A number's plain decimal form: the fewest digits that read back as the same double, and always
// a fraction ("1700000000.0", "1767000000.1"), so one value has exactly one form. For values a
// clock gives (no exponent; not infinite or NaN).
QString decimal(double value);

// The locale names are sorted in: the process's, except that the C and POSIX locales (LANG=C or
// C.UTF-8 on minimal installs) stand for no language, and Qt's collator then compares code points
// and ignores numeric mode, so names sort as in English there.
QLocale collationLocale();
// The ordering a file browser uses for names: letter case not significant at first, runs of
// digits by their value.
QCollator standardCollator();

} // namespace marl::text
