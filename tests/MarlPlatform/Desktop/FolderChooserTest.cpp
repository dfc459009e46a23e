// The desktop portal's folder chooser and the file manager's presence, against services on the
// test's private session bus.
#include "Desktop/FolderChooser.h"
#include "Desktop/FolderRevealer.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QFile>
#include <QTest>
#include <QUrl>

using marl::FolderChooser;
using marl::FileManagerRevealer;
using marl::PortalFolderChooser;

namespace {

// The portal's FileChooser, served from its own connection: it notes each request and answers
// on the request's handle when the test says so.
class FakeFileChooser : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
public:
    FakeFileChooser()
    {
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-file-chooser")));
        m_bus->registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this, QDBusConnection::ExportAllSlots);
        m_bus->registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    ~FakeFileChooser() override
    {
        m_bus->unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-chooser"));
    }

    void respond(uint code, const QStringList &uris)
    {
        QDBusMessage signal = QDBusMessage::createSignal(handle, QStringLiteral("org.freedesktop.portal.Request"),
                                                         QStringLiteral("Response"));
        signal << code << QVariantMap{{QStringLiteral("uris"), uris}};
        m_bus->send(signal);
    }

    QString title;
    QVariantMap options;
    QString handle;
    int calls = 0;
    bool refuse = false;

public slots:
    QDBusObjectPath OpenFile(const QString &, const QString &windowTitle, const QVariantMap &requestOptions)
    {
        ++calls;
        title = windowTitle;
        options = requestOptions;
        if (refuse) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotAllowed"), QStringLiteral("No."));
            return {};
        }
        QString sender = message().service();
        sender.remove(0, 1).replace(u'.', u'_');
        handle = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + u'/'
                 + options.value(QStringLiteral("handle_token")).toString();
        return QDBusObjectPath(handle);
    }

private:
    std::unique_ptr<QDBusConnection> m_bus;
};

struct Asked {
    std::optional<FolderChooser::Answer> answer;
};

} // namespace

TEST(PortalFolderChooser, AsksForFoldersAndHearsTheAnswer)
{
    PortalFolderChooser absent;
    EXPECT_FALSE(absent.available()); // nothing owns the portal's name yet

    FakeFileChooser portal;
    PortalFolderChooser chooser;
    ASSERT_TRUE(chooser.available());
    QObject context;
    Asked asked;
    FolderChooser::Request request{QStringLiteral("Choose the project folders Claude and Codex may work in."), QStringLiteral("Add"), true};
    chooser.choose(request, &context, [&](FolderChooser::Answer answer) { asked.answer = answer; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.calls == 1 && !portal.handle.isEmpty(); }, 5000));
    EXPECT_EQ(portal.title, request.title);
    EXPECT_EQ(portal.options.value("directory"), QVariant(true));
    EXPECT_EQ(portal.options.value("multiple"), QVariant(true));
    EXPECT_EQ(portal.options.value("accept_label"), QVariant("Add"));
    EXPECT_FALSE(asked.answer);

    // Folders in the chooser's order; addresses that are not local files are left out.
    portal.respond(0, {QUrl::fromLocalFile(QStringLiteral("/home/ada/it's a folder")).toString(),
                       QStringLiteral("https://example.com/x"), QUrl::fromLocalFile(QStringLiteral("/srv/b")).toString()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.answer.has_value(); }, 5000));
    EXPECT_EQ(asked.answer->outcome, FolderChooser::Outcome::chosen);
    EXPECT_EQ(asked.answer->folders, (QStringList{QStringLiteral("/home/ada/it's a folder"), QStringLiteral("/srv/b")}));

    // Cancelled by the user.
    asked.answer.reset();
    chooser.choose(request, &context, [&](FolderChooser::Answer answer) { asked.answer = answer; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.calls == 2; }, 5000));
    portal.respond(1, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.answer.has_value(); }, 5000));
    EXPECT_EQ(asked.answer->outcome, FolderChooser::Outcome::cancelled);

    // The portal refuses: the caller hears that no chooser could be asked.
    asked.answer.reset();
    portal.refuse = true;
    chooser.choose(request, &context, [&](FolderChooser::Answer answer) { asked.answer = answer; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.answer.has_value(); }, 5000));
    EXPECT_EQ(asked.answer->outcome, FolderChooser::Outcome::unavailable);

    // An answer for a caller that went away is dropped.
    portal.refuse = false;
    bool heard = false;
    {
        QObject gone;
        chooser.choose(request, &gone, [&](FolderChooser::Answer) { heard = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return portal.calls == 4; }, 5000));
    }
    portal.respond(0, {QUrl::fromLocalFile(QStringLiteral("/x")).toString()});
    QTest::qWait(100);
    EXPECT_FALSE(heard);
}

TEST(FileManagerRevealer, AvailableOnlyWhenAFileManagerAnswers)
{
    FileManagerRevealer revealer;
    EXPECT_FALSE(revealer.available());
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-file-manager"));
    ASSERT_TRUE(other.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    EXPECT_TRUE(revealer.available());
    other.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager"));
}

// The tests' bus activates nothing the machine has installed (a file manager, a portal, a
// notification daemon): only what a test puts in its own service folder.
TEST(TestBus, ActivatesOnlyTheTestsOwnServices)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    const auto activatable = [&bus] {
        const QDBusReply<QStringList> names = bus.interface()->call(QStringLiteral("ListActivatableNames"));
        return names.isValid() ? names.value() : QStringList{QStringLiteral("no answer")};
    };
    EXPECT_EQ(activatable().join(u' ').toStdString(), "org.freedesktop.DBus");

    const QString folder = qEnvironmentVariable("MARL_TEST_BUS_SERVICES");
    ASSERT_FALSE(folder.isEmpty());
    QFile service(folder + QStringLiteral("/org.marl.TestOnly.service"));
    ASSERT_TRUE(service.open(QIODevice::WriteOnly));
    service.write("[D-BUS Service]\nName=org.marl.TestOnly\nExec=/bin/false\n");
    service.close();
    bus.interface()->call(QStringLiteral("ReloadConfig"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return activatable().contains(QStringLiteral("org.marl.TestOnly")); }, 5000));
}

#include "FolderChooserTest.moc"
