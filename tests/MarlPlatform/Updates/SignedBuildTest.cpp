#include "Updates/BuildFolder.h"
#include "Updates/BuildManifest.h"
#include "Updates/Ed25519.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace marl;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

void writeBuildFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

BuildManifest manifestFor(const QString &build)
{
    BuildManifest manifest;
    manifest.identifier = QStringLiteral("com.marlworks.marl.mac");
    manifest.shortVersion = QStringLiteral("1.2.0");
    manifest.build = build;
    manifest.executable = QStringLiteral("bin/Marl");
    return manifest;
}

TEST(Ed25519, MatchesTheStandardTestVectorAndRefusesAlteredInput)
{
    const QByteArray secret = hex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
    const QByteArray publicKey = hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const QByteArray signature = hex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33ba"
                                     "cc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
    EXPECT_EQ(ed25519::publicKeyOf(secret), publicKey);
    EXPECT_EQ(ed25519::sign(secret, QByteArray()), signature);
    EXPECT_TRUE(ed25519::verify(publicKey, QByteArray(), signature));
    EXPECT_FALSE(ed25519::verify(publicKey, QByteArray("x"), signature));
    QByteArray flipped = signature;
    flipped[10] = char(flipped[10] ^ 1);
    EXPECT_FALSE(ed25519::verify(publicKey, QByteArray(), flipped));
    EXPECT_FALSE(ed25519::verify(publicKey.left(31), QByteArray(), signature));
    EXPECT_FALSE(ed25519::verify(publicKey, QByteArray(), signature.left(63)));
}

TEST(BuildManifest, RoundTripsAndRefusesIncompleteManifests)
{
    BuildManifest manifest = manifestFor(QStringLiteral("813"));
    manifest.files.insert(QStringLiteral("bin/Marl"), QByteArray(64, 'a'));
    EXPECT_EQ(BuildManifest::fromJson(manifest.toJson()), manifest);

    const QList<QByteArray> refused{
        "",
        "[]",
        R"({"identifier":"x","build":"1","executable":"bin/Marl"})",
        R"({"identifier":"","build":"1","executable":"bin/Marl","files":{"bin/Marl":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}})",
        R"({"identifier":"x","build":1,"executable":"bin/Marl","files":{}})",
        R"({"identifier":"x","build":"1","executable":"bin/Marl","files":{}})",
        R"({"identifier":"x","build":"1","executable":"bin/Marl","files":{"bin/Marl":"AAAA"}})",
    };
    for (const QByteArray &bytes : refused)
        EXPECT_FALSE(BuildManifest::fromJson(bytes).has_value()) << bytes.constData();
}

class SignedFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.filePath(QStringLiteral("Marl"));
        writeBuildFile(folder + QStringLiteral("/bin/Marl"), "program");
        writeBuildFile(folder + QStringLiteral("/share/marl/theme.json"), "{}");
        writeBuildFile(folder + QStringLiteral("/libexec/marl/MarlUpdateRelaunch"), "helper");
        keys = *ed25519::generate();
        ASSERT_TRUE(BuildFolder::writeSigned(folder, manifestFor(QStringLiteral("813")), keys.privateKey));
    }

    QTemporaryDir dir;
    QString folder;
    ed25519::KeyPair keys;
};

TEST_F(SignedFolder, VerifiesOnlyWithTheSigningKeyAndTheExactFiles)
{
    const auto verified = BuildFolder::verify(folder, keys.publicKey);
    ASSERT_TRUE(verified.has_value());
    EXPECT_EQ(verified->build, QStringLiteral("813"));
    EXPECT_EQ(verified->files.keys(),
              (QStringList{QStringLiteral("bin/Marl"), QStringLiteral("libexec/marl/MarlUpdateRelaunch"),
                           QStringLiteral("share/marl/theme.json")}));
    EXPECT_FALSE(BuildFolder::verify(folder, ed25519::generate()->publicKey).has_value());
}

TEST_F(SignedFolder, AnyChangeAfterSigningIsRefused)
{
    const struct {
        const char *name;
        std::function<void()> change;
    } cases[] = {
        {"changed file", [&] { writeBuildFile(folder + QStringLiteral("/bin/Marl"), "other program"); }},
        {"added file", [&] { writeBuildFile(folder + QStringLiteral("/share/marl/extra"), "x"); }},
        {"removed file", [&] { QFile::remove(folder + QStringLiteral("/share/marl/theme.json")); }},
        {"link", [&] { QFile::link(QStringLiteral("/etc/hostname"), folder + QStringLiteral("/share/marl/link")); }},
        {"edited manifest",
         [&] {
             QFile file(folder + QStringLiteral("/manifest.json"));
             file.open(QIODevice::Append);
             file.write(" ");
         }},
        {"missing signature", [&] { QFile::remove(folder + QStringLiteral("/manifest.sig")); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.change();
        EXPECT_FALSE(BuildFolder::verify(folder, keys.publicKey).has_value());
        QDir(folder).removeRecursively();
    }
}

} // namespace
