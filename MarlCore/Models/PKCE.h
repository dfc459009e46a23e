#pragma once

#include "Runtime/Result.h"

#include <QByteArray>
#include <QString>

namespace marl {

// The code verifier and S256 code challenge of one web sign-in attempt.
struct PKCEPair {
    QString verifier;
    QString challenge;

    bool operator==(const PKCEPair &) const = default;
};

namespace PKCE {

// A fresh pair from 32 bytes of the system's secure random source; fails (and gives no pair)
// only when that source does.
Result<PKCEPair> generate();
// The pair for a given verifier; the verifier is taken as it is.
PKCEPair pair(const QString &verifier);
// A fresh value of its own for one sign-in attempt, from 16 bytes of the same source.
Result<QString> state();

} // namespace PKCE

namespace Base64URL {

// URL-safe Base64 without padding.
QString encode(const QByteArray &bytes);

} // namespace Base64URL

} // namespace marl
