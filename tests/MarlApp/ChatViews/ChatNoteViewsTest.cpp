#include "Appearance/FakeAppearance.h"
#include "ChatViewsFixture.h"
#include "QmlHarness.h"
#include "Components/Theme.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>

using namespace std::chrono_literals;
using marl::test::QmlHarness;
using marl::test::accessibleDescription;
using marl::test::accessibleName;

namespace marl {
namespace {

std::vector<QQuickItem *> shown(QmlHarness &ui, const QString &name)
{
    std::vector<QQuickItem *> out;
    for (QObject *object : ui.objects(name))
        if (auto *item = qobject_cast<QQuickItem *>(object); item && item->isVisible())
            out.push_back(item);
    std::sort(out.begin(), out.end(), [](QQuickItem *a, QQuickItem *b) {
        return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
    });
    return out;
}

QQuickItem *one(QmlHarness &ui, const QString &name)
{
    const auto items = shown(ui, name);
    return items.empty() ? nullptr : items.front();
}

MarlChatNoteReference reference(const QString &id, const QString &title, std::optional<QDateTime> date,
                                std::optional<MarlChatNoteReference::Source> source = MarlChatNoteReference::Source::passage)
{
    MarlChatNoteReference r;
    r.id = id;
    r.title = title;
    r.date = std::move(date);
    r.source = source;
    return r;
}

// The service's answer to a note read.
FakeResponse noteReply(const QString &title, const QString &createdAt, const QJsonArray &lines, const QString &source = QStringLiteral("passage"))
{
    QJsonObject summary{{QStringLiteral("lines"), lines}};
    if (!title.isEmpty())
        summary.insert(QStringLiteral("title"), title);
    return FakeResponse::json(QJsonObject{
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("note"), QJsonObject{{QStringLiteral("createdAt"), createdAt},
                                                                                  {QStringLiteral("summary"), summary}}},
                                             {QStringLiteral("sourceState"), source}}}});
}

QJsonArray sampleLines()
{
    return QJsonArray{
        QJsonObject{{QStringLiteral("text"), QStringLiteral("Decisions")}, {QStringLiteral("role"), QStringLiteral("heading")}},
        QJsonObject{{QStringLiteral("text"), QStringLiteral("Ship the chat **this week**, see [the plan](https://example.com/plan)")}},
        QJsonObject{{QStringLiteral("text"), QStringLiteral("Mail [Ada](mailto:ada@example.com) about <b>the demo</b>")},
                    {QStringLiteral("task"), QStringLiteral("open")}},
        QJsonObject{{QStringLiteral("text"), QStringLiteral("Book the demo room")}, {QStringLiteral("task"), QStringLiteral("done")}},
        QJsonObject{{QStringLiteral("text"), QStringLiteral("Book the demo room")}, {QStringLiteral("task"), QStringLiteral("done")}},
    };
}

class ChatNoteViewsTest : public test::ChatViewsFixture {
protected:
    void noteRoute(std::function<FakeResponse()> answer)
    {
        service.route("GET", QStringLiteral("/v1/intents/notes/item"), [answer](const RecordedRequest &) { return answer(); });
    }
    int noteReads() const { return service.requestCount("GET", QStringLiteral("/v1/intents/notes/item")); }

    const QDateTime yesterday = clock.now().addDays(-1);
};

const QByteArray kChipPage = R"(
import QtQuick
import Marl
Rectangle {
    property var note: ({})
    property string dateLabel
    width: 520
    height: 420
    color: Theme.raised
    ChatNoteChip {
        objectName: "chip"
        x: 24
        y: 24
        note: parent.note
        dateLabel: parent.dateLabel
    }
}
)";

TEST_F(ChatNoteViewsTest, AChipNamesItsNoteAndOpensItsPreview)
{
    ASSERT_TRUE(listening);
    noteRoute([] { return noteReply(QStringLiteral("Weekly review"), QStringLiteral("2026-12-22T09:15:00Z"), sampleLines()); });
    QmlHarness ui;
    const MarlChatNoteReference note = reference(QStringLiteral("note-weekly"), QStringLiteral("Weekly review"), yesterday);
    ASSERT_TRUE(ui.loadData(kChipPage, {{QStringLiteral("note"), note.toVariant()}}));
    QQuickItem *chip = ui.item(QStringLiteral("chip"));
    EXPECT_EQ(ui.property(QStringLiteral("chat.noteChipSubtitle"), "text").toString(), QStringLiteral("Saved note"));
    EXPECT_EQ(accessibleName(chip), QStringLiteral("Saved note: Weekly review"));
    EXPECT_EQ(accessibleDescription(chip), QString());

    ui.root()->setProperty("dateLabel", QStringLiteral("Yesterday"));
    EXPECT_EQ(ui.property(QStringLiteral("chat.noteChipSubtitle"), "text").toString(), QStringLiteral("Saved note \u00B7 Yesterday"));
    EXPECT_EQ(accessibleDescription(chip), QStringLiteral("Yesterday"));
    const QColor rest = ui.property(QStringLiteral("chat.noteChipStyle"), "color").value<QColor>();
    EXPECT_EQ(rest, Theme().hover());
    EXPECT_FALSE(ui.grab(QStringLiteral("chat-note-chip")).isEmpty());
    ui.hover(chip);
    ASSERT_TRUE(ui.waitFor([&] { return ui.property(QStringLiteral("chat.noteChipStyle"), "color").value<QColor>() == Theme().selection(); }));

    // A long title stays on one line; the text column never passes 220.
    ui.root()->setProperty("note", reference(QStringLiteral("note-weekly"), QStringLiteral("A very long title for a note that "
                                                                                           "goes on well past the chip's width"),
                                             yesterday).toVariant());
    ui.settle();
    QQuickItem *title = ui.item(QStringLiteral("chat.noteChipTitle"));
    EXPECT_LE(title->width(), 220);
    EXPECT_TRUE(title->property("truncated").toBool());

    // The click opens the preview, which reads the note's current copy.
    ASSERT_TRUE(ui.click(chip));
    ASSERT_TRUE(spinUntil([&] { return one(ui, QStringLiteral("chat.noteLine")) != nullptr; }));
    ui.settle();
    EXPECT_EQ(noteReads(), 1);
    EXPECT_TRUE(chip->property("previewing").toBool());
    EXPECT_EQ(one(ui, QStringLiteral("chat.notePreviewTitle"))->property("text").toString(), QStringLiteral("Weekly review"));
    EXPECT_FALSE(ui.grab(QStringLiteral("chat-note-chip-preview")).isEmpty());

    // Closing it ends the preview; opening it again reads again and shows the copy meanwhile.
    ui.keyClick(Qt::Key_Escape);
    ASSERT_TRUE(ui.waitFor([&] { return !chip->property("previewing").toBool(); }));
    EXPECT_EQ(store.notePreviews().value(QStringLiteral("note-weekly")).state, MarlNotePreview::State::loaded);
}

const QByteArray kRowsPage = R"(
import QtQuick
import Marl
Rectangle {
    property var notes: []
    width: 420
    height: 520
    color: Theme.raised
    ChatDatedNoteRows {
        objectName: "rows"
        x: 24
        y: 24
        width: 348
        notes: parent.notes
    }
}
)";

TEST_F(ChatNoteViewsTest, DatedRowsAreDividedAndTellTwinsApart)
{
    ASSERT_TRUE(listening);
    noteRoute([] { return noteReply(QStringLiteral("Standup"), QStringLiteral("2026-12-23T09:15:00Z"), sampleLines()); });
    const QDateTime nine(QDate(2026, 12, 23), QTime(9, 15, 20), QTimeZone::systemTimeZone());
    const QVariantList notes = MarlChatNoteReference::toVariantList({
        reference(QStringLiteral("a"), QStringLiteral("Standup"), nine),
        reference(QStringLiteral("b"), QStringLiteral("standup"), nine.addSecs(5)),
        reference(QStringLiteral("c"), QStringLiteral("Retro notes with a title long enough to wrap onto a second line of the row"), nine),
        reference(QStringLiteral("d"), QStringLiteral("Undated"), std::nullopt),
    });
    QmlHarness ui;
    ASSERT_TRUE(ui.loadData(kRowsPage, {{QStringLiteral("notes"), notes}}));
    ui.settle();
    const auto rows = shown(ui, QStringLiteral("chat.noteResultRow"));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(shown(ui, QStringLiteral("chat.noteRowDivider")).size(), 3u);
    const auto times = shown(ui, QStringLiteral("chat.noteRowTime"));
    ASSERT_EQ(times.size(), 3u); // the undated note has none
    EXPECT_NE(times[0]->property("text").toString(), times[1]->property("text").toString());
    EXPECT_EQ(accessibleDescription(rows[3]), QString());
    EXPECT_EQ(accessibleDescription(rows[0]), times[0]->property("text").toString());
    EXPECT_EQ(rows[0]->height(), 48);
    EXPECT_GT(rows[2]->height(), 48);
    EXPECT_FALSE(ui.grab(QStringLiteral("chat-note-rows")).isEmpty());

    // One row's preview opens alone.
    ASSERT_TRUE(ui.click(rows[1]));
    ASSERT_TRUE(ui.waitFor([&] { return rows[1]->property("previewing").toBool(); }));
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i]->property("previewing").toBool(), i == 1) << i;
    ui.keyClick(Qt::Key_Escape);

    // A single note: one row and no divider.
    ui.root()->setProperty("notes", QVariantList{notes.first()});
    ui.settle();
    EXPECT_EQ(shown(ui, QStringLiteral("chat.noteResultRow")).size(), 1u);
    EXPECT_TRUE(shown(ui, QStringLiteral("chat.noteRowDivider")).empty());
}

TEST_F(ChatNoteViewsTest, ChoicesSendTheChosenNoteAndWaitForTheReply)
{
    ASSERT_TRUE(listening);
    store.newChat();
    store.setDraft(QStringLiteral("Find my notes"));
    store.send();
    // The reply's choices come with the messages read once the stream has ended.
    ASSERT_TRUE(spinUntil([&] {
        return !store.sending() && !store.messages().isEmpty() && !store.messages().last().content.noteChoices.isEmpty();
    }));
    const QList<MarlChatNoteReference> choices = store.messages().last().content.noteChoices;
    ASSERT_EQ(choices.size(), 3);
    QmlHarness ui;
    ASSERT_TRUE(ui.loadData(R"(
import QtQuick
import Marl
Rectangle {
    width: 420
    height: 200
    color: Theme.raised
    ChatNoteChoiceList {
        objectName: "choices"
        x: 24
        y: 24
        width: 300
        choices: AppModel.chat.messages[AppModel.chat.messages.length - 1].noteChoices
    }
}
)"));
    ui.settle();
    const auto buttons = shown(ui, QStringLiteral("chat.noteChoice"));
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(accessibleName(buttons[0]), QStringLiteral("Use note: Weekly review"));
    EXPECT_EQ(accessibleName(ui.item(QStringLiteral("choices"))), QStringLiteral("Note choices"));
    const auto days = shown(ui, QStringLiteral("chat.noteChoiceDay"));
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[0]->property("text").toString(), QStringLiteral("Mon, Dec 21"));
    EXPECT_EQ(days[1]->property("text").toString(), QStringLiteral("Yesterday"));
    EXPECT_EQ(days[2]->property("text").toString(), QStringLiteral("Today"));
    EXPECT_EQ(accessibleDescription(buttons[2]), QStringLiteral("Today"));
    EXPECT_FALSE(ui.grab(QStringLiteral("chat-note-choices")).isEmpty());

    // A choice no message offers any more sends nothing.
    const int sends = service.requestCount("POST", QStringLiteral("/v1/chat/threads/{id}/messages"));
    MarlChatNoteReference changed = choices.first();
    changed.title = QStringLiteral("Renamed");
    store.chooseNoteReference(changed.toVariant());
    EXPECT_FALSE(store.sending());

    // Choosing sends "Use “title”" with the note's id; the group is disabled while the reply streams.
    devChat.setPace(60'000);
    ASSERT_TRUE(ui.click(buttons[1]));
    ASSERT_TRUE(store.sending());
    ASSERT_TRUE(spinUntil([&] { return service.requestCount("POST", QStringLiteral("/v1/chat/threads/{id}/messages")) == sends + 1; }));
    const auto sent = service.lastRequest("POST", QStringLiteral("/v1/chat/threads/{id}/messages"));
    ASSERT_TRUE(sent);
    EXPECT_TRUE(sent->body.contains("Use \\\"Launch checklist\\\"")) << sent->body.toStdString();
    EXPECT_TRUE(sent->body.contains("note-launch"));
    ui.settle();
    EXPECT_FALSE(ui.item(QStringLiteral("choices"))->isEnabled());
    EXPECT_FALSE(ui.grab(QStringLiteral("chat-note-choices-disabled")).isEmpty());
    store.stop();
    ASSERT_TRUE(spinUntil([&] { return !store.sending(); }));
}

const QByteArray kPreviewPage = R"(
import QtQuick
import Marl
Rectangle {
    id: page
    property var note: ({})
    property bool open: true
    width: 440
    height: 560
    color: Theme.panel
    Loader {
        x: 30
        y: 20
        active: page.open
        sourceComponent: ChatNotePreview { note: page.note }
    }
}
)";

TEST_F(ChatNoteViewsTest, ThePreviewCardShowsEachStateInOrder)
{
    ASSERT_TRUE(listening);
    FakeResponse answer = noteReply(QStringLiteral("Weekly review"), clock.now().toString(Qt::ISODate), sampleLines());
    answer.delay = 1000ms;
    noteRoute([&answer] { return answer; });
    const MarlChatNoteReference note = reference(QStringLiteral("note-weekly"), QStringLiteral("Reference title"), yesterday);
    QmlHarness ui;
    ASSERT_TRUE(ui.loadData(kPreviewPage, {{QStringLiteral("note"), note.toVariant()}}));

    // The parts of the card on screen, top to bottom.
    const auto parts = [&] {
        QStringList out;
        for (QQuickItem *item : shown(ui, QStringLiteral("chat.notePreview")).front()->childItems()) {
            if (item->isVisible() && item->height() > 0)
                out.append(item->objectName().isEmpty() ? QStringLiteral("header") : item->objectName().mid(16));
        }
        return out;
    };
    const auto text = [&](const char *name) { return one(ui, QString::fromLatin1(name))->property("text").toString(); };

    // Loading: the reference's title and day, and the spinner.
    ASSERT_TRUE(ui.waitFor([&] { return one(ui, QStringLiteral("chat.notePreview")) != nullptr; }));
    ui.settle();
    EXPECT_EQ(parts(), (QStringList{"header", "Loading"}));
    EXPECT_EQ(text("chat.notePreviewTitle"), QStringLiteral("Reference title"));
    EXPECT_EQ(text("chat.notePreviewDetails"), QStringLiteral("Yesterday"));
    EXPECT_EQ(accessibleName(one(ui, QStringLiteral("chat.notePreviewLoading"))), QStringLiteral("Loading note"));
    EXPECT_FALSE(ui.grab(QStringLiteral("chat-note-preview-loading")).isEmpty());

    // Loaded: the note's own title, today from a conversation, then the divider and its lines.
    // (The answer's delay runs from the request's arrival, so the clock moves once it is there.)
    ASSERT_TRUE(spinUntil([&] { return service.pendingResponses() == 1; }));
    clock.advance(1000ms);
    ASSERT_TRUE(spinUntil([&] { return one(ui, QStringLiteral("chat.noteLine")) != nullptr; }));
    ui.settle();
    EXPECT_TRUE(ui.waitFor([&] { return parts() == QStringList{"header", "Divider", "Lines"}; })) << parts().join(u',').toStdString();
    EXPECT_EQ(text("chat.notePreviewTitle"), QStringLiteral("Weekly review"));
    EXPECT_EQ(text("chat.notePreviewDetails"), QStringLiteral("Today \u00B7 From a conversation"));
    const auto lines = shown(ui, QStringLiteral("chat.noteLineText"));
    ASSERT_EQ(lines.size(), 5u); // two equal lines both show
    EXPECT_TRUE(lines[1]->property("text").toString().contains(QStringLiteral("href=\"https://example.com/plan\"")));
    EXPECT_FALSE(lines[2]->property("text").toString().contains(QStringLiteral("href")));
    EXPECT_TRUE(lines[2]->property("text").toString().contains(QStringLiteral("&lt;b&gt;")));
    const auto marks = shown(ui, QStringLiteral("chat.noteLineMark"));
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0]->property("symbol").toString(), QStringLiteral("circle"));
    EXPECT_EQ(marks[1]->property("symbol").toString(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(marks[1]->property("color").value<QColor>(), Theme().success());
    EXPECT_EQ(accessibleName(shown(ui, QStringLiteral("chat.noteLine"))[3]), QStringLiteral("Done, Book the demo room"));
    EXPECT_FALSE(ui.grab(QStringLiteral("chat-note-preview-loaded")).isEmpty());

    // Closed and opened again, the read fails: the last copy stays, with the notice and "Try again".
    ui.root()->setProperty("open", false);
    ui.settle();
    answer = FakeResponse::error(500, QStringLiteral("server_error"), QStringLiteral("Broken."));
    ui.root()->setProperty("open", true);
    ASSERT_TRUE(spinUntil([&] { return one(ui, QStringLiteral("chat.notePreviewNotice")) != nullptr; }));
    ui.settle();
    EXPECT_EQ(parts(), (QStringList{"header", "Notice", "Retry", "Divider", "Lines"}));
    EXPECT_EQ(text("chat.notePreviewNotice"), QStringLiteral("Couldn\u2019t refresh this note. Showing the last copy."));
    EXPECT_EQ(accessibleName(one(ui, QStringLiteral("chat.notePreviewRetry"))), QStringLiteral("Try again"));
    EXPECT_FALSE(ui.grab(QStringLiteral("chat-note-preview-stale")).isEmpty());

    // Try again, and the note is gone.
    answer = FakeResponse::error(404, QStringLiteral("note_not_found"), QStringLiteral("This note does not exist."));
    const int reads = noteReads();
    ASSERT_TRUE(ui.click(one(ui, QStringLiteral("chat.notePreviewRetry"))));
    ASSERT_TRUE(spinUntil([&] { return store.notePreviews().value(note.id).state == MarlNotePreview::State::unavailable; }));
    ui.settle();
    EXPECT_EQ(noteReads(), reads + 1);
    EXPECT_EQ(parts(), (QStringList{"header", "Notice"}));
    EXPECT_EQ(text("chat.notePreviewNotice"), QStringLiteral("This note is no longer available. Choose a note again."));
    EXPECT_EQ(text("chat.notePreviewTitle"), QStringLiteral("Reference title"));
    EXPECT_EQ(text("chat.notePreviewDetails"), QStringLiteral("Yesterday"));
    EXPECT_FALSE(ui.grab(QStringLiteral("chat-note-preview-unavailable")).isEmpty());

    // Refused: failed, whose "Try again" names the note, and turns to loading at once.
    answer = FakeResponse::error(403, QStringLiteral("forbidden"), QStringLiteral("Not yours."));
    ui.root()->setProperty("open", false);
    ui.settle();
    ui.root()->setProperty("open", true);
    ASSERT_TRUE(spinUntil([&] { return store.notePreviews().value(note.id).state == MarlNotePreview::State::failed; }));
    ui.settle();
    EXPECT_EQ(parts(), (QStringList{"header", "Notice", "Retry"}));
    EXPECT_EQ(text("chat.notePreviewNotice"), QStringLiteral("This note could not load."));
    EXPECT_EQ(accessibleName(one(ui, QStringLiteral("chat.notePreviewRetry"))), QStringLiteral("Try again: Reference title"));
    EXPECT_FALSE(ui.grab(QStringLiteral("chat-note-preview-failed")).isEmpty());
    answer = noteReply(QStringLiteral("Weekly review"), clock.now().toString(Qt::ISODate), {});
    answer.delay = 1000ms;
    ASSERT_TRUE(ui.click(one(ui, QStringLiteral("chat.notePreviewRetry"))));
    ui.settle();
    EXPECT_EQ(parts(), (QStringList{"header", "Loading"}));

    // A note without lines shows its header alone.
    ASSERT_TRUE(spinUntil([&] { return service.pendingResponses() == 1; }));
    clock.advance(1000ms);
    ASSERT_TRUE(spinUntil([&] { return store.notePreviews().value(note.id).state == MarlNotePreview::State::loaded; }));
    ui.settle();
    EXPECT_EQ(parts(), QStringList{"header"});
}

TEST_F(ChatNoteViewsTest, ClosingAPreviewStillLoadingForgetsIt)
{
    ASSERT_TRUE(listening);
    FakeResponse answer = noteReply(QStringLiteral("Weekly review"), clock.now().toString(Qt::ISODate), sampleLines());
    answer.delay = 1000ms;
    noteRoute([&answer] { return answer; });
    QmlHarness ui;
    ASSERT_TRUE(ui.loadData(kPreviewPage, {{QStringLiteral("note"),
                                            reference(QStringLiteral("n9"), QStringLiteral("Ideas"), std::nullopt).toVariant()}}));
    ASSERT_TRUE(spinUntil([&] { return service.pendingResponses() == 1; }));
    EXPECT_EQ(store.notePreviews().value(QStringLiteral("n9")).state, MarlNotePreview::State::loading);
    ui.root()->setProperty("open", false);
    ui.settle();
    clock.advance(1000ms);
    test::ChatViewsFixture::spinUntil([] { return false; }, 100ms);
    EXPECT_FALSE(store.notePreviews().contains(QStringLiteral("n9")));
}

TEST_F(ChatNoteViewsTest, ThePreviewFollowsTheDarkAppearance)
{
    ASSERT_TRUE(listening);
    FakeAppearance appearance;
    appearance.set(Appearance::dark);
    Theme::use(&appearance);
    noteRoute([] { return noteReply(QStringLiteral("Weekly review"), QStringLiteral("2026-12-23T09:15:00Z"), sampleLines()); });
    {
        QmlHarness ui;
        ASSERT_TRUE(ui.loadData(kPreviewPage, {{QStringLiteral("note"), reference(QStringLiteral("note-weekly"),
                                                                                  QStringLiteral("Weekly review"), yesterday).toVariant()}}));
        ASSERT_TRUE(spinUntil([&] { return one(ui, QStringLiteral("chat.noteLine")) != nullptr; }));
        ui.settle();
        EXPECT_FALSE(ui.grab(QStringLiteral("chat-note-preview-dark")).isEmpty());
    }
    Theme::use(nullptr);
}

} // namespace
} // namespace marl
