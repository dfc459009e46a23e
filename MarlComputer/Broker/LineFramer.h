#pragma once

#include "Broker/BrokerProtocol.h"

#include <QByteArray>

#include <vector>

namespace marl {

// Cuts one connection's byte stream into newline-terminated lines, bounding what it buffers.
class LineFramer {
public:
    explicit LineFramer(qsizetype limit) : m_limit(limit) {}

    // The complete lines now available, in order (without their newline), or "line too long".
    std::expected<std::vector<QByteArray>, ProtocolViolation> append(QByteArrayView bytes);

    qsizetype limit() const { return m_limit; }
    const QByteArray &buffer() const { return m_buffer; }

private:
    qsizetype m_limit;
    QByteArray m_buffer;
};

} // namespace marl
