#include "Models/PKCE.h"

#include "ModelsTestSupport.h"

#include <gtest/gtest.h>

using namespace marl;

TEST(PKCE, AppendixBVector)
{
    const auto pair = PKCE::pair(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"));
    EXPECT_EQ(pair.verifier, QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"));
    EXPECT_EQ(pair.challenge, QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST(PKCE, GeneratedVerifiersAreFreshAndUrlSafe)
{
    const auto a = PKCE::generate();
    const auto b = PKCE::generate();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->verifier, b->verifier);
    for (const auto &p : {*a, *b}) {
        EXPECT_EQ(p.verifier.size(), 43);
        EXPECT_EQ(p.challenge.size(), 43);
        for (const QChar c : p.verifier + p.challenge)
            EXPECT_TRUE(c.isLetterOrNumber() || c == u'-' || c == u'_') << QString(c).toStdString();
        EXPECT_EQ(PKCE::pair(p.verifier), p);
    }
}

TEST(PKCE, Base64URLDropsPaddingAndUsesTheUrlAlphabet)
{
    EXPECT_EQ(Base64URL::encode({}), QString());
    EXPECT_EQ(Base64URL::encode(QByteArray(1, 'a')), QStringLiteral("YQ"));
    EXPECT_EQ(Base64URL::encode(QByteArray("ab")), QStringLiteral("YWI"));
    EXPECT_EQ(Base64URL::encode(QByteArray("\xfb\xff\xbf", 3)), QStringLiteral("-_-_"));
    // Any verifier is hashed as given.
    const auto odd = PKCE::pair(QStringLiteral("a b+/="));
    EXPECT_EQ(odd.verifier, QStringLiteral("a b+/="));
    EXPECT_EQ(odd.challenge.size(), 43);
}
