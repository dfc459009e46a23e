#include "Runtime/LineSplitter.h"

namespace marl {

void LineSplitter::feed(const QByteArray &bytes)
{
    if (m_pos > 0 && m_pos >= m_buffer.size() / 2) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    m_buffer.append(bytes);
}

std::optional<QByteArray> LineSplitter::next()
{
    if (m_skipLineFeed && m_pos < m_buffer.size()) {
        m_skipLineFeed = false;
        if (m_buffer.at(m_pos) == '\n')
            ++m_pos;
    }
    const char *data = m_buffer.constData();
    for (qsizetype i = m_pos; i < m_buffer.size(); ++i) {
        const char c = data[i];
        if (c != '\n' && c != '\r')
            continue;
        QByteArray line = m_buffer.mid(m_pos, i - m_pos);
        m_pos = i + 1;
        if (c == '\r') {
            if (m_pos < m_buffer.size()) {
                if (m_buffer.at(m_pos) == '\n')
                    ++m_pos;
            } else {
                m_skipLineFeed = true;
            }
        }
        return line;
    }
    return std::nullopt;
}

std::optional<QByteArray> LineSplitter::finish()
{
    if (auto line = next())
        return line;
    if (m_pos >= m_buffer.size())
        return std::nullopt;
    QByteArray rest = m_buffer.mid(m_pos);
    m_buffer.clear();
    m_pos = 0;
    return rest;
}

} // namespace marl
