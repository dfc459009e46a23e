/*
 * Drives the profile store with scripted coroutines in place of the network, and its photo
 * download against a local fake service. Time comes from a virtual clock, so the one-minute
 * spacing between loads is tested by advancing it, without sleeping. The tests change the scripts
 * between refreshes; the coroutines hold pointers to them and read them while running, so a change
 * counts from the next load.
 */
#include "Environment/ProfileStore.h"
#include "FakeService.h"
#include "Runtime/VirtualClock.h"
#include "Runtime/Waker.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoroTask>
#include <QNetworkAccessManager>

using namespace std::chrono_literals;

namespace marl {
namespace {

// What the scripted load answers, and how often it was asked.
struct LoadScript {
    int calls = 0;
    std::optional<AccountProfile> profile;
    AuthUser user{QStringLiteral("u1"), std::nullopt, QStringLiteral("Sign-in Name"), std::nullopt};
    bool fails = false;
    std::shared_ptr<Waker> gate; // when set, the load waits for it
};

// The call is counted before the gate, so a held load already shows in `calls`. The failure flag,
// profile and user are read after it, so the answer is what the script holds when the load
// resumes.
QCoro::Task<Result<ProfileStore::Profile>> scriptedLoad(LoadScript *script)
{
    ++script->calls;
    // The local copy keeps the waker alive while the coroutine is suspended, even if a test
    // replaces `script->gate`.
    if (auto gate = script->gate)
        co_await wait(gate);
    if (script->fails)
        co_return failUser(QStringLiteral("offline"));
    co_return ProfileStore::Profile{script->profile, script->user};
}

struct ImageScript {
    QList<QUrl> loaded;
    bool fails = false;
};

QCoro::Task<Result<QImage>> scriptedImage(ImageScript *script, QUrl url)
{
    // Recorded before the failure check, so `loaded` counts failed attempts too.
    script->loaded.append(url);
    if (script->fails)
        co_return failUser(QStringLiteral("The profile photo could not be loaded."));
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    co_return image;
}

class ProfileStoreTest : public ::testing::Test {
protected:
    ProfileStore::Loader loader()
    {
        return [this] { return scriptedLoad(&script); };
    }
    void refresh(const QString &id = QStringLiteral("u1"), bool force = false)
    {
        // Runs the event loop until the refresh has ended, so its effects can be checked right
        // after the call.
        QCoro::waitFor(store.refresh(id, force, loader()));
    }

    VirtualClock clock;
    LoadScript script;
    ImageScript images;
    // Declared last because it takes the clock and its loader uses `images`; members are destroyed
    // in reverse, so the store goes before both.
    ProfileStore store{clock, [this](QUrl url) { return scriptedImage(&images, url); }};
};

TEST_F(ProfileStoreTest, RunsOnlyForTheOwnerAndAtMostOnceAMinute)
{
    refresh();
    EXPECT_EQ(script.calls, 0); // no owner yet
    store.reset(QStringLiteral("u1"));
    refresh(QStringLiteral("u2"));
    EXPECT_EQ(script.calls, 0);

    refresh();
    EXPECT_EQ(script.calls, 1);
    EXPECT_EQ(store.name(), QStringLiteral("Sign-in Name"));
    clock.advance(30s);
    refresh();
    EXPECT_EQ(script.calls, 1);
    // Forcing skips the wait: only 30 s have passed since the first load.
    refresh(QStringLiteral("u1"), true);
    EXPECT_EQ(script.calls, 2);

    script.fails = true;
    clock.advance(60s);
    refresh();
    EXPECT_EQ(script.calls, 3);
    EXPECT_EQ(store.name(), QStringLiteral("Sign-in Name")); // a failure changes nothing
    EXPECT_FALSE(store.isLoading());
    // The failed load counts for the spacing as well: 59 s after it nothing runs, and at exactly
    // 60 s the next one does.
    clock.advance(59s);
    refresh();
    EXPECT_EQ(script.calls, 3);
    clock.advance(1s);
    refresh();
    EXPECT_EQ(script.calls, 4);
}

TEST_F(ProfileStoreTest, NameAndPhotoRules)
{
    store.reset(QStringLiteral("u1"));
    script.profile = AccountProfile{QStringLiteral("  Chosen Name \n"), std::nullopt, std::nullopt, std::nullopt};
    script.user.avatarURL = QUrl(QStringLiteral("https://p.example/me.png"));
    refresh();
    EXPECT_EQ(store.name(), QStringLiteral("Chosen Name"));
    ASSERT_TRUE(store.image().has_value());
    EXPECT_EQ(images.loaded, QList<QUrl>{QUrl(QStringLiteral("https://p.example/me.png"))});

    // The same address with the photo shown: no second download.
    clock.advance(60s);
    refresh();
    EXPECT_EQ(images.loaded.size(), 1);

    // A custom photo that expired a second ago shows nothing, not the provider's.
    script.profile = AccountProfile{QStringLiteral(" "), QStringLiteral("custom"), QStringLiteral("https://c.example/a.png"),
                                    double(clock.now().toMSecsSinceEpoch() + 60000 - 1000)};
    // The expiry was set 59 s ahead (60000 - 1000 ms). After this step of 60 s it lies 1000 ms in
    // the past.
    clock.advance(60s);
    refresh();
    // The chosen name is a single space, blank once trimmed, so the sign-in name is used.
    EXPECT_EQ(store.name(), QStringLiteral("Sign-in Name"));
    EXPECT_FALSE(store.image().has_value());
    EXPECT_EQ(images.loaded.size(), 1);

    // A failed download is tried again on the next refresh.
    script.profile = std::nullopt;
    images.fails = true;
    clock.advance(60s);
    refresh();
    EXPECT_FALSE(store.image().has_value());
    images.fails = false;
    clock.advance(60s);
    refresh();
    EXPECT_TRUE(store.image().has_value());
    // Three attempts: the first photo, the failed download and its retry. The expired custom photo
    // added none.
    EXPECT_EQ(images.loaded.size(), 3);

    // A reply for another user is dropped.
    script.user.id = QStringLiteral("someone-else");
    script.user.name = QStringLiteral("Other");
    // Forced because the clock has not moved since the last load; otherwise the spacing would stop
    // the load and no foreign reply would arrive to be dropped.
    refresh(QStringLiteral("u1"), true);
    EXPECT_EQ(store.name(), QStringLiteral("Sign-in Name"));
}

TEST_F(ProfileStoreTest, AResetDuringALoadDropsItsReply)
{
    store.reset(QStringLiteral("u1"));
    script.gate = Waker::make();
    auto task = store.refresh(QStringLiteral("u1"), false, loader());
    EXPECT_TRUE(store.isLoading());
    // The reset names the same user, so comparing ids could not tell that the waiting load is out
    // of date.
    store.reset(QStringLiteral("u1"));
    EXPECT_FALSE(store.isLoading());
    script.gate->fire(1);
    QCoro::waitFor(std::move(task));
    // The load did answer with a sign-in name, but it began before the reset, so the name stays
    // unset.
    EXPECT_FALSE(store.name().has_value());
    EXPECT_FALSE(store.isLoading());
}

QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(ProfilePhotoDownload, ScalesAndRefuses)
{
    VirtualClock clock;
    FakeService service(clock);
    ASSERT_TRUE(service.listen());
    QNetworkAccessManager nam;
    service.route("GET", QStringLiteral("/big.png"), FakeResponse::text(png(512, 300), 200, "image/png"));
    // The body is a valid PNG, so the refusal has to come from the 404 status.
    service.route("GET", QStringLiteral("/missing"), FakeResponse::text(png(10, 10), 404, "image/png"));
    service.route("GET", QStringLiteral("/page"), FakeResponse::text("<html></html>", 200, "text/html"));
    service.route("GET", QStringLiteral("/huge"), FakeResponse::text(QByteArray(ProfileStore::maximumPhotoBytes + 1, 'x'), 200, "image/png"));

    const auto big = QCoro::waitFor(ProfileStore::downloadImage(service.url(QStringLiteral("/big.png")), &nam, &clock));
    ASSERT_TRUE(big.has_value());
    // Both sides are halved, 512 to 256 and 300 to 150, which keeps the proportions.
    EXPECT_EQ(big->size(), QSize(256, 150));
    for (const char *path : {"/missing", "/page", "/huge"}) {
        const auto result = QCoro::waitFor(ProfileStore::downloadImage(service.url(QString::fromLatin1(path)), &nam, &clock));
        ASSERT_FALSE(result.has_value()) << path;
        EXPECT_EQ(result.error(), Error::user(QStringLiteral("The profile photo could not be loaded."))) << path;
    }
}

} // namespace
} // namespace marl
