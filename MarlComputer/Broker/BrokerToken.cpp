#include "Broker/BrokerToken.h"

#include "Broker/ComputerCoding.h"
#include "Runtime/IsoDate.h"

#include <QRandomGenerator>

#include <array>
#include <sys/random.h>

namespace marl::BrokerToken {

QString make()
{
    std::array<unsigned char, 32> bytes{};
    const ssize_t got = ::getrandom(bytes.data(), bytes.size(), 0);
    if (got != ssize_t(bytes.size())) {
        for (auto &b : bytes)
            b = static_cast<unsigned char>(QRandomGenerator::global()->generate64() & 0xFF);
    }
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes.data()), bytes.size()).toHex());
}

bool isValid(const QString &text)
{
    if (text.size() != 64)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f')))
            return false;
    }
    return true;
}

bool matches(const QString &presented, const QString &expected)
{
    const QByteArray a = presented.toUtf8();
    const QByteArray b = expected.toUtf8();
    if (a.size() != b.size())
        return false;
    if (!isValid(expected))
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QByteArray fileContents(const QString &token, qint32 pid, const QDateTime &createdAt)
{
    return ComputerCoding::line(ComputerJSON::object({{QStringLiteral("version"), 1},
                                                      {QStringLiteral("token"), token},
                                                      {QStringLiteral("pid"), pid},
                                                      {QStringLiteral("createdAt"), iso8601::formatFractional(createdAt)}}));
}

} // namespace marl::BrokerToken
