#pragma once

#include "Models/MacSnapshot.h"
#include "Models/SnapshotDecodingError.h"
#include "Runtime/Result.h"

#include <QByteArray>
#include <QJsonObject>

namespace marl::MacSnapshotDecoder {

// Array positions looked at, valid or not.
inline constexpr qsizetype deviceLimit = 100;
inline constexpr qsizetype sessionLimit = 500;
inline constexpr qsizetype decisionLimit = 64;
inline constexpr qsizetype featureLimit = 32;

// The snapshot in a reply body, bare or in a "data" envelope. Fails only at the top level (with
// SnapshotDecodingError's sentence); a malformed element is skipped.
Result<MacSnapshot> decode(const QByteArray &body);
// The same for a body parsed already.
Result<MacSnapshot> decode(const QJsonObject &topLevel);

} // namespace marl::MacSnapshotDecoder
