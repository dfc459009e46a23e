// The meetings page when the disk is full: what fails is said where the user is.
#include "RecorderFixture.h"

#include "AppModel/AppModel.h"
#include "Appearance/FakeAppearance.h"
#include "Components/Theme.h"
#include "Components/ViewClock.h"
#include "ImportMarlPlugin.h"
#include "Meetings/MeetingArchive.h"
#include "MeetingsUI/MeetingsPageModel.h"
#include "QmlHarness.h"

#include <QQuickItem>

using namespace marl;
using namespace marl::test;

namespace {

// The fixture's recorder and virtual clock go into the dependencies as raw pointers, so the model
// borrows both and must be destroyed before they are; TearDown keeps that order. The two using
// lines make the account setters public for open().
class PageAppModel : public AppModel {
public:
    PageAppModel(MeetingRecorder *recorder, Clock *clock)
        : AppModel(nullptr, [recorder, clock](AppModelDependencies &d) {
              d.meetings = recorder;
              d.clock = clock;
          }, nullptr)
    {
    }
    using AppModel::setHasUser;
    using AppModel::setUserId;
};

} // namespace

class MeetingsFullDisk : public RecorderTest {
protected:
    // GTEST_SKIP returns from SetUp at once, so on a skipped run the base fixture is not set up
    // and the clock and appearance stay unregistered.
    void SetUp() override
    {
        if (!SmallDisk::available())
            GTEST_SKIP() << "no small filesystem here";
        RecorderTest::SetUp();
        ViewClock::use(&clock);
        Theme::use(&appearance);
    }
    void TearDown() override
    {
        // The page reads the model, so it goes first. After a skip both pointers are still null
        // and the resets do nothing.
        harness.reset();
        model.reset();
        AppModel::setInstance(nullptr);
        Theme::use(nullptr);
        ViewClock::use(nullptr);
        // GoogleTest calls TearDown after a skipped SetUp too, and then there is no base set-up to
        // undo.
        if (SmallDisk::available())
            RecorderTest::TearDown();
    }
    void open()
    {
        model = std::make_unique<PageAppModel>(recorder.get(), &clock);
        // The model answers for the account; here the fixture does.
        recorder->isSignedIn = [this] { return signedIn; };
        // The instance and the account are in place before the page is loaded, so its first
        // bindings already see a signed-in user.
        AppModel::setInstance(model.get());
        signIn();
        model->setHasUser(true);
        model->setUserId(QStringLiteral("user-1"));
        harness = std::make_unique<QmlHarness>();
        ASSERT_TRUE(harness->load(QStringLiteral("MeetingsUI/MeetingsPage.qml"), {}, QSize(1000, 720)));
        harness->settle();
    }
    // Usable only once open() has loaded the page, as the pointer is followed unchecked.
    MeetingsPageModel &page() { return *qvariant_cast<MeetingsPageModel *>(harness->root()->property("pageModel")); }
    bool visible(const QString &name)
    {
        QQuickItem *item = harness->item(name);
        return item && item->isVisible();
    }

    SmallDisk disk;
    FakeAppearance appearance;
    std::unique_ptr<PageAppModel> model;
    std::unique_ptr<QmlHarness> harness;
};

TEST_F(MeetingsFullDisk, AnImportWithNoRoomWarnsOnThePageTheUserIsOn)
{
    Meeting earlier = Meeting::create(QStringLiteral("old"), clock.now().addDays(-1), QStringLiteral("Earlier meeting"));
    earlier.phase = Meeting::Phase::done;
    earlier.duration = 600;
    // Saved under the same user id that open() gives the model, and before signing in, which loads
    // the library.
    ASSERT_TRUE(MeetingLibrary::make(root.path(), QStringLiteral("user-1"))->save(earlier));
    // The chosen file is elsewhere; only the library's disk is full.
    QTemporaryDir sources;
    const QString path = sources.filePath(QStringLiteral("Interview.wav"));
    {
        // The inner scope closes the file, so all 480,000 samples (960,000 bytes after the header)
        // are written out before the import reads them.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const std::vector<qint16> pcm = speech(30 * 16000);
        file.write(MeetingArchive::wavHeader(quint32(pcm.size())));
        file.write(reinterpret_cast<const char *>(pcm.data()), qsizetype(pcm.size() * sizeof(qint16)));
    }
    open();
    ASSERT_EQ(page().detailKind(), QStringLiteral("placeholder"));
    EXPECT_FALSE(visible(QStringLiteral("meetings.placeholder.warning")));

    disk.fill();
    page().importFile(QUrl::fromLocalFile(path));
    // Both halves are needed: the list already holds one meeting before the import begins, so its
    // size alone would end the wait too soon.
    ASSERT_TRUE(spinUntil([&] { return recorder->warning().has_value() && recorder->meetings().size() == 1; }, std::chrono::seconds(20)));
    harness->settle();
    EXPECT_EQ(page().detailKind(), QStringLiteral("placeholder"));
    EXPECT_TRUE(visible(QStringLiteral("meetings.placeholder.warning")));
    EXPECT_EQ(harness->property(QStringLiteral("meetings.placeholder.warning"), "text").toString(),
              QStringLiteral("Marl could not read or save this recording. Check the file and the available space on this computer."));
    EXPECT_FALSE(harness->grab(QStringLiteral("meetings-import-no-room")).isEmpty());
    // The earlier meeting is as it was.
    EXPECT_EQ(recorder->meeting(QStringLiteral("old"))->title, QStringLiteral("Earlier meeting"));

    // With room again, the same file imports.
    disk.makeRoom();
    page().importFile(QUrl::fromLocalFile(path));
    // Two meetings are the earlier one and the import; the failed attempt left no entry behind.
    // Success also takes the old warning off the page.
    ASSERT_TRUE(spinUntil([&] { return recorder->meetings().size() == 2; }, std::chrono::seconds(20)));
    harness->settle();
    EXPECT_FALSE(visible(QStringLiteral("meetings.placeholder.warning")));
}
