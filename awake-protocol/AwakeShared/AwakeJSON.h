#pragma once

#include "AwakeShared/AwakeEnd.h"
#include "AwakeShared/AwakeHelperInfo.h"
#include "AwakeShared/AwakeHelperStatus.h"
#include "AwakeShared/AwakeHold.h"
#include "AwakeShared/AwakeHoldRequest.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <expected>

// The JSON form of the keep-awake records: one compact object with sorted keys, dates as seconds
// since 1970, UUIDs in upper case, optional fields left out. Reading is strict: a missing required
// key, a value of the wrong type, a malformed UUID or an unknown end reason makes the whole
// payload unreadable; unknown keys are ignored and null counts as absent.
namespace marl::AwakeJSON {

template<typename T>
using Decoded = std::expected<T, QString>; // the error describes what was wrong

QByteArray encode(const AwakeHoldRequest &value);
QByteArray encode(const AwakeHelperStatus &value);
QByteArray encode(const AwakeHelperInfo &value);
QByteArray encode(const AwakeEnd &value);
QByteArray encode(const AwakeHold &value);

Decoded<AwakeHoldRequest> decodeHoldRequest(const QByteArray &data);
Decoded<AwakeHelperStatus> decodeHelperStatus(const QByteArray &data);
Decoded<AwakeHelperInfo> decodeHelperInfo(const QByteArray &data);
Decoded<AwakeEnd> decodeEnd(const QByteArray &data);
Decoded<AwakeHold> decodeHold(const QByteArray &data);

QString uuidText(const QUuid &uuid); // upper case, 8-4-4-4-12
// A 36-character hyphenated UUID in either case; nothing for any other text.
std::optional<QUuid> parseUuid(const QString &text);

} // namespace marl::AwakeJSON
