#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace marl {

// Joining recognised pieces of speech into one text.
namespace DictationText {

// Trims every piece, skips blank ones and joins the rest, with a space only where the languages
// written with spaces want one (none before closing punctuation, after opening brackets and
// quotes, or next to scripts written without spaces).
QString join(const QStringList &pieces);
// A finished transcript, trimmed, with one space in front when the character before the caret
// (absent at the start of a field or when unreadable) and the text's first character want one.
QString prepared(const QString &transcript, const std::optional<QString> &before);

} // namespace DictationText

} // namespace marl
