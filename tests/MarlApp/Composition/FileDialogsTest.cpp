// Every file dialog of the main window, opened and used as a person would where the desktop's
// platform theme offers no native dialog (as here: no platform theme at all), so Qt Quick shows its
// own: on the real composition against the development service, signed in, each dialog opened
// from its control, a file or folder chosen and what it does done. Any QML warning fails the test,
// a module the dialog needs and the machine lacks among them.
#include "AppModel/AppModel.h"
#include "Autostart/FakeLoginItem.h"
#include "Browser/UrlOpener.h"
#include "Bundle/BundleInfo.h"
#include "Composition/AppServices.h"
#include "Defaults/FileUserDefaults.h"
#include "DevService.h"
#include "DevServiceApp.h"
#include "FakeService.h"
#include "ImportMarlPlugin.h"
#include "Meetings/MeetingArchive.h"
#include "Meetings/MeetingRecorder.h"
#include "Notifications/FakeNotificationCenter.h"
#include "QmlHarness.h"
#include "ChooserDialogs.h"
#include "Secrets/FakeSecretStore.h"
#include "Terminal/TerminalOpener.h"
#include "Updates/FakeUpdateDriver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace marl {
namespace {

// Blocks the test until the coroutine ends while the event loop keeps running, so replies and
// timers the task depends on still arrive. For a task without a result T is void, and returning
// the void call is valid.
template<typename T>
T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Waits until the item has kept its place for a moment: a page still laying out moves its
// controls, and a click aimed at where one was lands beside it.
bool holdsStill(test::QmlHarness &ui, QQuickItem *item)
{
    // Counts samples in a row that equal the one before. Positions 10, 10, 12, 12, 12, 12, 12, 12
    // give 0, 1, 0, 1, 2, 3, 4, 5: one move starts the count again, and only the last sample
    // passes. The starting point of -1, -1 keeps the first sample from normally counting as a
    // match.
    QPointF last(-1, -1);
    int still = 0;
    return ui.waitFor([&] {
        const QPointF now = item->mapToScene(QPointF(0, 0));
        still = now == last ? still + 1 : 0;
        last = now;
        // Waiting here spaces the samples and also runs the event loop, so a pending layout can
        // move the item between two looks. Five matches therefore cover at least 100 ms.
        QTest::qWait(20);
        return still >= 5;
    });
}

// Each test gets its own service, fakes, services and model. SetUp builds them from the service
// upwards and TearDown takes them down from the window downwards; the tests call openSignedIn
// themselves, since SetUp loads no window.
class FileDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Listening comes before the options, which take the service's base URL.
        ASSERT_TRUE(service.listen());
        // The options receive the addresses of fixture members, so those members must outlive the
        // services built from them.
        options = test::devServiceOptions(service.baseUrl(), {&secrets, &browser, &terminal, &notifications, &loginItem, &driver});
        options.defaults = &defaults;
        // The dialogs below are Qt Quick's own only where no platform theme offers one.
        ASSERT_TRUE(qEnvironmentVariableIsEmpty("QT_QPA_PLATFORMTHEME"));
        // The services come first because the model is built from their dependencies and takes its
        // updater from them. The instance is set here, before openSignedIn loads any QML.
        services = std::make_unique<AppServices>(options);
        model = std::make_unique<AppModel>(services->dependencies(), services->takeUpdater());
        model->onboarding = services->onboarding();
        AppModel::setInstance(model.get());
    }
    void TearDown() override
    {
        // The window goes first, while the model and services behind it still exist.
        ui.reset();
        // GoogleTest runs TearDown even when an assertion ended SetUp early, and then there may be
        // no model to quit.
        if (model)
            await(model->prepareToQuit(true));
        // Several rounds, because handling one event can post another that a single pass may leave
        // queued.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // The shared pointer is cleared before the model is destroyed, so it never points at a
        // deleted object. The services go last, as the model was built on them.
        AppModel::setInstance(nullptr);
        model.reset();
        services.reset();
    }

    // The window, then the kept session (none) restored, a sign-in with the e-mailed code and the
    // first-run flow already done: the shell on Home.
    void openSignedIn()
    {
        ui = std::make_unique<test::QmlHarness>();
        ASSERT_TRUE(ui->load(QStringLiteral("Shell/Main.qml")));
        await(model->start());
        // Both conditions are needed: the splash can end while the account is still loading, or
        // the other way round.
        ASSERT_TRUE(ui->waitFor([this] { return model->launchSplashFinished() && !model->accountState().isLoading(); }, std::chrono::seconds(30)));
        const QString email = QStringLiteral("dialogs@example.com");
        await(model->sendEmailCode(email));
        // The code is read straight from the development service, so no mail is involved. It
        // exists only after sendEmailCode has finished.
        const auto code = dev.lastCode(email);
        ASSERT_TRUE(code.has_value());
        await(model->verifyEmailCode(email, *code));
        ASSERT_TRUE(model->accountState().isSignedIn());
        model->setOnboardingComplete(true);
        ASSERT_TRUE(ui->waitFor([this] { return ui->item(QStringLiteral("mainShell")) != nullptr; }));
    }

    // Looks the item up afresh on each call, and a missing item counts as not visible. That makes
    // it fit for polling while a page is still being built. An item inside a hidden parent is not
    // visible either.
    bool visible(const QString &name)
    {
        QQuickItem *item = ui->item(name);
        return item && item->isVisible();
    }

    QString file(const QString &name, const QByteArray &contents)
    {
        const QString path = files.filePath(name);
        QFile out(path);
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value. The file is flushed and closed when it goes out of scope, before the
        // caller opens a dialog on it.
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(contents);
        return path;
    }

    FakeService service;
    // Declared after the service it refers to, so it is built later and destroyed earlier.
    DevService dev{service, [](const QString &) {}};
    FileUserDefaults defaults{QDir::home().filePath(QStringLiteral("settings.json"))};
    FakeSecretStore secrets;
    FakeUrlOpener browser;
    test::NoTerminalOpener terminal;
    FakeNotificationCenter notifications;
    FakeLoginItem loginItem;
    FakeUpdateDriver *driver = nullptr;
    AppServicesOptions options;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<test::QmlHarness> ui;
    QTemporaryDir files;
};

TEST_F(FileDialogsTest, TheComposerAttachesTheImageChosenInItsDialog)
{
    // A fatal assertion inside the helper only leaves the helper; this wrapper ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(openSignedIn());
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(files.filePath(QStringLiteral("sketch.png"))));
    // A second file in the folder, so the picture has to be picked by name from more than one
    // entry.
    file(QStringLiteral("notes.txt"), "not an image");

    // Once the chat's history has loaded.
    QObject *composer = ui->object(QStringLiteral("chat.composer"));
    ASSERT_NE(composer, nullptr);
    QObject *store = composer->property("store").value<QObject *>();
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(ui->waitFor([&] { return store->property("canAttach").toBool(); }, std::chrono::seconds(20)));
    QQuickItem *attach = ui->item(QStringLiteral("chat.attachFiles"));
    ASSERT_TRUE(attach && holdsStill(*ui, attach));
    ASSERT_TRUE(ui->click(attach));
    test::ChooserDialog dialog = test::ChooserDialog::showing(*ui);
    ASSERT_TRUE(dialog.isValid());
    EXPECT_EQ(dialog.title(), QStringLiteral("Attach files or images"));
    ASSERT_TRUE(dialog.goTo(files.path()));
    ASSERT_TRUE(dialog.select(QStringLiteral("sketch.png")));
    dialog.grab(QStringLiteral("attach-dialog"));
    ASSERT_TRUE(dialog.accept(QStringLiteral("Attach")));
    // The store is checked first and the visible attachment row after it, so a failure shows which
    // of the two did not follow the choice.
    EXPECT_TRUE(ui->waitFor([&] { return store->property("attachments").toList().size() == 1; }, std::chrono::seconds(20)));
    EXPECT_TRUE(ui->waitFor([&] { return visible(QStringLiteral("chat.composerAttachments")); }));
    ui->grab(QStringLiteral("attach-chosen"));
}

TEST_F(FileDialogsTest, MeetingsImportTheAudioChosenAndExportItsNotesWhereTheDialogSays)
{
    ASSERT_NO_FATAL_FAILURE(openSignedIn());
    // Four seconds of a tone, 16 kHz mono.
    QByteArray wave = MeetingArchive::wavHeader(4 * 16000);
    // Makes 64000 samples of two bytes each. Sample 0 is 0; sample 10 is 0.275 of a cycle in, so
    // 8000 times 0.988 is cut to 7901. The peak of 8000 stays well inside the 16-bit range.
    for (int i = 0; i < 4 * 16000; ++i) {
        const auto sample = qint16(8000 * std::sin(2 * M_PI * 440 * i / 16000.0));
        wave.append(reinterpret_cast<const char *>(&sample), sizeof sample);
    }
    file(QStringLiteral("Interview.wav"), wave);
    model->setPage(AppPage::meetings);
    ASSERT_TRUE(ui->waitFor([&] { return visible(QStringLiteral("meetings.import")); }));
    ASSERT_TRUE(ui->click(QStringLiteral("meetings.import")));
    {
        // The block ends this dialog's handle before the export dialog is looked for below.
        test::ChooserDialog dialog = test::ChooserDialog::showing(*ui);
        ASSERT_TRUE(dialog.isValid());
        EXPECT_EQ(dialog.title(), QStringLiteral("Import audio"));
        ASSERT_TRUE(dialog.goTo(files.path()));
        ASSERT_TRUE(dialog.select(QStringLiteral("Interview.wav")));
        dialog.grab(QStringLiteral("import-dialog"));
        ASSERT_TRUE(dialog.accept(QStringLiteral("Import")));
    }
    MeetingRecorder &recorder = services->meetings();
    // Accepting the dialog only begins the import, so the test polls the recorder until the
    // meeting is listed, then waits for the page to show its controls.
    ASSERT_TRUE(ui->waitFor([&] { return recorder.meetings().size() == 1; }, std::chrono::seconds(30)));
    ASSERT_TRUE(ui->waitFor([&] { return visible(QStringLiteral("meetings.more")); }, std::chrono::seconds(30)));

    ASSERT_TRUE(ui->click(QStringLiteral("meetings.more")));
    ASSERT_TRUE(ui->waitFor([&] { return visible(QStringLiteral("meetings.export")); }));
    ASSERT_TRUE(ui->click(QStringLiteral("meetings.export")));
    test::ChooserDialog save = test::ChooserDialog::showing(*ui);
    ASSERT_TRUE(save.isValid());
    EXPECT_EQ(save.title(), QStringLiteral("Export as Markdown"));
    ASSERT_TRUE(save.goTo(files.path()));
    // The name is typed, not selected, because the file does not exist yet.
    ASSERT_TRUE(save.typeName(QStringLiteral("interview-notes.md")));
    save.grab(QStringLiteral("export-dialog"));
    ASSERT_TRUE(save.accept(QStringLiteral("Save")));
    QFile written(files.filePath(QStringLiteral("interview-notes.md")));
    ASSERT_TRUE(ui->waitFor([&] { return written.exists(); }));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().startsWith("# "));
}

TEST_F(FileDialogsTest, ProjectsAddTheFolderChosenInTheirDialog)
{
    ASSERT_NO_FATAL_FAILURE(openSignedIn());
    ASSERT_TRUE(QDir(files.path()).mkpath(QStringLiteral("web-shop")));
    model->setPage(AppPage::projects);
    ASSERT_TRUE(ui->waitFor([&] { return visible(QStringLiteral("projects.addFolders")); }));
    ASSERT_TRUE(ui->click(QStringLiteral("projects.addFolders")));
    test::ChooserDialog dialog = test::ChooserDialog::showing(*ui);
    ASSERT_TRUE(dialog.isValid());
    EXPECT_TRUE(dialog.choosesFolders());
    ASSERT_TRUE(dialog.goTo(files.path()));
    ASSERT_TRUE(dialog.select(QStringLiteral("web-shop")));
    dialog.grab(QStringLiteral("folder-dialog"));
    ASSERT_TRUE(dialog.accept(QStringLiteral("Add")));
    // Both sides are compared as canonical paths, so a temporary folder reached through a symbolic
    // link still matches. A saved folder that no longer exists gives an empty path and cannot
    // equal this one, which was created above.
    const QString chosen = QDir(files.filePath(QStringLiteral("web-shop"))).canonicalPath();
    EXPECT_TRUE(ui->waitFor([&] {
        for (const QString &folder : model->savedFolders()) {
            if (QDir(folder).canonicalPath() == chosen)
                return true;
        }
        return false;
    })) << model->savedFolders().join(u", ").toStdString();
}

} // namespace
} // namespace marl
