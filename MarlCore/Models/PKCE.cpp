#include "Models/PKCE.h"

#include <QCryptographicHash>

#include <cerrno>
#include <sys/random.h>

namespace marl {

QString Base64URL::encode(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

PKCEPair PKCE::pair(const QString &verifier)
{
    const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    return PKCEPair{verifier, Base64URL::encode(digest)};
}

namespace {

// getrandom directly: it either fills the buffer from the kernel's secure source or fails, where a
// general-purpose generator might quietly fall back to a weaker one.
Result<QByteArray> secureBytes(qsizetype count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::getrandom(bytes.data() + filled, size_t(bytes.size() - filled), 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failUser(QStringLiteral("Marl could not start a secure sign-in. Try again."));
        }
        filled += n;
    }
    return bytes;
}

} // namespace

Result<PKCEPair> PKCE::generate()
{
    const auto bytes = secureBytes(32);
    if (!bytes)
        return fail(bytes.error());
    return pair(Base64URL::encode(*bytes));
}

Result<QString> PKCE::state()
{
    const auto bytes = secureBytes(16);
    if (!bytes)
        return fail(bytes.error());
    return Base64URL::encode(*bytes);
}

} // namespace marl
