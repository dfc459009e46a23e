#include "Models/ShellQuote.h"

namespace marl::ShellQuote {

QString word(const QString &text)
{
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

} // namespace marl::ShellQuote
