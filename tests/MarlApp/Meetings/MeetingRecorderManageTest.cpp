// Renaming, deleting, a meeting's audio and the chat hand-off.
#include "RecorderFixture.h"

#include "Meetings/MeetingArchive.h"

#include <QFileInfo>
#include <QLocale>
#include <QTimeZone>

namespace marl::test {
namespace {

// Most tests write their meetings to user-1's library first and sign in afterwards, because
// signing in is what makes the recorder load them. A change saved through a separate library after
// that point would not be what these tests exercise.
class ManageTest : public RecorderTest {
protected:
    void touch(const QString &path)
    {
        // Names such as "parts/me-0.pcm" need their folder made first, since opening a file for
        // writing does not create it.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte is enough: these tests look at names and presence, not at sound.
        f.write("x");
    }
};

TEST_F(ManageTest, Rename)
{
    Meeting m = storedMeeting(QStringLiteral("m1"), clock.now());
    m.accountSync = Meeting::AccountSync::synced;
    ASSERT_TRUE(MeetingLibrary::make(root.path(), QStringLiteral("user-1"))->save(m));
    signIn();
    // Drops the requests made while signing in, so the single PUT counted below belongs to the
    // rename.
    service.clearRequests();
    captured.clear();
    recorder->rename(QStringLiteral("m1"), QStringLiteral("  Weekly review \n"));
    Meeting renamed = *recorder->meeting(QStringLiteral("m1"));
    EXPECT_EQ(renamed.title, QStringLiteral("Weekly review"));
    EXPECT_TRUE(renamed.named);
    EXPECT_EQ(stored(QStringLiteral("m1"))->title, QStringLiteral("Weekly review"));
    EXPECT_EQ(briefs().first(), QStringLiteral("rename/completed"));
    // Synced before: uploaded again.
    ASSERT_TRUE(spinUntil([&] { return service.requestCount("PUT", QStringLiteral("/v1/meetings/{id}")) == 1; }));
    // 200 characters keep the first 120; whole characters only.
    const QString emoji = QStringLiteral("\U0001F44D\U0001F3FD");
    // The thumb and its skin tone are two code points and four UTF-16 units but one visible
    // character. The 120 kept characters are therefore 480 units; cutting at 120 units would leave
    // just 30 of them.
    recorder->rename(QStringLiteral("m1"), emoji.repeated(200));
    EXPECT_EQ(recorder->meeting(QStringLiteral("m1"))->title, emoji.repeated(120));
    // Blank: refused.
    recorder->rename(QStringLiteral("m1"), QStringLiteral(" \n\t"));
    // A refused rename keeps the previous title, not an empty one.
    EXPECT_EQ(recorder->meeting(QStringLiteral("m1"))->title, emoji.repeated(120));
}

TEST_F(ManageTest, DeleteAMeeting)
{
    Meeting synced = storedMeeting(QStringLiteral("synced"), clock.now());
    synced.accountSync = Meeting::AccountSync::synced;
    ASSERT_TRUE(MeetingLibrary::make(root.path(), QStringLiteral("user-1"))->save(synced));
    storedMeeting(QStringLiteral("local"), clock.now().addSecs(-60));
    // The service holds the deletion until the test lets it through.
    service.route("DELETE", QStringLiteral("/v1/meetings/{id}"), FakeResponse::empty().after(1s));
    signIn();
    // Selected first, so that the test can see the deletion clear the selection.
    recorder->setSelectedID(QStringLiteral("local"));
    captured.clear();
    recorder->deleteMeeting(QStringLiteral("local"));
    EXPECT_FALSE(recorder->meeting(QStringLiteral("local")).has_value());
    EXPECT_FALSE(recorder->selectedID().has_value());
    EXPECT_FALSE(QFile::exists(folder(QStringLiteral("local"))));
    EXPECT_TRUE(recorder->pendingDeletions().isEmpty()); // never part of the account
    EXPECT_EQ(briefs(), QStringList{QStringLiteral("delete/completed")});

    recorder->deleteMeeting(QStringLiteral("synced"));
    // A synced meeting leaves the list at once, but its id is kept until the service has confirmed
    // the deletion.
    EXPECT_EQ(recorder->pendingDeletions(), QSet<QString>{QStringLiteral("synced")});
    // The id is also written to the settings under a key for this user, so the open deletion is
    // not held in memory alone.
    EXPECT_EQ(defaults.array(MeetingRecorder::deletionsKey(QStringLiteral("user-1"))), QVariantList{QStringLiteral("synced")});
    ASSERT_TRUE(spinUntil([&] { return service.requestCount("DELETE", QStringLiteral("/v1/meetings/{id}")) == 1; }));
    // The request has arrived but its answer waits for one second of the test clock. Moving the
    // clock on lets it through, and the id is then dropped.
    clock.advance(1s);
    ASSERT_TRUE(spinUntil([&] { return recorder->pendingDeletions().isEmpty(); }));

    // The meeting being recorded cannot be deleted.
    startRecording();
    const QString id = *recorder->recordingID();
    // The call is ignored while this meeting is being recorded; its entry must survive.
    recorder->deleteMeeting(id);
    EXPECT_TRUE(recorder->meeting(id).has_value());
}

TEST_F(ManageTest, DeleteTheAudioOfAMeeting)
{
    Meeting m = storedMeeting(QStringLiteral("m1"), clock.now());
    // Open parts and a warning are set so that their removal together with the audio can be seen.
    m.failedParts = {MeetingPartRef{MeetingTrack::me, 0, 0}};
    m.archiveParts = {MeetingPartRef{MeetingTrack::them, 0, 0}};
    m.archiveWarning = QStringLiteral("Part of the recording could not be saved. Any available recording files have been kept.");
    ASSERT_TRUE(MeetingLibrary::make(root.path(), QStringLiteral("user-1"))->save(m));
    signIn();
    const QString dir = folder(QStringLiteral("m1"));
    // A mix of audio in several forms and two files that are not audio, the chat text and the
    // notes, which must survive. The record meeting.json is there already from saving.
    for (const char *name : {"me.m4a", "me.recovered.wav", "them.m4a", "audio.mp3", "parts/me-0.pcm", "chat/Meeting.md", "notes.txt"})
        touch(dir + QLatin1Char('/') + QString::fromLatin1(name));
    // A rebuilt track wins over its archive; imported copies come last.
    EXPECT_EQ(recorder->audioFiles(QStringLiteral("m1")),
              (QStringList{dir + QStringLiteral("/me.recovered.wav"), dir + QStringLiteral("/them.m4a"), dir + QStringLiteral("/audio.mp3")}));
    EXPECT_TRUE(recorder->hasAudioToDelete(QStringLiteral("m1")));
    // Read before the deletion, because the test checks the step and not a fixed value.
    const int revision = recorder->recordingRevision();
    captured.clear();
    recorder->deleteRecording(QStringLiteral("m1"));
    QStringList left = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // Sorted here so that the comparison does not depend on the order in which QDir lists entries.
    left.sort();
    // me.m4a is gone too, although audioFiles() had passed over it in favour of the rebuilt track,
    // and so is the whole parts folder.
    EXPECT_EQ(left, (QStringList{QStringLiteral("chat"), QStringLiteral("meeting.json"), QStringLiteral("notes.txt")}));
    const Meeting after = *recorder->meeting(QStringLiteral("m1"));
    // These entries point to audio that no longer exists, so they go with the files.
    EXPECT_TRUE(after.failedParts.isEmpty());
    EXPECT_TRUE(after.archiveParts.isEmpty());
    EXPECT_FALSE(after.archiveWarning.has_value());
    // One step for the whole deletion, however many files it removed.
    EXPECT_EQ(recorder->recordingRevision(), revision + 1);
    EXPECT_EQ(briefs(), QStringList{QStringLiteral("delete_audio/completed")});
    EXPECT_FALSE(recorder->hasAudioToDelete(QStringLiteral("m1")));
    EXPECT_TRUE(recorder->audioFiles(QStringLiteral("m1")).isEmpty());

    // Raw parts alone still count as audio to delete.
    touch(dir + QStringLiteral("/parts/them-3.pcm"));
    EXPECT_TRUE(recorder->hasAudioToDelete(QStringLiteral("m1")));
}

TEST_F(ManageTest, AudioOfUnfinishedMeetingsStays)
{
    storedMeeting(QStringLiteral("m1"), clock.now());
    signIn();
    // The phase is changed in the running recorder, after loading, so that deleteRecording() meets
    // a meeting still being transcribed.
    recorder->update(QStringLiteral("m1"), std::nullopt, MeetingRecorder::SaveTiming::now,
                     [](Meeting &m) { m.phase = Meeting::Phase::transcribing; });
    touch(folder(QStringLiteral("m1")) + QStringLiteral("/me.m4a"));
    // Refused without touching the file: the audio is still needed while the phase is not done.
    recorder->deleteRecording(QStringLiteral("m1"));
    EXPECT_TRUE(QFile::exists(folder(QStringLiteral("m1")) + QStringLiteral("/me.m4a")));
    EXPECT_FALSE(recorder->hasAudioToDelete(QStringLiteral("unknown")));
}

TEST_F(ManageTest, ChatFilesAreWrittenIntoTheMeetingFolder)
{
    Meeting m = storedMeeting(QStringLiteral("m1"), QDateTime(QDate(2024, 6, 3), QTime(14, 5), Qt::UTC));
    m.title = QStringLiteral("Q3/Q4: plan");
    m.lines = {MeetingLine{QStringLiteral("me-0-0"), MeetingTrack::me, 1, 2, QStringLiteral("Hello"), {}, {}}};
    ASSERT_TRUE(MeetingLibrary::make(root.path(), QStringLiteral("user-1"))->save(m));
    signIn();
    const QStringList files = recorder->chatFiles(QStringLiteral("m1"));
    ASSERT_EQ(files.size(), 1);
    // The slash and the colon each become a space. "Q3/Q4: plan" thus gives "Q3 Q4  plan" with two
    // spaces, one of them from the colon; a slash left in would split the path.
    EXPECT_EQ(files.first(), folder(QStringLiteral("m1")) + QStringLiteral("/chat/Meeting \u00B7 Q3 Q4  plan.md"));
    QFile f(files.first());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The expected date comes from the same function the recorder offers, so the check holds in
    // any locale and time zone.
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(MeetingRecorder::dateText(m.startedAt)));
    EXPECT_TRUE(recorder->chatFiles(QStringLiteral("unknown")).isEmpty());
}

TEST_F(ManageTest, PreviewChatFilesGoToAPrivateFolder)
{
    storedMeeting(QStringLiteral("m1"), clock.now());
    signIn();
    // A preview keeps what it shows but has no library: the files go to a folder of its own.
    recorder->previewMode = true;
    // The preview flag has to be set before the account goes, since it is what keeps the meeting
    // in the list without a library.
    recorder->accountChanged(std::nullopt);
    ASSERT_TRUE(recorder->meeting(QStringLiteral("m1")).has_value());
    const QStringList files = recorder->chatFiles(QStringLiteral("m1"));
    ASSERT_EQ(files.size(), 1);
    // Two steps up from the file: first its chat folder, then the private folder that holds it.
    const QFileInfo chat(QFileInfo(files.first()).path());
    const QFileInfo holder(chat.path());
    EXPECT_TRUE(holder.fileName().startsWith(QStringLiteral("marl-meeting-chat-"))) << qPrintable(holder.filePath());
    EXPECT_EQ(holder.path(), qEnvironmentVariable("XDG_RUNTIME_DIR"));
    // The mask covers the six group and other bits, so zero means that the owner alone has access.
    EXPECT_EQ(holder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther),
              0);
    // Not the shared temporary folder.
    EXPECT_NE(holder.path(), QDir::tempPath());
    // A second call gives the same paths, so the private folder is reused and not made anew.
    EXPECT_EQ(recorder->chatFiles(QStringLiteral("m1")), files);
}

TEST_F(ManageTest, DateTextHasTheDesignedFields)
{
    // A default-constructed QLocale takes the current default. It is put back below because
    // setDefault() acts on the whole process and would reach later tests.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Built in the system time zone, so showing it as local time keeps 14:05, whatever the zone of
    // the machine.
    const QString text = MeetingRecorder::dateText(QDateTime(QDate(2024, 6, 3), QTime(14, 5), QTimeZone::systemTimeZone()));
    QLocale::setDefault(before);
    EXPECT_TRUE(text.contains(QStringLiteral("Monday"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("June 3, 2024"))) << qPrintable(text);
    // The fields are checked one by one, because the text between them, such as the kind of space
    // before PM, can differ with the locale data.
    EXPECT_TRUE(text.contains(QStringLiteral("2:05"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("PM"))) << qPrintable(text);
}

} // namespace
} // namespace marl::test
