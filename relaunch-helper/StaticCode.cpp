#include "StaticCode.h"

#include "BundleLayout.h"
#include "InstalledBuild.h"

#include <QFile>
#include <QJsonValue>
#include <QMap>

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

namespace marl::relaunch {

namespace {

constexpr int depthLimit = 64;
constexpr int fileLimit = 200000;

std::optional<QByteArray> readAt(int directory, const char *name, long long limit, int *failure)
{
    UniqueFd fd(::openat(directory, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        *failure = errno;
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > limit) {
        *failure = EINVAL;
        return std::nullopt;
    }
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *failure = errno;
            return std::nullopt;
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
        if (bytes.size() > limit) {
            *failure = EINVAL;
            return std::nullopt;
        }
    }
    return bytes;
}

std::optional<QByteArray> sha256Hex(int fd)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return std::nullopt;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        if (EVP_DigestUpdate(context.get(), buffer, size_t(n)) != 1)
            return std::nullopt;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex();
}

struct Walk
{
    QMap<QString, QByteArray> files;
    QString executable;
    UniqueFd executableFd;
    bool failed = false;
};

// Every entry below the folder, read through descriptors only: symbolic links and special files
// are refused rather than followed.
void walk(int directory, const QString &prefix, int depth, Walk &state)
{
    if (depth > depthLimit) {
        state.failed = true;
        return;
    }
    const int listing = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) {
        state.failed = true;
        return;
    }
    struct CloseDir
    {
        void operator()(DIR *dir) const { ::closedir(dir); }
    };
    std::unique_ptr<DIR, CloseDir> dir(::fdopendir(listing));
    if (!dir) {
        ::close(listing);
        state.failed = true;
        return;
    }
    while (!state.failed) {
        errno = 0;
        const dirent *entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                state.failed = true;
            break;
        }
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        if (prefix.isEmpty()
            && (std::strcmp(name, layout::manifestName) == 0 || std::strcmp(name, layout::signatureName) == 0))
            continue;
        const QString path = prefix + QFile::decodeName(name);
        struct stat info {};
        if (::fstatat(directory, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            state.failed = true;
            break;
        }
        if (S_ISDIR(info.st_mode)) {
            UniqueFd child(::openat(directory, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!child.valid()) {
                state.failed = true;
                break;
            }
            walk(child.get(), path + QLatin1Char('/'), depth + 1, state);
        } else if (S_ISREG(info.st_mode)) {
            if (state.files.size() >= fileLimit) {
                state.failed = true;
                break;
            }
            UniqueFd file(::openat(directory, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            struct stat opened {};
            if (!file.valid() || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
                state.failed = true;
                break;
            }
            const auto digest = sha256Hex(file.get());
            if (!digest) {
                state.failed = true;
                break;
            }
            state.files.insert(path, *digest);
            if (path == state.executable)
                state.executableFd = std::move(file);
        } else {
            state.failed = true;
        }
    }
}

struct Signature
{
    QByteArray publicKey;
    QByteArray signature;
};

std::optional<QByteArray> strictBase64(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

std::optional<Signature> parseSignature(const QByteArray &bytes)
{
    const auto object = manifestObject(bytes);
    if (!object)
        return std::nullopt;
    const auto key = strictBase64(object->value(QStringLiteral("publicKey")));
    const auto signature = strictBase64(object->value(QStringLiteral("signature")));
    if (!key || !signature || key->size() != 32 || signature->size() != 64)
        return std::nullopt;
    return Signature{*key, *signature};
}

} // namespace

bool verifyEd25519(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature)
{
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char *>(publicKey.constData()), 32),
        EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()),
                            reinterpret_cast<const unsigned char *>(message.constData()),
                            size_t(message.size()))
           == 1;
}

std::optional<StaticCode> StaticCode::create(const QString &bundle)
{
    StaticCode code;
    code.m_directory = UniqueFd(::open(QFile::encodeName(bundle).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!code.m_directory.valid())
        return std::nullopt;
    int failure = 0;
    auto manifest = readAt(code.m_directory.get(), layout::manifestName, layout::manifestLimit, &failure);
    if (!manifest)
        return std::nullopt;
    auto object = manifestObject(*manifest);
    if (!object)
        return std::nullopt;
    code.m_manifestBytes = *manifest;
    code.m_manifest = *object;
    auto signature = readAt(code.m_directory.get(), layout::signatureName, 64 * 1024, &failure);
    if (signature)
        code.m_signatureBytes = *signature;
    else if (failure != ENOENT)
        return std::nullopt;
    return code;
}

std::optional<StaticCode::SigningInformation> StaticCode::signingInformation() const
{
    const auto build = InstalledBuild::fromManifest(m_manifest);
    if (!build)
        return std::nullopt;
    SigningInformation information{build->identifier, std::nullopt};
    if (m_signatureBytes) {
        const auto signature = parseSignature(*m_signatureBytes);
        if (!signature || !verifyEd25519(signature->publicKey, m_manifestBytes, signature->signature))
            return std::nullopt;
        information.certificate = signature->publicKey;
    }
    return information;
}

std::optional<UniqueFd> StaticCode::checkValidity(const CodeRequirement &requirement) const
{
    if (!m_signatureBytes)
        return std::nullopt;
    // The file must name the required signer too: one naming another key is not a signature of
    // that signer, whatever its bytes verify against (signingInformation refuses it the same way).
    const auto signature = parseSignature(*m_signatureBytes);
    if (!signature || signature->publicKey != requirement.publicKey
        || !verifyEd25519(requirement.publicKey, m_manifestBytes, signature->signature))
        return std::nullopt;
    const auto build = InstalledBuild::fromManifest(m_manifest);
    if (!build || build->identifier != requirement.identifier)
        return std::nullopt;

    const QJsonValue files = m_manifest.value(QStringLiteral("files"));
    const QJsonValue executable = m_manifest.value(QStringLiteral("executable"));
    if (!files.isObject() || !executable.isString())
        return std::nullopt;
    QMap<QString, QByteArray> listed;
    const QJsonObject fileObject = files.toObject();
    for (auto it = fileObject.begin(); it != fileObject.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        listed.insert(it.key(), it.value().toString().toLatin1());
    }

    Walk state;
    state.executable = executable.toString();
    walk(m_directory.get(), QString(), 0, state);
    if (state.failed || state.files != listed || !state.executableFd.valid())
        return std::nullopt;
    return std::move(state.executableFd);
}

} // namespace marl::relaunch
