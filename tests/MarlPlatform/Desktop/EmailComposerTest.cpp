#include "Browser/UrlOpener.h"
#include "Desktop/EmailComposer.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QSignalSpy>
#include <QUrlQuery>

using namespace marl;

namespace {

// The desktop portal's e-mail interface on the test's private bus, recording what it was given.
class FakeEmailPortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Email")
public:
    FakeEmailPortal()
    {
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-email-portal")));
        m_bus->registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this, QDBusConnection::ExportAllSlots);
        m_bus->registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    ~FakeEmailPortal() override
    {
        m_bus->unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-email-portal"));
    }

    QVariantMap options;
    QString parent;
    int calls = 0;

public slots:
    QDBusObjectPath ComposeEmail(const QString &parentWindow, const QVariantMap &given)
    {
        ++calls;
        parent = parentWindow;
        options = given;
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/portal/desktop/request/1_1/t"));
    }

private:
    std::unique_ptr<QDBusConnection> m_bus;
};

} // namespace

TEST(EmailComposer, ThePortalGetsTheSubjectAndTheBodyOnly)
{
    FakeEmailPortal portal;
    FakeUrlOpener opener;
    PortalEmailComposer composer(QDBusConnection::sessionBus(), &opener);
    QSignalSpy handed(&composer, &PortalEmailComposer::handed);
    composer.compose(QStringLiteral("Stand-up"), QStringLiteral("Ship on Thursday\n- [ ] Notes"));
    ASSERT_TRUE(handed.wait(5000));
    EXPECT_TRUE(handed.first().first().toBool());
    EXPECT_EQ(portal.calls, 1);
    EXPECT_EQ(portal.options.value("subject").toString(), "Stand-up");
    EXPECT_EQ(portal.options.value("body").toString(), "Ship on Thursday\n- [ ] Notes");
    EXPECT_FALSE(portal.options.contains("address"));
    EXPECT_FALSE(portal.options.contains("addresses"));
    EXPECT_TRUE(opener.opened.isEmpty());
}

TEST(EmailComposer, WithoutThePortalTheMailtoAddressOpens)
{
    FakeUrlOpener opener;
    PortalEmailComposer composer(QDBusConnection::sessionBus(), &opener);
    QSignalSpy handed(&composer, &PortalEmailComposer::handed);
    composer.compose(QStringLiteral("Plans"), QStringLiteral("to=x@y.z&cc=a@b.c"));
    ASSERT_TRUE(handed.wait(15000));
    EXPECT_FALSE(handed.first().first().toBool());
    ASSERT_EQ(opener.opened.size(), 1);
    const QUrlQuery query(opener.opened.first());
    EXPECT_EQ(opener.opened.first().path(), QString());
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 2);
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), "to=x@y.z&cc=a@b.c");
}

#include "EmailComposerTest.moc"
