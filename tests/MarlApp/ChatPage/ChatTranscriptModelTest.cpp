// The transcript's rows: keyed by message id, updated in place, and a streamed reply's text
// applied at most once per 50 ms on the clock.
#include "ChatPage/ChatTranscriptModel.h"
#include "ChatViews/ChatMarkdown.h"
#include "Runtime/VirtualClock.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QSignalSpy>

namespace marl {
namespace {

MarlChatMessage message(const QString &id, const QString &role, const QString &text, const char *status = "complete")
{
    MarlChatMessage m;
    m.id = id;
    m.role = role;
    m.kind = QStringLiteral("text");
    m.content.text = text;
    m.status = QString::fromLatin1(status);
    return m;
}

struct Counts {
    explicit Counts(ChatTranscriptModel &model)
        : inserted(&model, &QAbstractItemModel::rowsInserted), removed(&model, &QAbstractItemModel::rowsRemoved),
          reset(&model, &QAbstractItemModel::modelReset), changed(&model, &QAbstractItemModel::dataChanged)
    {
    }
    QSignalSpy inserted, removed, reset, changed;
};

TEST(ChatTranscriptModel, APollKeepsTheRowsThatStay)
{
    VirtualClock clock;
    ChatTranscriptModel model(clock);
    const QList<MarlChatMessage> first{message(QStringLiteral("a"), QStringLiteral("user"), QStringLiteral("Hi")),
                                       message(QStringLiteral("b"), QStringLiteral("assistant"), QStringLiteral("Hello"))};
    model.update(first, {});
    ASSERT_EQ(model.rowCount(), 2);
    Counts counts(model);

    model.update(first, {}); // an unchanged poll
    EXPECT_EQ(counts.inserted.count() + counts.removed.count() + counts.reset.count() + counts.changed.count(), 0);

    QList<MarlChatMessage> more = first;
    more.append(message(QStringLiteral("c"), QStringLiteral("user"), QStringLiteral("Next")));
    QSignalSpy last(&model, &ChatTranscriptModel::lastIdChanged);
    model.update(more, {});
    EXPECT_EQ(counts.inserted.count(), 1);
    EXPECT_EQ(counts.reset.count(), 0);
    EXPECT_EQ(counts.changed.count(), 0) << "the rows that stay are untouched";
    EXPECT_EQ(last.count(), 1);
    EXPECT_EQ(model.lastId(), QStringLiteral("c"));

    // Older history above: inserted at the top, the last message unchanged.
    QList<MarlChatMessage> older{message(QStringLiteral("z"), QStringLiteral("assistant"), QStringLiteral("Earlier"))};
    older.append(more);
    model.update(older, {});
    EXPECT_EQ(model.data(model.index(0), KeyListModel::KeyRole).toString(), QStringLiteral("z"));
    EXPECT_EQ(last.count(), 1);

    // A message that changes is updated in place.
    older[1].content.text = QStringLiteral("Hi there");
    model.update(older, {});
    EXPECT_EQ(counts.changed.count(), 1);
    EXPECT_EQ(model.data(model.index(1), ChatTranscriptModel::PartsRole).toMap().value(QStringLiteral("text")).toString(),
              QStringLiteral("Hi there"));
}

TEST(ChatTranscriptModel, StreamedTextReachesTheRowAtMostOncePerInterval)
{
    VirtualClock clock;
    ChatTranscriptModel model(clock);
    QList<MarlChatMessage> messages{message(QStringLiteral("u"), QStringLiteral("user"), QStringLiteral("Tell me")),
                                    message(QStringLiteral("r"), QStringLiteral("assistant"), QString(), "streaming")};
    model.update(messages, {});
    Counts counts(model);
    QSignalSpy tail(&model, &ChatTranscriptModel::lastTextChanged);

    // 100 deltas within 50 ms: one row update, with all of the text.
    QString text;
    for (int i = 0; i < 100; ++i) {
        text += QStringLiteral("word ");
        messages[1].content.text = text;
        model.update(messages, {});
        if (i % 20 == 19)
            clock.advance(std::chrono::milliseconds(9));
    }
    EXPECT_EQ(counts.changed.count(), 0);
    clock.advance(std::chrono::milliseconds(5));
    EXPECT_EQ(counts.changed.count(), 1);
    EXPECT_EQ(tail.count(), 1);
    EXPECT_EQ(model.shown()[1].content.text, text);

    // A status change is applied at once, with any text still waiting.
    messages[1].content.text += QStringLiteral("end");
    model.update(messages, {});
    messages[1].status = QStringLiteral("complete");
    model.update(messages, {});
    EXPECT_EQ(counts.changed.count(), 2);
    const QVariantMap parts = model.data(model.index(1), ChatTranscriptModel::PartsRole).toMap();
    EXPECT_TRUE(parts.value(QStringLiteral("copy")).toBool());
    EXPECT_TRUE(parts.value(QStringLiteral("text")).toString().endsWith(QStringLiteral("end")));
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(counts.changed.count(), 2) << "nothing left waiting";
}


// While replies stream, each applied piece changes the rows of the replies that grew and no
// other, and a reader hears each one's words as they now stand; a chat in which an id repeats
// keeps its first message's row.
TEST(ChatTranscriptModel, AStreamedPieceChangesOnlyTheGrownRowsAndIsHeardAsItStands)
{
    VirtualClock clock;
    ChatTranscriptModel model(clock);
    QList<MarlChatMessage> messages;
    for (int i = 0; i < 6; ++i)
        messages.append(message(QStringLiteral("m%1").arg(i), i % 2 ? QStringLiteral("assistant") : QStringLiteral("user"),
                                QStringLiteral("Message **%1**").arg(i)));
    messages.append(message(QStringLiteral("r1"), QStringLiteral("assistant"), QStringLiteral("First"), "streaming"));
    messages.append(message(QStringLiteral("r2"), QStringLiteral("assistant"), QStringLiteral("Second"), "streaming"));
    model.update(messages, {});
    const auto spoken = [&](int row) { return model.data(model.index(row), ChatTranscriptModel::SpokenRole).toString(); };
    const auto text = [&](int row) {
        return model.data(model.index(row), ChatTranscriptModel::PartsRole).toMap().value(QStringLiteral("text")).toString();
    };
    // A reader has heard every row once.
    for (int row = 0; row < model.rowCount(); ++row)
        spoken(row);
    const QVariant untouched = model.data(model.index(3), ChatTranscriptModel::PartsRole);

    struct Piece {
        const char *first;  // appended to r1
        const char *second; // appended to r2
        QList<int> rows;    // the rows changed
    };
    const Piece pieces[] = {
        {" *words*", "", {6}},
        {"", " more", {7}},
        {" and", " both", {6, 7}},
    };
    for (const Piece &piece : pieces) {
        messages[6].content.text += QString::fromLatin1(piece.first);
        messages[7].content.text += QString::fromLatin1(piece.second);
        model.update(messages, {});
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        clock.advance(ChatTranscriptModel::streamInterval);
        QList<int> rows;
        for (const auto &arguments : changed)
            rows.append(arguments.at(0).toModelIndex().row());
        EXPECT_EQ(rows, piece.rows) << piece.first << piece.second;
        EXPECT_EQ(text(6), messages[6].content.text);
        EXPECT_EQ(text(7), messages[7].content.text);
        EXPECT_EQ(spoken(6), ChatMarkdown::plainText(messages[6].content.text));
        EXPECT_EQ(spoken(7), ChatMarkdown::plainText(messages[7].content.text));
    }
    EXPECT_EQ(spoken(6), QStringLiteral("First words and"));
    EXPECT_EQ(model.data(model.index(3), ChatTranscriptModel::PartsRole), untouched);
    EXPECT_EQ(spoken(3), QStringLiteral("Message 3"));

    // The same id twice: the row is the first message's, whichever copy grows.
    messages.append(message(QStringLiteral("r1"), QStringLiteral("assistant"), QStringLiteral("Copy"), "streaming"));
    model.update(messages, {});
    ASSERT_EQ(model.rowCount(), 8);
    messages[8].content.text += QStringLiteral(" grows");
    messages[6].content.text += QStringLiteral(" on");
    model.update(messages, {});
    clock.advance(ChatTranscriptModel::streamInterval);
    EXPECT_EQ(text(6), messages[6].content.text);
    EXPECT_EQ(spoken(6), QStringLiteral("First words and on"));
}

} // namespace
} // namespace marl
