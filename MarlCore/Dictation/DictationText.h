#pragma once

#include <QString>
#include <QStringList>

namespace marl {

// Joining recognised pieces of speech into one text.
namespace DictationText {

// Trims every piece, skips blank ones and joins the rest, with a space only where the languages
// written with spaces want one (none before closing punctuation, after opening brackets and
// quotes, or next to scripts written without spaces).
QString join(const QStringList &pieces);

} // namespace DictationText

} // namespace marl
