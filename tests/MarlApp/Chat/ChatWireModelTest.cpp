/*
 * Feeds hand-built JSON to the chat decoders and checks which values are kept, trimmed, capped or
 * dropped, and which input fails the whole decode. Small builders at the top make notes,
 * attachments and contents, and a later one makes full messages, so a test spells out little
 * beyond the field it is about. Tables of named cases drive the limits, with the name printed when
 * a case fails. Expected values for times and local days come from fixed instants, zones and
 * locales, so they do not depend on the machine's own settings.
 */
#include "Chat/MarlChatEvent.h"
#include "Chat/MarlChatMessage.h"
#include "Chat/MarlChatSend.h"
#include "Chat/MarlChatThread.h"
#include "Runtime/Text.h"
#include "Chat/MarlSavedNote.h"
#include "Environment/BackendClient.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace marl {
namespace {

const QString taskA = QStringLiteral("11111111-2222-4333-8444-555555555555");

// Without a date the key is left out altogether rather than sent as null, so the decoder sees a
// note that never had one.
QJsonObject noteJson(const QString &id, const QString &title, std::optional<QString> date = std::nullopt)
{
    QJsonObject o{{QStringLiteral("id"), id}, {QStringLiteral("title"), title}};
    if (date)
        o.insert(QStringLiteral("date"), *date);
    return o;
}

// Ids run from n0 to n(n-1) and do not repeat, so a shorter decoded list is due to a cap or a rule
// and not to duplicates, unless a test inserts one itself.
QJsonArray notes(int n)
{
    QJsonArray out;
    for (int i = 0; i < n; ++i)
        out.append(noteJson(QStringLiteral("n%1").arg(i), QStringLiteral("Note %1").arg(i)));
    return out;
}

MarlChatMessage::Content content(const QJsonObject &o)
{
    return MarlChatMessage::Content::decode(o);
}

QString base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// The data goes in exactly as given, so callers encode it with base64 first. The id is fixed,
// which means an attachment repeated in one message also repeats its id.
QJsonObject attachmentJson(const QString &data, const QString &mime = QStringLiteral("text/plain"))
{
    return QJsonObject{{QStringLiteral("id"), QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")},
                       {QStringLiteral("name"), QStringLiteral("a.txt")},
                       {QStringLiteral("mimeType"), mime},
                       {QStringLiteral("data"), data}};
}

TEST(ChatNoteReference, IdAndTitleRules)
{
    const QString emoji = QStringLiteral("\U0001F600");
    // One emoji takes two UTF-16 units, so 128 of them make 256 units and pass, while 129 make 258
    // and are refused.
    EXPECT_TRUE(MarlChatNoteReference::validID(emoji.repeated(128)));
    EXPECT_FALSE(MarlChatNoteReference::validID(emoji.repeated(129)));
    // A NUL between two ordinary characters is enough to refuse an id, as is an empty string.
    EXPECT_FALSE(MarlChatNoteReference::validID(QStringLiteral("a") + QChar(0) + QStringLiteral("b")));
    EXPECT_FALSE(MarlChatNoteReference::validID(QString()));

    struct Case {
        const char *name;
        QJsonValue title;
        std::optional<QString> stored;
    };
    // The length limit applies after trimming: the first title is 303 units long as sent, loses
    // two spaces and a line feed, and is stored at exactly 300. One unit more, or nothing left
    // after trimming, fails the whole reference.
    const Case cases[] = {
        {"300 units after trimming", QStringLiteral("  ") + QString(300, QLatin1Char('t')) + QStringLiteral("\n"), QString(300, QLatin1Char('t'))},
        {"301 units", QString(301, QLatin1Char('t')), std::nullopt},
        {"blanks", QStringLiteral("   \n"), std::nullopt},
        {"trimmed", QStringLiteral("  Budget  "), QStringLiteral("Budget")},
        {"not text", 5, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto r = MarlChatNoteReference::decode(QJsonObject{{QStringLiteral("id"), QStringLiteral("n1")}, {QStringLiteral("title"), c.title}});
        EXPECT_EQ(r.has_value(), c.stored.has_value()) << c.name;
        // The check above does not stop the loop, so both sides must hold a value before they are
        // dereferenced.
        if (r && c.stored) {
            EXPECT_EQ(r->title, *c.stored) << c.name;
        }
    }
    // The starred value here is text instead of a boolean. The reference must still decode, with
    // starred left unset, because optional fields do not fail it.
    const auto source = [](QJsonValue v) {
        return MarlChatNoteReference::decode(QJsonObject{{QStringLiteral("id"), QStringLiteral("n")}, {QStringLiteral("title"), QStringLiteral("t")},
                                                         {QStringLiteral("source"), v}, {QStringLiteral("starred"), QStringLiteral("yes")}})
            .value();
    };
    EXPECT_EQ(source(QStringLiteral("none")).source, MarlChatNoteReference::Source::unlinked);
    // Source names are matched by exact case, and an unknown one leaves the field empty.
    EXPECT_FALSE(source(QStringLiteral("None")).source);
    EXPECT_EQ(source(QStringLiteral("window")).source, MarlChatNoteReference::Source::window);
    EXPECT_FALSE(source(QStringLiteral("window")).starred);
}

TEST(ChatNoteReference, ChoicesDropBadAndDuplicateEntriesAndKeepSix)
{
    // Eight entries: n0, n1, a second n0, then n2 to n6. Dropping the duplicate first leaves
    // seven, and the cap then gives n0 to n5. Capping before removing duplicates would leave five
    // notes ending in n4, so the size and the last id pin the order of the two steps.
    QJsonArray eight = notes(7);
    eight.insert(2, noteJson(QStringLiteral("n0"), QStringLiteral("Again")));
    const auto chosen = MarlChatNoteReference::choices(MarlChatNoteReference::lenientList(eight));
    ASSERT_EQ(chosen.size(), 6);
    // The earlier of two entries with the same id wins, so the title is not "Again".
    EXPECT_EQ(chosen.first().title, QStringLiteral("Note 0"));
    EXPECT_EQ(chosen.last().id, QStringLiteral("n5"));
    // A number, a string and an object without fields are dropped one by one instead of failing
    // the list.
    EXPECT_TRUE(MarlChatNoteReference::choices(MarlChatNoteReference::lenientList(QJsonArray{1, QStringLiteral("x"), QJsonObject{}})).isEmpty());
    EXPECT_TRUE(MarlChatNoteReference::choices(std::nullopt).isEmpty());
}

TEST(ChatNoteReference, ResultTimeTellsTwinsApart)
{
    const GregorianCalendar calendar{QTimeZone("Asia/Kolkata")};
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    const auto ref = [](const char *id, const char *title, std::optional<const char *> date) {
        MarlChatNoteReference r;
        r.id = QString::fromLatin1(id);
        r.title = QString::fromLatin1(title);
        if (date)
            r.date = TimelineTime::date(QString::fromLatin1(*date));
        return r;
    };
    // 09:05 UTC is 14:35 at +05:30.
    const QList<MarlChatNoteReference> minute{ref("a", "Weekly", "2026-03-04T09:05:07Z"), ref("b", "weekly", "2026-03-04T09:05:09Z"),
                                              ref("c", "WEEKLY", "2026-03-04T09:05:11Z")};
    // The titles match when case is ignored and all three notes fall at 2:35, so seconds are added
    // to tell them apart. The character before PM is a narrow no-break space, and an ordinary
    // space would not compare equal.
    EXPECT_EQ(minute[0].resultTime(minute, calendar, locale), QStringLiteral("2:35:07\u202FPM"));
    // No title in the list matches this one, so the time stays at minute precision even though the
    // minute is shared.
    EXPECT_EQ(ref("x", "Other", "2026-03-04T09:05:07Z").resultTime(minute, calendar, locale), QStringLiteral("2:35\u202FPM"));

    const QList<MarlChatNoteReference> second{ref("a", "Weekly", "2026-03-04T09:05:07Z"), ref("b", "weekly", "2026-03-04T09:05:07Z"),
                                              ref("c", "WEEKLY", "2026-03-04T09:05:07Z")};
    // Here even the seconds are equal, so the place among the twins is added, counted from one in
    // list order: index 1 gives 2 of 3.
    EXPECT_EQ(second[1].resultTime(second, calendar, locale), QStringLiteral("2:35:07\u202FPM \u00B7 2 of 3"));

    const QList<MarlChatNoteReference> undated{ref("a", "Plan", std::nullopt), ref("b", "plan", std::nullopt)};
    // With no date there is no time to show, and the place among the twins stands alone.
    EXPECT_EQ(undated[0].resultTime(undated, calendar, locale), QStringLiteral("1 of 2"));
}

TEST(ChatSavedNote, DecodesLinesAndSources)
{
    // Fills in a text of "x" when the line has none, and leaves a given text as it is, so most
    // lines below state just their role or task.
    const auto line = [](QJsonObject o) {
        o.insert(QStringLiteral("text"), o.value(u"text").isUndefined() ? QJsonValue(QStringLiteral("x")) : o.value(u"text"));
        return o;
    };
    const QJsonObject json{
        {QStringLiteral("note"),
         QJsonObject{{QStringLiteral("createdAt"), QStringLiteral("2026-01-02T03:04:05.678Z")},
                     {QStringLiteral("summary"),
                      QJsonObject{{QStringLiteral("title"), QStringLiteral("  Plan ")},
                                  {QStringLiteral("lines"),
                                   QJsonArray{line({{QStringLiteral("role"), QStringLiteral("heading")}, {QStringLiteral("task"), QStringLiteral("open")}}),
                                              line({{QStringLiteral("task"), QStringLiteral("done")}}),
                                              line({{QStringLiteral("task"), QStringLiteral("later")}}),
                                              line({{QStringLiteral("text"), QStringLiteral("\n")}}),
                                              QJsonObject{{QStringLiteral("task"), QStringLiteral("open")}}}}}}}},
        {QStringLiteral("sourceState"), QStringLiteral("window")}};
    const auto note = MarlSavedNote::decode(json);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->title, QStringLiteral("Plan"));
    ASSERT_TRUE(note->date);
    // Five lines go in and three stay. The one holding a bare line feed and the one with no text
    // are dropped. A heading role outranks an open task, and the unknown task "later" falls back
    // to plain text.
    ASSERT_EQ(note->lines.size(), 3);
    using K = MarlSavedNote::Line::Kind;
    EXPECT_EQ(note->lines[0].kind, K::heading);
    EXPECT_EQ(note->lines[1].kind, K::done);
    EXPECT_EQ(note->lines[2].kind, K::text);

    MarlChatNoteReference passage;
    passage.source = MarlChatNoteReference::Source::passage;
    MarlChatNoteReference unlinked;
    unlinked.source = MarlChatNoteReference::Source::unlinked;
    // A reference that points at a passage keeps that, although the note itself says window. An
    // unlinked reference gives way to the note's source, and stays unlinked when the note has
    // none.
    EXPECT_EQ(note->sourceFor(passage), MarlChatNoteReference::Source::passage);
    EXPECT_EQ(note->sourceFor(unlinked), MarlChatNoteReference::Source::window);
    MarlSavedNote bare = *note;
    bare.source.reset();
    EXPECT_EQ(bare.sourceFor(unlinked), MarlChatNoteReference::Source::unlinked);

    // Replaces the whole note object, leaving a summary without lines. That fails the decode,
    // whereas single bad lines are merely skipped.
    QJsonObject noLines = json;
    noLines.insert(QStringLiteral("note"), QJsonObject{{QStringLiteral("summary"), QJsonObject{}}});
    EXPECT_FALSE(MarlSavedNote::decode(noLines));
}

TEST(ChatThread, TitlesPagesAndSources)
{
    const auto title = [](QJsonObject o) {
        o.insert(QStringLiteral("id"), QStringLiteral("t"));
        return MarlChatThread::decode(o).value().displayTitle();
    };
    // The exact kind hey_marl overrides the stored title. In capitals it is not recognised, so the
    // title "x" is shown.
    EXPECT_EQ(title({{QStringLiteral("kind"), QStringLiteral("hey_marl")}, {QStringLiteral("title"), QStringLiteral("x")}}), QStringLiteral("Hey Marl"));
    EXPECT_EQ(title({{QStringLiteral("kind"), QStringLiteral("HEY_MARL")}, {QStringLiteral("title"), QStringLiteral("x")}}), QStringLiteral("x"));
    // An empty or absent title becomes "New chat", but one made of blanks is shown unchanged:
    // thread titles are not trimmed the way note titles are.
    EXPECT_EQ(title({{QStringLiteral("title"), QString()}}), QStringLiteral("New chat"));
    EXPECT_EQ(title({}), QStringLiteral("New chat"));
    EXPECT_EQ(title({{QStringLiteral("title"), QStringLiteral("   ")}}), QStringLiteral("   "));
    // A megabyte of title: what a view lays out of it.
    EXPECT_EQ(title({{QStringLiteral("title"), QString(1 << 20, u'<')}}), QString(text::displayedTextLimit, u'<') + u'\u2026');
    // For a source the cut happens in decode, so the stored title is already limited. It holds
    // displayedTextLimit units plus an ellipsis, one unit more than the limit.
    const auto source = MarlChatSource::decode(QJsonObject{{QStringLiteral("url"), QStringLiteral("https://example.com/")},
                                                           {QStringLiteral("title"), QString(1 << 20, u'&')}});
    ASSERT_TRUE(source);
    EXPECT_EQ(source->title, QString(text::displayedTextLimit, u'&') + u'\u2026');

    const auto page = [](QJsonObject o) { return MarlChatPage::decode(o); };
    const QJsonArray two{QJsonObject{{QStringLiteral("id"), QStringLiteral("a")}}, QJsonObject{{QStringLiteral("id"), QStringLiteral("b")}}};
    // A null cursor and a missing one both decode to an empty nextCursor, and neither fails the
    // page.
    EXPECT_FALSE(page({{QStringLiteral("threads"), two}, {QStringLiteral("nextCursor"), QJsonValue::Null}})->nextCursor);
    EXPECT_FALSE(page({{QStringLiteral("threads"), two}})->nextCursor);
    // Pages are strict where note lists are lenient: one thread with a pinned value of the wrong
    // type fails the page, including the good thread before it.
    const QJsonArray badPinned{two[0], QJsonObject{{QStringLiteral("id"), QStringLiteral("b")}, {QStringLiteral("pinned"), QStringLiteral("yes")}}};
    const auto failed = page({{QStringLiteral("threads"), badPinned}});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), BackendClient::unreadableReply);
    EXPECT_FALSE(page({{QStringLiteral("threads"), QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("a")},
                                                                           {QStringLiteral("match"), QJsonObject{}}}}}}));

    struct Case {
        const char *url;
        bool safe;
    };
    // The scheme is compared without regard to case and must be http or https. A user name with
    // password, a missing host or a relative path gives no URL.
    const Case urls[] = {{"HTTPS://example.com/a", true}, {"http://example.com", true}, {"ftp://example.com/x", false},
                         {"https://user:pw@example.com/", false}, {"mailto:a@example.com", false}, {"/relative/path", false},
                         {"https:///nohost", false}};
    for (const Case &c : urls)
        EXPECT_EQ((MarlChatSource{QString::fromLatin1(c.url), std::nullopt}.safeURL().has_value()), c.safe) << c.url;
}

TEST(ChatSend, BodyAndClientTimes)
{
    const QDateTime instant(QDate(2026, 3, 4), QTime(20, 5, 7, 123), Qt::UTC);
    const auto east = MarlChatSend::make(QStringLiteral("hi"), std::nullopt, std::nullopt, QStringLiteral("not-a-uuid"), instant,
                                         QTimeZone("Asia/Kolkata"));
    // Kolkata is 5 hours 30 minutes ahead, so 5 * 60 + 30 = 330. The body carries the offset in
    // two places and they must agree.
    EXPECT_EQ(east.tzOffsetMinutes, 330);
    EXPECT_EQ(east.temporalContext.utcOffsetMinutes, 330);
    EXPECT_EQ(east.clientDay, QStringLiteral("2026-03-05")); // 01:35 the next day locally
    // The capture time stays in UTC with milliseconds, while clientDay follows the local zone, so
    // the two can name different dates.
    EXPECT_EQ(east.temporalContext.capturedAt, QStringLiteral("2026-03-04T20:05:07.123Z"));
    EXPECT_EQ(east.temporalContext.timeZone, QStringLiteral("Asia/Kolkata"));
    const QJsonObject json = east.toJson();
    // Values that were not given leave no key behind, not even a null.
    EXPECT_FALSE(json.contains(QLatin1String("attachments")));
    EXPECT_FALSE(json.contains(QLatin1String("note")));
    // Comparing the whole object shows that the device id "not-a-uuid" was dropped rather than
    // passed on.
    EXPECT_EQ(json.value(u"clientContext").toObject(), (QJsonObject{{QStringLiteral("platform"), QStringLiteral("macos")}}));
    EXPECT_EQ(json.value(u"clientMessageId").toString(), json.value(u"clientMessageId").toString().toLower());

    const auto west = MarlChatSend::make(QStringLiteral("hi"), QList<MarlChatAttachment>{}, MarlChatSend::NoteSelection{QStringLiteral("n1")},
                                         QStringLiteral("ABCDEF01-2345-4678-9ABC-DEF012345678"),
                                         QDateTime(QDate(2026, 3, 4), QTime(2, 0), Qt::UTC), QTimeZone("America/St_Johns"));
    // St. John's is 3 hours 30 minutes behind UTC on this date, giving -210. 02:00 UTC is then
    // 22:30 on the previous day, which is why clientDay is 3 March.
    EXPECT_EQ(west.tzOffsetMinutes, -210);
    EXPECT_EQ(west.clientDay, QStringLiteral("2026-03-03"));
    // A well-formed device id is kept but lowered to small letters.
    EXPECT_EQ(west.clientContext.deviceId, QStringLiteral("abcdef01-2345-4678-9abc-def012345678"));
    EXPECT_FALSE(west.toJson().contains(QLatin1String("attachments"))); // an empty list is left out
    EXPECT_EQ(west.toJson().value(u"note").toObject().value(u"id").toString(), QStringLiteral("n1"));
}

TEST(ChatMessageContent, NeverFailsOnceAnObject)
{
    // Each field has a wrong type or unusable entries, among them a voice turn that is not a whole
    // number. The result must equal a default Content, so no partial value may remain.
    const auto c = content({{QStringLiteral("text"), 5}, {QStringLiteral("sources"), QJsonArray{QJsonObject{}}},
                            {QStringLiteral("toolCalls"), QJsonArray{QJsonObject{}, 3}}, {QStringLiteral("nativeVoiceTurn"), 2.5}});
    EXPECT_EQ(c, MarlChatMessage::Content{});
    // Content given as a string is where the leniency ends: the message fails, and a list holding
    // it fails as a whole.
    const QJsonObject message{{QStringLiteral("id"), QStringLiteral("m")}, {QStringLiteral("seq"), 1}, {QStringLiteral("role"), QStringLiteral("user")},
                              {QStringLiteral("kind"), QStringLiteral("text")}, {QStringLiteral("content"), QStringLiteral("text")}};
    EXPECT_FALSE(MarlChatMessage::decode(message));
    EXPECT_FALSE(MarlChatMessage::decodeList(QJsonArray{message}));
}

TEST(ChatMessageContent, AttachmentsAndPhoneDetails)
{
    const QJsonObject good = attachmentJson(base64("hello"));
    // The explicit length of 3 matters, since without it the byte array would end at the NUL and
    // hold just "a". The NUL makes this text attachment invalid though it decodes.
    const QJsonObject zero = attachmentJson(base64(QByteArray("a\0b", 3)));
    struct Case {
        const char *name;
        QJsonObject json;
        qsizetype kept;
        bool phone;
    };
    // An attachment that decodes but is invalid is dropped alone, and the rest are capped at
    // three. One that cannot be decoded at all empties the list. phoneDetails does not depend on
    // what is kept: the undecodable list still sets it, while an empty array, a null or
    // attachments that are not an array do not.
    const Case cases[] = {
        {"four valid", {{QStringLiteral("attachments"), QJsonArray{good, good, good, good}}}, 3, true},
        {"one of three invalid", {{QStringLiteral("attachments"), QJsonArray{good, zero, good}}}, 2, true},
        {"not an array", {{QStringLiteral("attachments"), QStringLiteral("x")}}, 0, false},
        {"one undecodable drops all", {{QStringLiteral("attachments"), QJsonArray{good, QJsonObject{}}}}, 0, true},
        {"empty cards", {{QStringLiteral("connectionCards"), QJsonArray{}}}, 0, false},
        {"one card", {{QStringLiteral("connectionCards"), QJsonArray{QJsonObject{}}}}, 0, true},
        {"website text", {{QStringLiteral("website"), QStringLiteral("x")}}, 0, true},
        {"null needs", {{QStringLiteral("needs"), QJsonValue::Null}}, 0, false},
    };
    for (const Case &c : cases) {
        const auto decoded = content(c.json);
        EXPECT_EQ(decoded.attachments.size(), c.kept) << c.name;
        EXPECT_EQ(decoded.phoneDetails, c.phone) << c.name;
    }
}

TEST(ChatMessageContent, NoteListsAndSummary)
{
    const auto summaryOf = [](QJsonObject o) { return content(o).noteListSummary; };
    // A single entry in noteRefs does not count as a list; two are the least that do.
    EXPECT_TRUE(content({{QStringLiteral("noteRefs"), notes(1)}}).listedNotes.isEmpty());
    EXPECT_EQ(content({{QStringLiteral("noteRefs"), notes(2)}}).listedNotes.size(), 2);
    const auto eight = content({{QStringLiteral("noteRefs"), notes(8)}, {QStringLiteral("noteListSummary"), QStringLiteral("All")}});
    EXPECT_EQ(eight.listedNotes.size(), 6);
    // Eight notes are cut to six, and the summary sent with them is dropped, whereas three notes
    // keep theirs.
    EXPECT_FALSE(eight.noteListSummary);
    EXPECT_EQ(summaryOf({{QStringLiteral("noteRefs"), notes(3)}, {QStringLiteral("noteListSummary"), QStringLiteral("  Three notes ")}}),
              QStringLiteral("Three notes"));
    const QJsonObject ref = noteJson(QStringLiteral("r"), QStringLiteral("R"));
    struct Case {
        const char *name;
        QJsonValue summary;
        QJsonValue refs;
        bool kept;
    };
    // These summaries accompany a single noteRef. The limit is 300 units, and line breaks or
    // blanks alone rule a summary out. A null noteRefs counts as absent, but an array beside
    // noteRef drops the summary.
    const Case cases[] = {
        {"300 units", QString(300, QLatin1Char('s')), QJsonValue::Undefined, true},
        {"301 units", QString(301, QLatin1Char('s')), QJsonValue::Undefined, false},
        {"line feed", QStringLiteral("a\nb"), QJsonValue::Undefined, false},
        {"carriage return", QStringLiteral("a\rb"), QJsonValue::Undefined, false},
        {"blanks", QStringLiteral("   "), QJsonValue::Undefined, false},
        {"noteRefs null", QStringLiteral("s"), QJsonValue::Null, true},
        {"noteRefs an array", QStringLiteral("s"), notes(2), false},
    };
    for (const Case &c : cases) {
        QJsonObject o{{QStringLiteral("noteRef"), ref}, {QStringLiteral("noteListSummary"), c.summary}};
        // Undefined means the key is not sent at all, which keeps that case apart from the
        // explicit null.
        if (!c.refs.isUndefined())
            o.insert(QStringLiteral("noteRefs"), c.refs);
        EXPECT_EQ(summaryOf(o).has_value(), c.kept) << c.name;
    }
}

TEST(ChatMessageContent, TasksDisplayTextAndRecovery)
{
    const auto call = [](const char *id, const QString &task, const char *provider, std::optional<const char *> state = std::nullopt) {
        QJsonObject o{{QStringLiteral("id"), QString::fromLatin1(id)},
                      {QStringLiteral("activity"), QJsonObject{{QStringLiteral("kind"), QStringLiteral("computer_task")},
                                                               {QStringLiteral("taskId"), task},
                                                               {QStringLiteral("provider"), QString::fromLatin1(provider)}}}};
        if (state)
            o.insert(QStringLiteral("state"), QString::fromLatin1(*state));
        return o;
    };
    // Two calls name the same provider and task and so count as one task, and the third has no
    // activity to count. The text matches the stock progress sentence once trimmed, so displayText
    // gives nothing.
    const auto c = content({{QStringLiteral("toolCalls"), QJsonArray{call("1", taskA, "codex"), call("2", taskA, "codex"), QJsonObject{{QStringLiteral("id"), QStringLiteral("3")}}}},
                            {QStringLiteral("text"), QStringLiteral(" Codex is working on it. ")}});
    ASSERT_EQ(c.tasks().size(), 1);
    EXPECT_EQ(c.displayText(), QString());
    // Without the full stop the sentence no longer matches and is shown as ordinary text.
    auto noStop = c;
    noStop.text = QStringLiteral("Codex is working on it");
    EXPECT_EQ(noStop.displayText(), noStop.text);

    const auto recovered = content({{QStringLiteral("toolCalls"), QJsonArray{call("1", taskA, "marl", "failed")}}});
    // Feeds are looked up by provider, a colon and the task id, so this key must match the call
    // built above.
    const QString key = QStringLiteral("marl:") + taskA;
    const auto feeds = [&](MarlComputerTaskSnapshot::Status status) {
        MarlComputerTaskFeed f;
        MarlComputerTaskSnapshot s;
        s.status = status;
        f.snapshot = s;
        return QHash<QString, MarlComputerTaskFeed>{{key, f}};
    };
    using S = MarlComputerTaskSnapshot::Status;
    // The tool call itself is marked failed. It counts as recovered when the feed reports the task
    // completed; a running or failed task, or no feed at all, does not change the outcome.
    EXPECT_FALSE(recovered.hasRecoveredTask(feeds(S::running)));
    EXPECT_TRUE(recovered.hasRecoveredTask(feeds(S::completed)));
    EXPECT_FALSE(recovered.hasRecoveredTask(feeds(S::failed)));
    EXPECT_FALSE(recovered.hasRecoveredTask({}));
}

// Unwraps the decoded message directly, so the arguments must form a valid one. The defaults give
// a finished message with empty content.
MarlChatMessage msg(const char *id, qint64 seq, const char *role, const char *kind, QJsonObject c = {}, const char *status = "complete")
{
    return MarlChatMessage::decode(QJsonObject{{QStringLiteral("id"), QString::fromLatin1(id)}, {QStringLiteral("seq"), seq},
                                               {QStringLiteral("role"), QString::fromLatin1(role)}, {QStringLiteral("kind"), QString::fromLatin1(kind)},
                                               {QStringLiteral("content"), c}, {QStringLiteral("status"), QString::fromLatin1(status)}})
        .value();
}

TEST(ChatMessage, VisibleHidesKindsAndVoiceEchoesAndSortsStably)
{
    const QJsonObject voice{{QStringLiteral("text"), QStringLiteral("said")}, {QStringLiteral("nativeVoiceBackend"), true},
                            {QStringLiteral("nativeVoiceSession"), QStringLiteral("s1")}, {QStringLiteral("nativeVoiceTurn"), 3}};
    // Shares session s1 and turn 3 with the voice message, which marks it as the echo of that turn
    // and hides it.
    const QJsonObject echo{{QStringLiteral("nativeVoiceEvent"), QStringLiteral("x")}, {QStringLiteral("nativeVoiceSession"), QStringLiteral("s1")},
                           {QStringLiteral("nativeVoiceTurn"), 3}};
    const QList<MarlChatMessage> in{msg("tool", 1, "assistant", "tool_result"), msg("u-any", 2, "user", "weird"),
                                    msg("b", 5, "assistant", "text"), msg("a", 5, "assistant", "note"),
                                    msg("voice", 3, "assistant", "text", voice), msg("echo", 4, "user", "text", echo),
                                    msg("fail", 0, "assistant", "failure")};
    QStringList ids;
    for (const MarlChatMessage &m : MarlChatMessage::visible(in))
        ids.append(m.id);
    // The tool result and the echo are gone, while the user message stays despite its unknown
    // kind. Sorting is by seq, and b stays ahead of a because both have seq 5 and equal values
    // keep their input order.
    EXPECT_EQ(ids, (QStringList{"fail", "u-any", "voice", "b", "a"}));
}

TEST(ChatMessage, SavedNotesToOpen)
{
    const QJsonObject one{{QStringLiteral("noteRef"), noteJson(QStringLiteral("r"), QStringLiteral("R"))}};
    EXPECT_EQ(msg("m", 1, "assistant", "text", one).savedNotesToOpen().size(), 1);
    // The same content offers nothing to open while the message is still streaming.
    EXPECT_TRUE(msg("m", 1, "assistant", "text", one, "streaming").savedNotesToOpen().isEmpty());
    EXPECT_EQ(msg("m", 1, "assistant", "text", {{QStringLiteral("noteRefs"), notes(3)}}).savedNotesToOpen().size(), 3);
    // Having noteChoices in the content suppresses the notes that would otherwise be offered.
    EXPECT_TRUE(msg("m", 1, "assistant", "text", {{QStringLiteral("noteRefs"), notes(3)}, {QStringLiteral("noteChoices"), notes(2)}})
                    .savedNotesToOpen()
                    .isEmpty());
}

TEST(ChatEvent, DecodesDataLinesOnly)
{
    const auto event = [](const char *line) { return MarlChatEvent::decode(QString::fromUtf8(line)); };
    EXPECT_EQ(event("data:   {\"type\":\"delta\",\"text\":\"a\"}")->value().text, QStringLiteral("a"));
    EXPECT_EQ(event("data:\t{\"type\":\"delta\",\"text\":\"a\"}  ")->value().type, QStringLiteral("delta"));
    // These lines succeed with an empty result, meaning there is nothing to handle, which differs
    // from an error. The prefix must start the line in small letters, so a leading space or
    // "Data:" is skipped too.
    for (const char *skipped : {" data: {\"type\":\"x\"}", "", ": keep-alive", "event: message", "id: 4", "Data: {}"}) {
        const auto r = event(skipped);
        ASSERT_TRUE(r) << skipped;
        EXPECT_FALSE(*r) << skipped;
    }
    // Once the data prefix matches, the payload must be a JSON object with a type; anything else
    // is an error and not a skip.
    EXPECT_FALSE(event("data:"));
    EXPECT_FALSE(event("data: {\"text\":\"a\"}"));
    EXPECT_FALSE(event("data: [1]"));
    EXPECT_FALSE(event("data: not json"));
    // A field of the wrong type is left empty and the event survives.
    EXPECT_FALSE(event("data: {\"type\":\"delta\",\"text\":1}")->value().text);
    // In an event a null needs still counts as present, unlike in message content, where it does
    // not set phoneDetails.
    EXPECT_TRUE(event("data: {\"type\":\"done\",\"needs\":null}")->value().needs);
    EXPECT_FALSE(event("data: {\"type\":\"sources\",\"items\":[{\"title\":\"x\"}]}")->value().items);
    // The activity lacks its task id and provider, so it is dropped alone, and the label and tool
    // call id beside it are kept.
    const auto bad = event("data: {\"type\":\"status\",\"label\":\"L\",\"toolCallId\":\"c\",\"activity\":{\"kind\":\"computer_task\"}}")->value();
    EXPECT_FALSE(bad.activity);
    EXPECT_EQ(bad.label, QStringLiteral("L"));
    EXPECT_EQ(bad.toolCallId, QStringLiteral("c"));
}

} // namespace
} // namespace marl
