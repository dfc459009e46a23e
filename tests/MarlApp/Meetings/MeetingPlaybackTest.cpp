/*
 * Checks playback at three levels: the mixer that turns tracks into samples, MeetingPlayback that
 * loads a list of files into a player or a message, and the QML bar that shows the player's times.
 * The fixture builds one meeting folder with a 2 s tone at 440 Hz, a 1 s recovered tone at 1000 Hz
 * and two files that can't be decoded, and energyAt() tells from a mix which tracks sounded.
 * Loading is a coroutine, so tests wait for its task or poll until player() appears.
 */
#include "Meetings/MeetingPlayback.h"

#include "Appearance/FakeAppearance.h"
#include "PlaybackFiles.h"
#include "QmlHarness.h"
#include "Components/Theme.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

#include <QCoroTask>

namespace marl {
namespace {

double energyAt(const std::vector<float> &x, double frequency)
{
    // Gives 1 for a pure tone and about 0.5 for each of two equally loud ones, so the checks can
    // ask for over 0.9 where one track plays alone but only 0.3 where two overlap.
    const double w = 2 * M_PI * frequency / 48000;
    double s1 = 0, s2 = 0, total = 0;
    for (float v : x) {
        const double s = v + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
        total += double(v) * v;
    }
    const double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
    return total > 1e-9 ? 2 * power / (double(x.size()) * total) : 0;
}

// One meeting folder with the writer's archive, a recovered track, imported audio and bad files.
class PlaybackTest : public ::testing::Test {
protected:
    PlaybackTest()
    {
        library.save(Meeting::create(QStringLiteral("m"), QDateTime::currentDateTimeUtc()));
        // The order matters: path() builds on folder, so it must be set before any file is
        // written.
        folder = *library.folder(QStringLiteral("m"));
        test::writeArchive(path("me.m4a"), 2.0, 440);
        test::writeRecovered(library, QStringLiteral("m"), 1.0, 1000);
        // Two ways to exist and still be unplayable: no bytes at all, and 8192 bytes of the letter
        // x.
        test::writeBytes(path("audio.m4a"), QByteArray());
        test::writeBytes(path("audio.mp3"), QByteArray(8192, 'x'));
    }
    QString path(const char *name) const { return folder + QLatin1Char('/') + QString::fromLatin1(name); }
    void load(MeetingPlayback &playback, const QStringList &paths) { QCoro::waitFor(playback.loadFiles(paths, CancelToken())); }

    // Has to come before library, whose initialiser uses its path.
    QTemporaryDir root;
    MeetingLibrary library = *MeetingLibrary::make(root.path(), QStringLiteral("acct"));
    QString folder;
};

TEST_F(PlaybackTest, TracksOfDifferentLengthsPlayTogetherFromTheStart)
{
    MeetingPlaybackMixer mixer({MeetingPlaybackTrack{path("me.m4a"), 0, 0, 2.0},
                                MeetingPlaybackTrack{path("them.recovered.wav"), 0, 0, 1.0}});
    // The longer track decides: two mixes of 48000 samples use up the 2 s, and a further one is
    // empty.
    EXPECT_NEAR(mixer.duration(), 2.0, 0.01);
    const std::vector<float> first = mixer.mix(48000);
    const std::vector<float> second = mixer.mix(48000);
    EXPECT_TRUE(mixer.atEnd());
    EXPECT_TRUE(mixer.mix(4800).empty());
    // A tenth of a second is left off at either end, so the borders of the tracks don't enter the
    // measurement.
    const std::vector<float> firstMiddle(first.begin() + 4800, first.end() - 4800);
    EXPECT_GT(energyAt(firstMiddle, 440), 0.3);
    EXPECT_GT(energyAt(firstMiddle, 1000), 0.3);
    const std::vector<float> secondMiddle(second.begin() + 4800, second.end() - 4800);
    EXPECT_GT(energyAt(secondMiddle, 440), 0.9); // the shorter one has ended

    mixer.seek(1.5);
    EXPECT_DOUBLE_EQ(mixer.position(), 1.5);
    EXPECT_GT(energyAt(mixer.mix(9600), 440), 0.9);
    // A track that starts later, and one that cannot be decoded, are silence until and throughout.
    MeetingPlaybackMixer later({MeetingPlaybackTrack{path("them.recovered.wav"), 0, 0.5, 1.0},
                                MeetingPlaybackTrack{path("audio.mp3"), 0, 0, 1.0}});
    // At 48 kHz a start of 0.5 s is 24000 samples of exact silence; the tone belongs to the next
    // block.
    const std::vector<float> head = later.mix(24000);
    EXPECT_TRUE(std::all_of(head.begin(), head.end(), [](float x) { return x == 0; }));
    EXPECT_GT(energyAt(later.mix(24000), 1000), 0.9);
}

TEST_F(PlaybackTest, AStartOrLengthNoRecordingCanHaveLeavesTheOthersInPlace)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double start, length;
    };
    // The second track, a damaged header's claim: it must neither play at the start nor end the mix.
    for (const Case c : {Case{1e20, 1.0}, Case{1e300, 1.0}, Case{inf, 1.0}, Case{2e14, 1e14}, Case{0.0, 1e300}, Case{3.0, inf}}) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.length);
        MeetingPlaybackMixer mixer({MeetingPlaybackTrack{path("me.m4a"), 0, 0, 2.0},
                                    MeetingPlaybackTrack{path("them.recovered.wav"), 0, c.start, c.length}});
        EXPECT_TRUE(std::isfinite(mixer.duration()));
        // Twice maxSeconds is as far as a start and a length of maxSeconds each could reach.
        EXPECT_LE(mixer.duration(), 2 * MeetingPlaybackMixer::maxSeconds);
        ASSERT_FALSE(mixer.atEnd());
        const std::vector<float> head = mixer.mix(24000);
        ASSERT_EQ(head.size(), 24000u);
        const std::vector<float> middle(head.begin() + 4800, head.end());
        // Only the case with start 0 takes the other branch: both tracks sound together there, and
        // the 1 s file plays despite its claimed length of 1e300.
        if (c.start >= 2.0)
            EXPECT_GT(energyAt(middle, 440), 0.9); // alone: the other has not begun
        else
            EXPECT_GT(energyAt(middle, 1000), 0.3);
        mixer.seek(mixer.duration());
        EXPECT_TRUE(mixer.atEnd());
        // Positions sit on whole samples. A duration of 2.00001 s is 96000.48 samples, which
        // rounds to 96000 and reads back as 2.0.
        EXPECT_DOUBLE_EQ(mixer.position(), std::round(mixer.duration() * MeetingPlaybackMixer::rate) / MeetingPlaybackMixer::rate);
        mixer.seek(nan);
        EXPECT_EQ(mixer.position(), 0.0);
    }
    // A start that is not a number is none: the track plays from the start.
    MeetingPlaybackMixer unknown({MeetingPlaybackTrack{path("them.recovered.wav"), 0, nan, 1.0}});
    EXPECT_DOUBLE_EQ(unknown.duration(), 1.0);
    const std::vector<float> head = unknown.mix(24000);
    EXPECT_GT(energyAt(std::vector<float>(head.begin() + 4800, head.end()), 1000), 0.9);
}

TEST_F(PlaybackTest, LoadsWhatCanBePlayedAndSaysWhatCannot)
{
    MeetingPlayback playback;
    load(playback, {path("me.m4a"), path("them.recovered.wav")});
    ASSERT_TRUE(playback.player());
    EXPECT_TRUE(playback.message().isEmpty());
    EXPECT_NEAR(playback.player()->duration(), 2.0, 0.05);
    EXPECT_EQ(playback.player()->tracks().size(), 2);
    EXPECT_FALSE(playback.player()->playing()); // never started by loading

    // Two of three files fail, so the good one still gets a player and the message speaks of a
    // part. With none playable, as in the next load, there is no player; an empty list is no
    // failure and has no message either.
    load(playback, {path("audio.m4a"), path("me.m4a"), path("audio.mp3")});
    ASSERT_TRUE(playback.player());
    EXPECT_EQ(playback.message(), QStringLiteral("Only part of this recording can be played."));
    EXPECT_EQ(playback.player()->tracks().size(), 1);

    load(playback, {path("audio.m4a"), path("audio.mp3"), path("missing.m4a")});
    EXPECT_FALSE(playback.player());
    EXPECT_EQ(playback.message(), QStringLiteral("This recording could not be played."));

    load(playback, {});
    EXPECT_FALSE(playback.player());
    EXPECT_TRUE(playback.message().isEmpty());

    load(playback, {path("me.m4a")});
    // Attached after the load, so it counts only the signal of clear().
    QSignalSpy gone(&playback, &MeetingPlayback::playerChanged);
    playback.clear();
    EXPECT_FALSE(playback.player());
    EXPECT_EQ(gone.size(), 1);
}

TEST_F(PlaybackTest, ACancelledLoadPublishesNothingAndTheNewerOneStands)
{
    MeetingPlayback playback;
    CancelSource first;
    // This file can't be played, so a cancelled load that still published would leave the "could
    // not be played" message; an empty one shows that it stayed silent.
    auto older = playback.loadFiles({path("audio.mp3")}, first.token());
    first.cancel();
    QCoro::waitFor(std::move(older));
    EXPECT_FALSE(playback.player());
    EXPECT_TRUE(playback.message().isEmpty());

    // Through the view's entry: a second list cancels the first.
    playback.load({path("audio.mp3")});
    playback.load({path("me.m4a")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return playback.player() != nullptr; }, 5000));
    // Leaves time for a late result of the first list, whose message would then show up in the
    // next check.
    QTest::qWait(100);
    EXPECT_TRUE(playback.message().isEmpty());
    EXPECT_EQ(playback.player()->tracks().first().path, path("me.m4a"));
}

TEST_F(PlaybackTest, TheBarShowsThePlayersTimes)
{
    MeetingPlayback playback;
    load(playback, {path("me.m4a"), path("them.recovered.wav")});
    ASSERT_TRUE(playback.player());
    FakeAppearance appearance;
    Theme::use(&appearance);
    {
        // The inner block ends the UI before the theme lets go of appearance and before appearance
        // itself is destroyed.
        test::QmlHarness ui;
        ASSERT_TRUE(ui.load(QStringLiteral("Meetings/MeetingPlaybackBar.qml"),
                            {{QStringLiteral("player"), QVariant::fromValue<QObject *>(playback.player())}}, QSize(460, 60)));
        EXPECT_EQ(ui.property(QStringLiteral("meetings.playback.duration"), "text").toString(), QStringLiteral("0:02"));
        EXPECT_EQ(ui.property(QStringLiteral("meetings.playback.position"), "text").toString(), QStringLiteral("0:00"));
        // The bar cuts to whole seconds and does not round: 1.6 reads 0:01.
        playback.player()->seek(1.6);
        ui.settle();
        EXPECT_EQ(ui.property(QStringLiteral("meetings.playback.position"), "text").toString(), QStringLiteral("0:01"));
        EXPECT_FALSE(ui.grab(QStringLiteral("playback-bar")).isEmpty());
        appearance.set(Appearance::dark);
        ui.settle();
        EXPECT_FALSE(ui.grab(QStringLiteral("playback-bar-dark")).isEmpty());
    }
    Theme::use(nullptr);
}

} // namespace
} // namespace marl
