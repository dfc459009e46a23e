#pragma once

// What the computer host's tests share: a client of the broker socket, the path of this test
// executable (it stands in for the connector's runtime), and a cursor that draws nothing.

#include "ComputerHost/MarlCursor.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace marl::test {

// A blocking test client with bounded waits.
class BrokerClient {
public:
    explicit BrokerClient(const QString &path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = QFile::encodeName(path);
        std::memcpy(address.sun_path, bytes.constData(), std::size_t(bytes.size()));
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    ~BrokerClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool connected() const { return m_connected; }
    void send(const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t count = ::send(m_fd, bytes.constData() + done, std::size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (count <= 0)
                return;
            done += count;
        }
    }
    void hello(const QString &token, int version = 1)
    {
        send(QJsonDocument(QJsonObject{{"type", "hello"}, {"version", version}, {"token", token}}).toJson(QJsonDocument::Compact) + '\n');
    }
    void request(const QString &id, const QString &op = QStringLiteral("status"), const QJsonObject &params = {})
    {
        send(QJsonDocument(QJsonObject{{"type", "request"}, {"id", id}, {"op", op}, {"params", params}})
                 .toJson(QJsonDocument::Compact) + '\n');
    }
    // The next line, or empty at the end of the stream or after the wait.
    QByteArray line(std::chrono::milliseconds wait = std::chrono::seconds(3))
    {
        while (true) {
            const qsizetype end = m_buffer.indexOf('\n');
            if (end >= 0) {
                QByteArray line = m_buffer.left(end);
                m_buffer.remove(0, end + 1);
                return line;
            }
            if (!fill(wait))
                return {};
        }
    }
    QJsonObject frame(std::chrono::milliseconds wait = std::chrono::seconds(3)) { return QJsonDocument::fromJson(line(wait)).object(); }
    // Whether the server closed the stream within the wait (lines before the end are dropped).
    bool closedWithin(std::chrono::milliseconds wait)
    {
        while (fill(wait))
            m_buffer.clear();
        return m_eof;
    }

private:
    bool fill(std::chrono::milliseconds wait)
    {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, int(wait.count())) <= 0)
            return false;
        char chunk[65536];
        const ssize_t count = ::read(m_fd, chunk, sizeof chunk);
        if (count <= 0) {
            m_eof = true;
            return false;
        }
        m_buffer.append(chunk, count);
        return true;
    }

    int m_fd = -1;
    bool m_connected = false;
    bool m_eof = false;
    QByteArray m_buffer;
};

inline QString selfExecutable()
{
    char resolved[PATH_MAX];
    return ::realpath("/proc/self/exe", resolved) ? QFile::decodeName(resolved) : QString();
}

class QuietCursor final : public MarlCursor {
public:
    void apply(const CursorCue::Value &) override {}
    void end(StopReason) override {}
    void targetSeen(const QRectF &) override {}
    void pause() override {}
    void resume() override {}
    void hide() override {}
    bool isHidden() const override { return true; }
};

} // namespace marl::test
