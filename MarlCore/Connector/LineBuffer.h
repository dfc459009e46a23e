#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

namespace marl {

// Turns a byte stream into UTF-8 text lines. A line longer than the limit is dropped whole,
// together with every byte up to its line feed, and never holds more than `limit` bytes in memory.
class LineBuffer {
public:
    explicit LineBuffer(qsizetype limit) : m_limit(limit) {}

    // The lines completed by this chunk, in order (one trailing carriage return removed; lines
    // that are not valid UTF-8 are dropped).
    QStringList append(QByteArrayView data);
    // The unterminated tail, if any; the buffer is empty afterwards.
    std::optional<QString> finish();

    qsizetype limit() const { return m_limit; }

private:
    QByteArray m_pending;
    bool m_discarding = false;
    qsizetype m_limit;
};

} // namespace marl
