#include "Broker/LineFramer.h"

namespace marl {

std::expected<std::vector<QByteArray>, ProtocolViolation> LineFramer::append(QByteArrayView bytes)
{
    // Only the bytes just read can hold a newline: the buffer never does between calls.
    const qsizetype searchFrom = m_buffer.size();
    m_buffer.append(bytes.data(), bytes.size());

    std::vector<QByteArray> lines;
    qsizetype start = 0;
    qsizetype from = searchFrom;
    while (true) {
        const qsizetype newline = m_buffer.indexOf('\n', from);
        if (newline < 0)
            break;
        if (newline - start > m_limit)
            return std::unexpected(ProtocolViolation{QStringLiteral("line too long")});
        lines.emplace_back(m_buffer.constData() + start, newline - start);
        start = newline + 1;
        from = start;
    }
    if (m_buffer.size() - start > m_limit)
        return std::unexpected(ProtocolViolation{QStringLiteral("line too long")});
    m_buffer.remove(0, start);
    return lines;
}

} // namespace marl
