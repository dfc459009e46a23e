// A new user's first run of a development build: e-mail sign-in with the printed code, then the
// automatic set-up of this computer through the stand-in connector, until the home page shows it
// connected with the sample sessions under it. Everything but the browser, the keyring, the
// notifications and the update feed is real: the services, the model, node running the
// connector's scripts, and HTTP on 127.0.0.1.
#include "AppModel/AppModel.h"
#include "Autostart/FakeLoginItem.h"
#include "Browser/UrlOpener.h"
#include "Bundle/BundleInfo.h"
#include "Composition/AppServices.h"
#include "Connector/ConnectorService.h"
#include "Defaults/MemoryUserDefaults.h"
#include "DevService.h"
#include "FakeService.h"
#include "Home/HomeOverviewModel.h"
#include "Notifications/FakeNotificationCenter.h"
#include "QmlHarness.h"
#include "Secrets/FakeSecretStore.h"
#include "Terminal/TerminalOpener.h"
#include "Updates/FakeUpdateDriver.h"
#include "Updates/MandatoryUpdater.h"
#include "ImportMarlPlugin.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QQuickItem>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace marl {
namespace {

// The computer overview as the chat page's welcome screen and its popover show it.
const QByteArray kOverviewPage = R"(
import QtQuick
import Marl
Rectangle {
    color: Theme.panel
    Column {
        x: 32; y: 32; width: 640; spacing: 24
        Row { spacing: 10; ConnectionPill { } AwakeStatusIndicator { } }
        HomeMacOverview { width: parent.width }
    }
}
)";

class NoTerminal final : public TerminalOpener {
public:
    Result<> open(const QString &) override { return failUser(QStringLiteral("no terminal in tests")); }
};

bool copyTree(const QString &from, const QString &to)
{
    QDir source(from);
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo &entry : source.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir() ? !copyTree(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

template<typename T>
T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

class DevelopmentWalkThrough : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("node"), {QStringLiteral("/usr/bin"), QStringLiteral("/bin")}).isEmpty())
            GTEST_SKIP() << "node is not installed";
        ASSERT_TRUE(prefix.isValid());
        ASSERT_TRUE(service.listen());
        // An installed layout with the stand-in connector where the bundled one would be.
        const QString helpers = prefix.filePath(QStringLiteral("libexec/marl"));
        const QString resources = prefix.filePath(QStringLiteral("share/marl"));
        ASSERT_TRUE(QDir().mkpath(helpers));
        ASSERT_TRUE(QFile::copy(QStringLiteral(MARL_FAKE_CONNECTOR_DIR "/MarlRuntime"), helpers + QStringLiteral("/MarlRuntime")));
        ASSERT_TRUE(copyTree(QStringLiteral(MARL_FAKE_CONNECTOR_DIR "/Connection"), resources + QStringLiteral("/Connection")));
        QFile version(resources + QStringLiteral("/Connection/Bridge/connector/VERSION"));
        ASSERT_TRUE(version.open(QIODevice::WriteOnly));
        version.write(BundleInfo::main().shortVersion().toUtf8());
        version.close();

        AppEnvironment environment = AppEnvironment::current(BundleInfo::main());
        environment.kind = AppEnvironment::Kind::development;
        environment.apiBaseURL = service.baseUrl();
        environment.supabaseURL = service.baseUrl();
        environment.supabaseKey = QStringLiteral("dev-anon-key");
        options.environment = environment;
        options.paths = AppPaths::resolve(QProcessEnvironment::systemEnvironment(), prefix.filePath(QStringLiteral("bin/Marl")),
                                          BundleInfo::main().identifier());
        options.previewMode = false;
        options.defaults = &defaults;
        options.secrets = &secrets;
        options.browser = &browser;
        options.terminal = &terminal;
        options.notifications = &notifications;
        options.loginItem = &loginItem;
        options.updateDriver = FakeUpdateDriver::factory(&driver);
    }

    QTemporaryDir prefix;
    FakeService service;
    DevService dev{service, [](const QString &) {}};
    MemoryUserDefaults defaults;
    FakeSecretStore secrets;
    FakeUrlOpener browser;
    NoTerminal terminal;
    FakeNotificationCenter notifications;
    FakeLoginItem loginItem;
    FakeUpdateDriver *driver = nullptr;
    AppServicesOptions options;
};

TEST_F(DevelopmentWalkThrough, SignInConnectsThisComputerAndTheHomePageShowsItsSessions)
{
    AppServices services(options);
    AppModel model(services.dependencies(), services.takeUpdater());
    AppModel::setInstance(&model);
    QList<AppModelNotice> notices;
    QObject::connect(&model, &AppModel::noticeChanged, &model, [&] {
        if (model.notice())
            notices.append(*model.notice());
    });

    test::QmlHarness ui;
    run(model.start());
    ASSERT_TRUE(model.accountState().isSignedOut());

    const QString email = QStringLiteral("new.user@example.com");
    run(model.sendEmailCode(email));
    ASSERT_TRUE(model.emailCodeSent()) << model.signInError().value_or(QString()).toStdString();
    const auto code = dev.lastCode(email);
    ASSERT_TRUE(code);
    run(model.verifyEmailCode(email, *code));
    ASSERT_TRUE(model.accountState().isSignedIn()) << model.signInError().value_or(QString()).toStdString();

    // Signing in starts the set-up by itself: pairing, the connector's start, the owner's
    // approval of the number it printed, and the service seeing the connector connected.
    const bool connected = ui.waitFor([&] { return model.link().kind == LinkState::Kind::connected && model.setup().finished; },
                                      std::chrono::seconds(60));
    ASSERT_TRUE(connected) << "link " << rawValue(model.link().kind).toStdString() << ", issue "
                           << (model.setup().issue ? model.setup().issue->reason.toStdString() : std::string("none"));
    EXPECT_FALSE(model.setup().running);
    EXPECT_FALSE(model.setup().issue);
    for (ConnectorSetupStage stage : ConnectorSetupStages::checklist)
        EXPECT_EQ(model.setup().rowState(stage, true), SetupProgress::RowState::done) << rawValue(stage).toStdString();

    EXPECT_EQ(service.requestCount("POST", QStringLiteral("/v1/mac/pair/code")), 1);
    EXPECT_EQ(service.requestCount("POST", QStringLiteral("/mac/pair/claim")), 1);
    const auto device = model.thisDevice();
    ASSERT_TRUE(device);
    EXPECT_EQ(service.requestCount("POST", QStringLiteral("/v1/mac/devices/") + device->id + QStringLiteral("/approval")), 1);
    EXPECT_TRUE(device->connected);
    EXPECT_FALSE(device->pendingApproval);
    EXPECT_EQ(device->name, QHostInfo::localHostName());
    EXPECT_EQ(model.snapshot().devices.size(), 1);
    EXPECT_EQ(model.thisMacSessions().size(), 2);
    EXPECT_EQ(model.pendingDecisions().size(), 1);
    const bool approvedNotice = std::any_of(notices.cbegin(), notices.cend(), [](const AppModelNotice &n) {
        return n.text == QStringLiteral("This computer is linked to your Marl account.");
    });
    EXPECT_TRUE(approvedNotice);

    // The home page as it reads the model.
    ASSERT_TRUE(ui.loadData(kOverviewPage, {}, QSize(760, 900)));
    ui.settle();
    EXPECT_FALSE(ui.item(QStringLiteral("setupCard")) && ui.item(QStringLiteral("setupCard"))->isVisible());
    EXPECT_EQ(ui.property(QStringLiteral("connectionPill.status"), "text").toString(), QStringLiteral("Connected"));
    EXPECT_EQ(ui.property(QStringLiteral("connectionPill.name"), "text").toString(), device->name);
    EXPECT_EQ(ui.objects(QStringLiteral("sessionRow")).size(), 2u);
    ui.grab(QStringLiteral("walk-through-connected-home"));

    run(model.prepareToQuit(true));
    EXPECT_FALSE(services.connector().hasLiveRuntime());
    AppModel::setInstance(nullptr);
}

} // namespace
} // namespace marl
