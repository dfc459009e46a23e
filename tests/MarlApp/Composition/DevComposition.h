#pragma once

// The application's real composition against the development service, started as often as a test
// likes: each start builds the window before the kept session is restored (as the application
// does), and the service can be ended and started again on its kept state between starts, as
// `./marl run` does.

#include "AppModel/AppModel.h"
#include "Autostart/FakeLoginItem.h"
#include "Browser/UrlOpener.h"
#include "Bundle/BundleInfo.h"
#include "Composition/AppServices.h"
#include "Defaults/FileUserDefaults.h"
#include "DevService.h"
#include "DevServiceApp.h"
#include "FakeService.h"
#include "Notifications/FakeNotificationCenter.h"
#include "QmlHarness.h"
#include "Secrets/FakeSecretStore.h"
#include "Terminal/TerminalOpener.h"
#include "Updates/FakeUpdateDriver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace marl::test {

class DevComposition : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(state.isValid());
        ASSERT_NO_FATAL_FAILURE(startService());
        options = devServiceOptions(service->baseUrl(), {&secrets, &browser, &terminal, &notifications, &loginItem, &driver});
    }

    // The service on its kept state, on the port it had before (a new one the first time).
    void startService()
    {
        service = std::make_unique<FakeService>();
        ASSERT_TRUE(service->listen(port)) << "port " << port;
        port = quint16(service->baseUrl().port());
        dev = std::make_unique<DevService>(*service, [](const QString &) {});
        ASSERT_TRUE(dev->keepStateIn(state.filePath(QStringLiteral("dev-service-state.json"))));
    }
    // Ended as `./marl run` ends it once Marl has quit: at once, with nothing more done.
    void restartService()
    {
        dev.reset();
        service.reset();
        settleEvents();
        startService();
    }

    // One start of the application on the fixture's settings file, keyring and service.
    using Start = AppStart;

    // Signs in with the code the development service "e-mails".
    void signInByCode(AppModel &model, const QString &email)
    {
        awaitTask(model.sendEmailCode(email));
        ASSERT_TRUE(model.emailCodeSent()) << model.signInError().value_or(QString()).toStdString();
        const auto code = dev->lastCode(email);
        ASSERT_TRUE(code.has_value());
        awaitTask(model.verifyEmailCode(email, *code));
        ASSERT_TRUE(model.accountState().isSignedIn()) << model.signInError().value_or(QString()).toStdString();
    }

    QString settingsFile() const { return state.filePath(QStringLiteral("settings.json")); }

    QTemporaryDir state;
    quint16 port = 0;
    std::unique_ptr<FakeService> service;
    std::unique_ptr<DevService> dev;
    FakeSecretStore secrets;
    FakeUrlOpener browser;
    NoTerminalOpener terminal;
    FakeNotificationCenter notifications;
    FakeLoginItem loginItem;
    FakeUpdateDriver *driver = nullptr;
    AppServicesOptions options;
};

} // namespace marl::test
