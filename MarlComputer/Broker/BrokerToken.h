#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace marl::BrokerToken {

// 64 lower-case hexadecimal digits from 32 secure random bytes.
QString make();
bool isValid(const QString &text);
// Constant-time comparison of the presented text with the expected token.
bool matches(const QString &presented, const QString &expected);
// The bytes of computer-token.json: one sorted compact JSON object and a newline.
QByteArray fileContents(const QString &token, qint32 pid, const QDateTime &createdAt);

} // namespace marl::BrokerToken
