#include "Connector/LineBuffer.h"

#include "Connector/StrictJson.h"

namespace marl {

QStringList LineBuffer::append(QByteArrayView data)
{
    QStringList lines;
    qsizetype i = 0;
    const qsizetype n = data.size();
    while (i < n) {
        const qsizetype feed = data.indexOf('\n', i);
        const qsizetype end = feed < 0 ? n : feed;
        if (!m_discarding) {
            const qsizetype room = m_limit - m_pending.size();
            const qsizetype length = end - i;
            if (length > room) {
                m_pending.clear();
                m_discarding = true;
            } else {
                m_pending.append(data.sliced(i, length));
            }
        }
        if (feed < 0)
            break;
        if (!m_discarding) {
            if (auto text = strictjson::decodeUtf8(m_pending)) {
                if (text->endsWith(QLatin1Char('\r')))
                    text->chop(1);
                lines.append(*text);
            }
        }
        m_pending.clear();
        m_discarding = false;
        i = feed + 1;
    }
    return lines;
}

std::optional<QString> LineBuffer::finish()
{
    std::optional<QString> tail;
    if (!m_discarding && !m_pending.isEmpty())
        tail = strictjson::decodeUtf8(m_pending);
    m_pending.clear();
    m_discarding = false;
    return tail;
}

} // namespace marl
