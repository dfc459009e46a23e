#include "Logging/Logging.h"

#include <gtest/gtest.h>

using namespace marl;

TEST(Logging, CategoriesShareTheSubsystem)
{
    EXPECT_STREQ(logApp().categoryName(), "com.marlworks.marl.mac.app");
    EXPECT_STREQ(logAuth().categoryName(), "com.marlworks.marl.mac.auth");
    EXPECT_STREQ(logConnector().categoryName(), "com.marlworks.marl.mac.connector");
    EXPECT_STREQ(logAwake().categoryName(), "com.marlworks.marl.mac.awake");
    EXPECT_TRUE(logApp().isInfoEnabled());
    EXPECT_FALSE(logApp().isDebugEnabled());
}

TEST(Logging, LinesForTerminalAndJournal)
{
    const QString time = QStringLiteral("2026-01-01T00:00:00.000Z");
    EXPECT_EQ(logging::formatLine(QtWarningMsg, "com.marlworks.marl.mac.auth", QStringLiteral("refresh failed"), false, time),
              QStringLiteral("2026-01-01T00:00:00.000Z warning com.marlworks.marl.mac.auth: refresh failed"));
    EXPECT_EQ(logging::formatLine(QtCriticalMsg, "c", QStringLiteral("x"), true, time), QStringLiteral("<3>c: x"));
    EXPECT_EQ(logging::formatLine(QtInfoMsg, nullptr, QStringLiteral("%1 %2"), true, time), QStringLiteral("<6>default: %1 %2"));
    // A line break cannot start a forged line.
    EXPECT_EQ(logging::formatLine(QtDebugMsg, "c", QStringLiteral("a\n<3>c: b\r"), true, time), QStringLiteral("<7>c: a\\n<3>c: b\\r"));
}

TEST(Logging, SecretsAndAddressesAreRedacted)
{
    EXPECT_EQ(logging::redacted(QStringLiteral("hunter2")), QStringLiteral("<private>"));
    EXPECT_EQ(logging::redacted(QByteArray()), QStringLiteral("<empty>"));
    EXPECT_EQ(logging::loggableUrl(QUrl(QStringLiteral("https://user:pw@api.example:8443/v1/auth?code=abc#token=x"))),
              QStringLiteral("https://<private>@api.example:8443/v1/auth?<private>#<private>"));
    EXPECT_EQ(logging::loggableUrl(QUrl(QStringLiteral("http://127.0.0.1:8787/v1/me"))), QStringLiteral("http://127.0.0.1:8787/v1/me"));
    EXPECT_EQ(logging::loggableUrl(QUrl()), QStringLiteral("<invalid address>"));
}
