/*
 * Checks the texts and view models for imported assistant conversations against a fake connector
 * and an app model from the shared fixture. The tests set what the connector will answer to a
 * scan, catalog or read request, start the work through a sheet or reader, and look at its state
 * before and after release() and settle(). Sheets and readers are separate objects on one model,
 * so the busy flag, the link state, notices and a running resume reach them through it.
 * ImportSheet, Reader and Section name the same fixture class, which lets its tests run as three
 * suites.
 */
#include "HistoryFixture.h"
#include "ProjectHistoryViews/HistoryImportModel.h"
#include "ProjectHistoryViews/HistoryReaderModel.h"
#include "ProjectHistoryViews/HistoryTexts.h"
#include "ProjectHistoryViews/ProjectHistorySectionModel.h"

#include <QSignalSpy>

using namespace marl;
using namespace history_test;

namespace {

using ImportSheet = HistoryFixture;
using Reader = HistoryFixture;
using Section = HistoryFixture;

// One id is in lower case and the other in upper case, so both spellings of a session id pass
// through the models.
const char *const idA = "3f2b8c1e-9a4d-4e6b-8f00-1c2d3e4f5a6b";
const char *const idB = "A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D";

// Turns one key of each row into text, so a whole column can be compared with a QStringList.
// Numbers and booleans go through QVariant's string form, which is why counts are expected as "4"
// and flags as "true". A missing key gives an empty string and not a shorter list, so the number
// of rows is still checked.
QStringList column(const QVariantList &rows, const char *key)
{
    QStringList out;
    for (const QVariant &row : rows)
        out.append(row.toMap().value(QLatin1String(key)).toString());
    return out;
}

} // namespace

TEST(HistoryTexts, ImportNoticeAndNotes)
{
    struct Case {
        std::optional<qint64> imported;
        std::optional<qint64> skipped;
        const char *message;
        AppModelNotice::Tone tone;
    };
    // A missing imported count reads as 0, a missing skipped count as none. Each number picks its
    // own singular or plural: {1, 4} gives "1 conversation" beside "4 session files". The tone
    // follows the skipped count, not the imported one: two missing counts make a success with 0
    // conversations, while {2, 1} is a warning.
    const Case cases[] = {
        {1, std::nullopt, "1 conversation available in Projects.", AppModelNotice::Tone::success},
        {std::nullopt, std::nullopt, "0 conversations available in Projects.", AppModelNotice::Tone::success},
        {12, 0, "12 conversations available in Projects.", AppModelNotice::Tone::success},
        {2, 1, "2 conversations available in Projects. 1 session file could not be imported.", AppModelNotice::Tone::warning},
        {1, 4, "1 conversation available in Projects. 4 session files could not be imported.", AppModelNotice::Tone::warning},
    };
    for (const Case &c : cases) {
        const HistoryCatalog catalog{{}, c.imported, c.skipped};
        EXPECT_EQ(HistoryTexts::importMessage(catalog), c.message);
        EXPECT_EQ(HistoryTexts::importTone(catalog), c.tone) << c.message;
    }
    // Zero gives no note at all instead of "0 session files", so the optional itself tells whether
    // there is a line to show.
    EXPECT_EQ(HistoryTexts::skippedNote(0), std::nullopt);
    EXPECT_EQ(HistoryTexts::skippedNote(1), "1 session file could not be read.");
    EXPECT_EQ(HistoryTexts::skippedNote(3), "3 session files could not be read.");
    // The role is matched exactly: "user" becomes "You", while "User" with a capital falls through
    // to the provider's text, as the other roles do.
    EXPECT_EQ(HistoryTexts::speaker(QStringLiteral("user"), AssistantProvider::codex), "You");
    EXPECT_EQ(HistoryTexts::speaker(QStringLiteral("assistant"), AssistantProvider::codex), "Codex");
    EXPECT_EQ(HistoryTexts::speaker(QStringLiteral("tool"), AssistantProvider::grok), "Revudad");
    EXPECT_EQ(HistoryTexts::speaker(QStringLiteral("User"), AssistantProvider::claude), "Claude Code");
    // Milliseconds: one day after 1970 began, as the locale writes a short date.
    const ImportedSession day = conversation(idA, QStringLiteral("/p"), QStringLiteral("t"), AssistantProvider::claude, 86400000 + 43200000);
    // The stamp is 86400000 + 43200000 = 129600000 ms, noon UTC on the second day. A local offset
    // of less than twelve hours either way would still fall on Jan 2. The locale is passed in, so
    // the text does not depend on the language of the machine.
    EXPECT_EQ(HistoryTexts::modifiedText(day, QLocale(QLocale::English, QLocale::UnitedStates)), "Jan 2, 1970");
}

// A conversation belongs to the section when its folder equals the section's path once outer white
// space and a closing slash are taken off. Letter case still counts, and the path without a
// leading slash does not match, so two of the four entries remain, in the order they were put in.
TEST_F(Section, ListsTheConversationsOfTheFolderInTheAccountsOrder)
{
    const QString web = QStringLiteral("/home/ada/web");
    model.putImportedSessions({
        conversation(idA, web + QStringLiteral("/"), QStringLiteral("Trailing slash")),
        conversation(idB, QStringLiteral("/home/ada/WEB"), QStringLiteral("Other case")),
        conversation("5d0a3e4f-abcd-4000-8000-00000000000a", QStringLiteral("  /home/ada/web\n"), QStringLiteral("White space"),
                     AssistantProvider::codex),
        conversation("00000000-0000-4000-8000-000000000001", QStringLiteral("home/ada/web"), QStringLiteral("Relative")),
    });
    ProjectHistorySectionModel section(&model, nullptr);
    EXPECT_EQ(section.count(), 0); // no folder yet
    // The spy starts after the list was put, so the one signal counted below comes from setPath()
    // and not from the import.
    QSignalSpy changed(&section, &ProjectHistorySectionModel::entriesChanged);
    section.setPath(web);
    EXPECT_EQ(column(section.entries(), "title"), (QStringList{"Trailing slash", "White space"}));
    EXPECT_EQ(section.count(), 2);
    EXPECT_EQ(column(section.entries(), "id")[1], "codex/5d0a3e4f-abcd-4000-8000-00000000000a");
    EXPECT_EQ(column(section.entries(), "provider")[1], "codex");
    EXPECT_FALSE(column(section.entries(), "date")[0].isEmpty());
    EXPECT_EQ(changed.count(), 1);

    // Another account's list replaces it; a folder with nothing imported shows nothing.
    model.putImportedSessions({conversation(idB, QStringLiteral("/srv/x"), QStringLiteral("Elsewhere"))});
    EXPECT_EQ(section.count(), 0);
}

TEST_F(ImportSheet, ScanFoundNothingFailedAndTriedAgain)
{
    HistoryImportModel button(&model, nullptr);
    EXPECT_TRUE(button.available());
    EXPECT_EQ(button.owner(), "user-1");

    // While hold is on, a scan stays unanswered until release(), which makes the "scanning" phase
    // visible. The answer is read late: value is set after scan() was called and still decides the
    // outcome.
    connector().scan.hold = true;
    auto sheet = std::make_unique<HistoryImportSheetModel>(&model, nullptr);
    sheet->setOwner(button.owner());
    sheet->scan();
    EXPECT_EQ(sheet->phase(), "scanning");
    EXPECT_FALSE(sheet->importEnabled());
    EXPECT_EQ(connector().requests.last(), HistoryRequest::scan(QStringLiteral("user-1")));

    // No folders but 3 unreadable files makes the phase "empty", not "failed": the scan itself
    // worked, and the skipped count goes to the note.
    connector().scan.value = HistoryScan{{}, 3};
    connector().scan.release();
    settle();
    EXPECT_EQ(sheet->phase(), "empty");
    EXPECT_EQ(sheet->note(), "3 session files could not be read.");

    // A failed scan: the warning, "Try again", and the progress row again once pressed.
    sheet = std::make_unique<HistoryImportSheetModel>(&model, nullptr);
    sheet->setOwner(QStringLiteral("user-1"));
    connector().scan.value = failUser(QStringLiteral("Marl could not read the local session history. Check access to the files and try again."));
    sheet->scan();
    connector().scan.release();
    settle();
    EXPECT_EQ(sheet->phase(), "failed");
    EXPECT_EQ(sheet->issue(), "Marl could not read the local session history. Check access to the files and try again.");
    EXPECT_TRUE(sheet->retryShown());
    // A failed scan brings no skipped count, so the note is empty and issue() alone carries a
    // sentence.
    EXPECT_EQ(sheet->note(), "");
    connector().scan.value = HistoryScan{{{QStringLiteral("/srv/a"), 1}}, 0};
    // The checks after retry() run before release(), so they show that the old sentence and the
    // button go away when the new scan starts, not when it ends.
    sheet->retry();
    EXPECT_EQ(sheet->phase(), "scanning");
    EXPECT_EQ(sheet->issue(), "");
    EXPECT_FALSE(sheet->retryShown());
    connector().scan.release();
    settle();
    EXPECT_EQ(sheet->phase(), "choosing");

    // Closing the sheet while it scans gives the scan up, and nothing comes back to it.
    sheet->retry();
    // The count is taken after retry(), so a higher one later would mean that work went on for the
    // destroyed sheet.
    const int calls = connector().scan.calls;
    sheet.reset();
    settle();
    EXPECT_EQ(connector().scan.calls, calls);

    // Signed out, a preview, or history work running: the button is off.
    model.setHistoryBusy(true);
    // The busy flag is taken back before the sign-out, so the second refusal is due to the account
    // alone. The same button object follows both changes without being told.
    EXPECT_FALSE(button.available());
    model.setHistoryBusy(false);
    model.setAccountState(AccountState::signedOut());
    EXPECT_FALSE(button.available());
    EXPECT_EQ(button.owner(), "");
}

TEST_F(ImportSheet, TickingAndImporting)
{
    // A folder below home is displayed with "~", here as "~/code/app". The full path stays the key
    // for ticking and for the request.
    const QString inside = home + QStringLiteral("/code/app");
    connector().scan.value = HistoryScan{{{inside, 4}, {QStringLiteral("/srv/app"), 1}, {QStringLiteral("/b/first"), 2}}, 0};
    HistoryImportSheetModel sheet(&model, nullptr);
    sheet.setOwner(QStringLiteral("user-1"));
    sheet.scan();
    settle();
    ASSERT_EQ(sheet.phase(), "choosing");
    // Two folders of the same name are two rows, each with its own short path; none is ticked.
    EXPECT_EQ(column(sheet.folders(), "name"), (QStringList{"app", "app", "first"}));
    EXPECT_EQ(column(sheet.folders(), "displayPath"), (QStringList{"~/code/app", "/srv/app", "/b/first"}));
    EXPECT_EQ(column(sheet.folders(), "count"), (QStringList{"4", "1", "2"}));
    EXPECT_TRUE(sheet.selectedPaths().isEmpty());
    EXPECT_FALSE(sheet.importEnabled());

    // Ticks are kept by full path, so the two rows named "app" stay apart. /b/first is ticked and
    // unticked again, which must leave nothing behind in the set.
    sheet.setChecked(QStringLiteral("/srv/app"), true);
    sheet.setChecked(inside, true);
    sheet.setChecked(QStringLiteral("/b/first"), true);
    sheet.setChecked(QStringLiteral("/b/first"), false);
    EXPECT_EQ(sheet.selected(), (QSet<QString>{inside, QStringLiteral("/srv/app")}));
    EXPECT_TRUE(sheet.importEnabled());
    model.setHistoryBusy(true);
    EXPECT_FALSE(sheet.importEnabled());
    model.setHistoryBusy(false);

    // A time-out keeps the sheet open with its ticks and the sentence.
    const QString tooLong = QStringLiteral("Reading session history took too long. Try again with fewer projects.");
    connector().catalog.value = failUser(tooLong);
    // Holding the answer makes the state in between visible: the button is off and a new tick is
    // ignored, so the selection stays at the 2 folders that were sent.
    connector().catalog.hold = true;
    QSignalSpy finished(&sheet, &HistoryImportSheetModel::finished);
    sheet.startImport();
    EXPECT_TRUE(sheet.importing());
    EXPECT_FALSE(sheet.importEnabled());
    sheet.setChecked(QStringLiteral("/b/first"), true); // the list is off while importing
    EXPECT_EQ(sheet.selected().size(), 2);
    const HistoryRequest sent = connector().requests.last();
    EXPECT_EQ(sent.action, HistoryRequest::Action::import);
    // A set has no order, so the paths are sorted for the request. The expected list also relies
    // on the fixture's home sorting after /srv; a home under /home would put inside first.
    EXPECT_EQ(sent.projects, (QStringList{QStringLiteral("/srv/app"), inside})); // ascending
    connector().catalog.release();
    settle();
    EXPECT_FALSE(sheet.importing());
    EXPECT_EQ(sheet.issue(), tooLong);
    EXPECT_TRUE(sheet.importEnabled());
    // The failure stays on the sheet: finished would close it, and a notice would tell the same
    // thing a second time elsewhere.
    EXPECT_EQ(finished.count(), 0);
    EXPECT_FALSE(model.hasNotice());

    // Success: the notice is posted and the sheet closes.
    connector().catalog.hold = false;
    // The number in the notice comes from the imported field, here 1, and not from the length of
    // the list, as the next test shows with an empty list and a count of 2. Without a skipped
    // count the tone is success.
    connector().catalog.value = HistoryCatalog{{conversation(idA, inside, QStringLiteral("t"))}, 1, std::nullopt};
    sheet.startImport();
    settle();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(sheet.issue(), "");
    // ASSERT leaves the test when there is no notice, because the next lines read through the
    // optional.
    ASSERT_TRUE(model.notice());
    EXPECT_EQ(model.notice()->text, "1 conversation available in Projects.");
    EXPECT_EQ(model.notice()->tone, AppModelNotice::Tone::success);
    EXPECT_EQ(model.importedSessions().size(), 1);
}

// Destroying the sheet gives up a scan but not an import. Once started, the import goes on in the
// model, so the answer released after reset() still posts its notice, with the warning tone
// because 1 file was skipped.
TEST_F(ImportSheet, AnImportOutlivesItsSheet)
{
    connector().scan.value = HistoryScan{{{QStringLiteral("/srv/app"), 1}}, 0};
    auto sheet = std::make_unique<HistoryImportSheetModel>(&model, nullptr);
    sheet->setOwner(QStringLiteral("user-1"));
    sheet->scan();
    settle();
    sheet->setChecked(QStringLiteral("/srv/app"), true);
    connector().catalog.hold = true;
    connector().catalog.value = HistoryCatalog{{}, 2, 1};
    sheet->startImport();
    sheet.reset();
    connector().catalog.release();
    settle();
    ASSERT_TRUE(model.notice());
    EXPECT_EQ(model.notice()->text, "2 conversations available in Projects. 1 session file could not be imported.");
    EXPECT_EQ(model.notice()->tone, AppModelNotice::Tone::warning);

    // Another user's sheet: the model refuses without a sentence, so no warning line shows.
    HistoryImportSheetModel stranger(&model, nullptr);
    // The signed-in user is user-1, so this owner does not match. The refusal still has to end the
    // run: importing() must be off afterwards, or the sheet would be left waiting.
    stranger.setOwner(QStringLiteral("someone-else"));
    stranger.scan();
    settle();
    stranger.setChecked(QStringLiteral("/srv/app"), true);
    stranger.startImport();
    settle();
    EXPECT_EQ(stranger.issue(), "");
    EXPECT_FALSE(stranger.importing());
}

TEST_F(Reader, LoadsThePreviewAndTriesAgain)
{
    const ImportedSession entry = conversation(idA, home + QStringLiteral("/code/web"), QStringLiteral("Fix the login"));
    model.putImportedSessions({entry});
    connector().read.hold = true;
    connector().read.value = failUser(QStringLiteral("Marl could not read the local session history. Check access to the files and try again."));
    HistoryReaderModel reader(&model, nullptr);
    // The entry id finds the conversation in the model and the owner goes into the request, so
    // both are set before load(). Presence, provider name and folder are known from the list
    // alone, before anything is read.
    reader.setEntryId(entry.id());
    reader.setOwner(QStringLiteral("user-1"));
    EXPECT_TRUE(reader.present());
    EXPECT_EQ(reader.providerName(), "Claude Code");
    EXPECT_EQ(reader.folder(), "~/code/web");
    reader.load();
    EXPECT_TRUE(reader.loading());
    EXPECT_EQ(connector().requests.last(),
              HistoryRequest::about(HistoryRequest::Action::read, QStringLiteral("user-1"), AssistantProvider::claude, entry.sessionID));
    connector().read.release();
    settle();
    EXPECT_FALSE(reader.loading());
    EXPECT_TRUE(reader.retryShown());

    connector().read.value = HistoryPreview{{{QStringLiteral("user"), QStringLiteral("Why?")},
                                             {QStringLiteral("assistant"), QStringLiteral("**Because**")},
                                             {QStringLiteral("tool"), QStringLiteral("ls -la")}},
                                            false};
    // The spy starts after the failed load and counts to the end of the test. Its single signal is
    // the loaded preview, so neither retry() nor the later link change may emit another.
    QSignalSpy preview(&reader, &HistoryReaderModel::previewChanged);
    reader.retry();
    EXPECT_TRUE(reader.loading());
    EXPECT_EQ(reader.issue(), "");
    connector().read.release();
    settle();
    EXPECT_TRUE(reader.loaded());
    EXPECT_FALSE(reader.shortened());
    EXPECT_FALSE(reader.retryShown());
    // The user's message gets "You" and the other two the provider's name. The markdown flag is
    // true for the assistant's message alone, so the tool's "ls -la" is kept as plain text.
    EXPECT_EQ(column(reader.messages(), "speaker"), (QStringList{"You", "Claude Code", "Claude Code"}));
    EXPECT_EQ(column(reader.messages(), "markdown"), (QStringList{"false", "true", "false"}));
    // Later changes of the model do not touch the loaded messages.
    model.putLink(LinkState::Kind::stopped);
    EXPECT_EQ(preview.count(), 1);
}

TEST_F(Reader, TheOneWayOnAndWhenItIsHeldBack)
{
    const ImportedSession entry = conversation(idA, QStringLiteral("/p"), QStringLiteral("t"));
    const ImportedSession other = conversation(idB, QStringLiteral("/q"), QStringLiteral("u"));
    model.putImportedSessions({entry, other});
    HistoryReaderModel reader(&model, nullptr);
    reader.setEntryId(entry.id());
    reader.setOwner(QStringLiteral("user-1"));
    EXPECT_EQ(reader.primaryLabel(), "Resume session");
    EXPECT_TRUE(reader.primaryEnabled());

    // The live session appears: the label follows, under both labels the same rules hold.
    MacSnapshot snapshot;
    // The label needs two things: a live session of this conversation in the snapshot, and that
    // session being on this device. Changing the device id to mac2 takes away the second, so the
    // label goes back although the snapshot is the same.
    snapshot.sessions = {liveOf(entry)};
    model.putSnapshot(snapshot);
    EXPECT_EQ(reader.primaryLabel(), "Open live session");
    model.putThisDeviceId(QStringLiteral("mac2")); // the live one is on another computer
    EXPECT_EQ(reader.primaryLabel(), "Resume session");
    model.putThisDeviceId(QStringLiteral("mac1"));

    model.putLink(LinkState::Kind::stopped);
    EXPECT_FALSE(reader.primaryEnabled());
    // The link is restored before the update check starts, so the refusal that follows is due to
    // the check. updatesCurrent() ends it, and the button returns without a call on the reader.
    model.putLink(LinkState::Kind::connected);
    model.updatesStart(); // checking: new work waits
    EXPECT_FALSE(reader.primaryEnabled());
    model.updatesCurrent();
    EXPECT_TRUE(reader.primaryEnabled());

    // Another conversation being resumed holds this one back too.
    model.holdResume = true;
    // A running resume is known to the model, not just to one reader, so the button of reader goes
    // off while elsewhere is at work. close() cancels the held resume, and settle() lets the
    // cancellation arrive, which frees the button again.
    HistoryReaderModel elsewhere(&model, nullptr);
    elsewhere.setEntryId(other.id());
    elsewhere.resume();
    EXPECT_TRUE(elsewhere.resuming());
    EXPECT_FALSE(reader.primaryEnabled());
    elsewhere.close(); // cancelled: no sentence
    settle();
    EXPECT_FALSE(elsewhere.resuming());
    EXPECT_EQ(elsewhere.issue(), "");
    EXPECT_TRUE(reader.primaryEnabled());
}

TEST_F(Reader, ResumeFailsSucceedsOrIsClosed)
{
    const ImportedSession entry = conversation(idA, QStringLiteral("/p"), QStringLiteral("t"));
    model.putImportedSessions({entry});
    connector().read.value = failUser(QStringLiteral("Reading session history took too long. Try again with fewer projects."));
    HistoryReaderModel reader(&model, nullptr);
    reader.setEntryId(entry.id());
    reader.setOwner(QStringLiteral("user-1"));
    reader.load();
    settle();
    ASSERT_TRUE(reader.retryShown());

    // The resume clears the load's error: the progress shows until the resume ends.
    model.holdResume = true;
    model.resumeResult = failUser(QStringLiteral("Marl could not find a terminal application. Install one, then try again."));
    reader.resume();
    // During a resume both resuming() and loading() are true and the button is off, so the same
    // resume is not offered twice.
    EXPECT_TRUE(reader.resuming());
    EXPECT_TRUE(reader.loading());
    EXPECT_EQ(reader.issue(), "");
    EXPECT_FALSE(reader.primaryEnabled());
    ASSERT_EQ(model.resumeRequests.size(), 1);
    EXPECT_EQ(model.resumeRequests[0], entry);
    // The failed resume leaves its own sentence in place of the load's. The preview is still
    // unread at this point, and the button to try again is back.
    model.releaseResume();
    settle();
    EXPECT_FALSE(reader.resuming());
    EXPECT_EQ(reader.issue(), "Marl could not find a terminal application. Install one, then try again.");
    EXPECT_TRUE(reader.retryShown());

    // A resume that opens the conversation closes the sheet without any text.
    QSignalSpy finished(&reader, &HistoryReaderModel::finished);
    model.holdResume = false;
    // An empty result is a success here. With the hold off, settle() is enough to reach the end,
    // and finished is the sign of it, since issue() stays empty.
    model.resumeResult = {};
    reader.resume();
    settle();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(reader.issue(), "");
}
