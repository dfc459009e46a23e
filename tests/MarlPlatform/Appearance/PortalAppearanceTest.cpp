#include "Appearance/PortalAppearance.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

using marl::Appearance;
using marl::PortalAppearance;

namespace {

// The desktop portal's settings object, served from its own connection to the test's private bus.
class FakePortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit FakePortal(QVariant scheme, QVariant animations = {})
        : m_scheme(std::move(scheme)), m_animations(std::move(animations))
    {
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal")));
        m_bus->registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this, QDBusConnection::ExportAllSlots);
        m_bus->registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    ~FakePortal() override
    {
        m_bus->unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    }

    void change(const QString &ns, const QString &key, const QVariant &value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        signal << ns << key << QVariant::fromValue(QDBusVariant(value));
        m_bus->send(signal);
    }

public slots:
    // The portal answers a variant holding the value's variant.
    QDBusVariant Read(const QString &ns, const QString &key, const QDBusMessage &message)
    {
        if (ns == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(m_scheme)));
        if (ns == QLatin1String("org.gnome.desktop.interface") && key == QLatin1String("enable-animations")
            && m_animations.isValid())
            return QDBusVariant(QVariant::fromValue(QDBusVariant(m_animations)));
        m_bus->send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                             QStringLiteral("Requested setting not found")));
        return {};
    }

private:
    QVariant m_scheme;
    QVariant m_animations;
    std::unique_ptr<QDBusConnection> m_bus;
};

bool settle(PortalAppearance &appearance)
{
    return QTest::qWaitFor([&] { return appearance.settled(); }, 5000);
}

} // namespace

TEST(PortalAppearance, ReadsTheColourSchemeAndFollowsItsChanges)
{
    FakePortal portal(QVariant::fromValue(uint(1)));
    PortalAppearance appearance;
    ASSERT_TRUE(settle(appearance));
    EXPECT_EQ(appearance.appearance(), Appearance::dark);

    QSignalSpy changed(&appearance, &PortalAppearance::appearanceChanged);
    portal.change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), QVariant::fromValue(uint(2)));
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(appearance.appearance(), Appearance::light);

    // Other settings are not the colour scheme.
    portal.change(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"), QVariant::fromValue(uint(1)));
    portal.change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), QVariant::fromValue(uint(1)));
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(appearance.appearance(), Appearance::dark);
    EXPECT_EQ(changed.count(), 2);
}

TEST(PortalAppearance, IsLightWhenThePortalIsAbsent)
{
    PortalAppearance appearance;
    ASSERT_TRUE(settle(appearance));
    EXPECT_EQ(appearance.appearance(), Appearance::light);
}

TEST(PortalAppearance, ValuesOtherThanPreferDarkAreLight)
{
    struct Case { QVariant value; Appearance expected; };
    const Case cases[] = {
        {QVariant::fromValue(uint(0)), Appearance::light},
        {QVariant::fromValue(uint(1)), Appearance::dark},
        {QVariant::fromValue(uint(2)), Appearance::light},
        {QVariant::fromValue(uint(7)), Appearance::light},
        {QVariant(QStringLiteral("1")), Appearance::light},
        {QVariant(true), Appearance::light},
        {QVariant(), Appearance::light},
        {QVariant::fromValue(QDBusVariant(QVariant::fromValue(uint(1)))), Appearance::dark},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PortalAppearance::fromColorScheme(c.value), c.expected) << c.value.typeName();
}

TEST(PortalAppearance, ReducedMotionFollowsTheDesktopsAnimationsSetting)
{
    FakePortal portal(QVariant::fromValue(uint(0)), QVariant(false));
    PortalAppearance appearance;
    ASSERT_TRUE(settle(appearance));
    EXPECT_TRUE(appearance.reduceMotion());

    QSignalSpy changed(&appearance, &PortalAppearance::reduceMotionChanged);
    portal.change(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), QVariant(true));
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_FALSE(appearance.reduceMotion());
    // The colour scheme's signal leaves motion alone.
    portal.change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), QVariant::fromValue(uint(1)));
    portal.change(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), QVariant(false));
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_TRUE(appearance.reduceMotion());
    EXPECT_EQ(appearance.appearance(), Appearance::dark);
    EXPECT_EQ(changed.count(), 2);
}

TEST(PortalAppearance, MotionStaysOnWithoutTheSetting)
{
    FakePortal portal(QVariant::fromValue(uint(1)));
    PortalAppearance appearance;
    ASSERT_TRUE(settle(appearance));
    EXPECT_FALSE(appearance.reduceMotion());
    EXPECT_EQ(appearance.appearance(), Appearance::dark);
    for (const QVariant &v : {QVariant(), QVariant(QStringLiteral("false")), QVariant::fromValue(uint(0)), QVariant(true)})
        EXPECT_FALSE(PortalAppearance::reduceMotionFrom(v)) << v.typeName();
    EXPECT_TRUE(PortalAppearance::reduceMotionFrom(QVariant::fromValue(QDBusVariant(QVariant(false)))));
}

#include "PortalAppearanceTest.moc"
