/*
 * Replaces a conversation's stored text, or drops its entry so contains turns false.
 */
#include "Sessions/DraftBook.h"

namespace marl {

void DraftBook::setDraft(const QString &conversationKey, const QString &text)
{
    if (text.isEmpty())
        m_drafts.remove(conversationKey);
    else
        m_drafts.insert(conversationKey, text);
}

} // namespace marl
