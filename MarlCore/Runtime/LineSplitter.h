#pragma once

#include <QByteArray>

#include <optional>

namespace marl {

// Cuts a byte stream into lines as the bytes arrive: a line ends at LF, CR or CR LF (a CR LF
// split across two chunks is still one ending); the ending is not part of the line.
class LineSplitter {
public:
    void feed(const QByteArray &bytes);
    // The next complete line, or none until more bytes arrive.
    std::optional<QByteArray> next();
    // At the end of the stream: the unterminated rest, when there is one.
    std::optional<QByteArray> finish();
    // Bytes held that do not form a whole line yet.
    qsizetype pending() const { return m_buffer.size() - m_pos; }

private:
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_skipLineFeed = false; // the last ending was a CR: a LF right after it belongs to it
};

} // namespace marl
