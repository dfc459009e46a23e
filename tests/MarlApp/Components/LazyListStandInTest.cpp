// A reader's stand-ins for the rows a lazy list has not made: a row that goes takes its stand-in
// along, one that stays keeps its own (found by its key wherever it moved), however many rows
// go one at a time.
#include "Components/LazyList.h"
#include "QmlHarness.h"
#include "ImportMarlPlugin.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>

using marl::test::QmlHarness;

namespace {

const QByteArray kRows = R"(
import QtQuick
import Marl
ListView {
    objectName: "list"
    width: 200
    height: 100
    cacheBuffer: 0
    Accessible.role: Accessible.List
    LazyList.nameRole: "who"
    LazyList.textRole: "words"
    model: ListModel {}
    delegate: Text {
        required property int index
        required property string words
        height: 20
        text: words
    }
    // One at a time, as the chat's model removes the rows of a chat it leaves.
    function dropRows(at, count) {
        for (let i = 0; i < count; ++i)
            model.remove(at)
    }
    function dropAll() { model.clear() }
    function moveRow(from, to) { model.move(from, to, 1) }
    function insertRows(at, count) {
        for (let i = 0; i < count; ++i)
            model.insert(at, { key: "new" + i, who: "Newcomer " + i, words: "new row " + i })
    }
    function rekey(row, key) { model.setProperty(row, "key", key) }
    Component.onCompleted: {
        for (let i = 0; i < 300; ++i)
            model.append({ key: "k" + i, who: "Speaker " + i, words: "row " + i })
    }
}
)";

} // namespace

TEST(LazyListStandIns, ARowThatGoesTakesItsStandInAndAStayingRowKeepsItsOwn)
{
    QmlHarness ui;
    ASSERT_TRUE(ui.loadData(kRows));
    QQuickItem *list = ui.item(QStringLiteral("list"));
    ASSERT_TRUE(list);
    marl::LazyList *lazy = marl::LazyList::of(list);
    ASSERT_TRUE(lazy);
    ASSERT_EQ(lazy->count(), 300);
    ASSERT_EQ(lazy->madeRow(250), nullptr) << "the row far from the screen is not made";

    const auto standIn = [&](int row) { return QAccessible::uniqueId(lazy->standIn(row)); };
    const QAccessible::Id before = standIn(120);
    const QAccessible::Id gone = standIn(200);
    const QAccessible::Id moved = standIn(250);
    ASSERT_NE(gone, moved);

    // A hundred rows go, one at a time, between the first and the last.
    ASSERT_TRUE(QMetaObject::invokeMethod(list, "dropRows", Q_ARG(QVariant, 150), Q_ARG(QVariant, 100)));
    ASSERT_EQ(lazy->count(), 200);
    EXPECT_EQ(QAccessible::accessibleInterface(gone), nullptr);
    ASSERT_NE(QAccessible::accessibleInterface(moved), nullptr);
    EXPECT_EQ(standIn(150), moved) << "the row that moved up keeps its stand-in";
    EXPECT_EQ(QAccessible::accessibleInterface(moved)->text(QAccessible::Name), QStringLiteral("Speaker 250"));
    EXPECT_EQ(standIn(120), before);

    // Every row gone at once.
    ASSERT_TRUE(QMetaObject::invokeMethod(list, "dropAll"));
    EXPECT_EQ(QAccessible::accessibleInterface(moved), nullptr);
    EXPECT_EQ(QAccessible::accessibleInterface(before), nullptr);
}

// Rows that move, come in before a stand-in's row or change their key: a stand-in follows its row
// wherever it goes and reads that row's words, and one whose key went goes with it.
TEST(LazyListStandIns, AStandInFollowsItsRowThroughMovesAndInsertions)
{
    QmlHarness ui;
    ASSERT_TRUE(ui.loadData(kRows));
    QQuickItem *list = ui.item(QStringLiteral("list"));
    ASSERT_TRUE(list);
    marl::LazyList *lazy = marl::LazyList::of(list);
    ASSERT_TRUE(lazy);
    const auto standIn = [&](int row) { return QAccessible::uniqueId(lazy->standIn(row)); };
    const auto name = [&](QAccessible::Id id) {
        QAccessibleInterface *made = QAccessible::accessibleInterface(id);
        return made ? made->text(QAccessible::Name) : QStringLiteral("(gone)");
    };
    // Where the list's reader finds the stand-in among the list's children, less those before the rows.
    const auto place = [&](QAccessible::Id id) {
        QAccessibleInterface *view = QAccessible::queryAccessibleInterface(list);
        if (!view)
            return -1;
        const int first = view->indexOfChild(lazy->standIn(0));
        return view->indexOfChild(QAccessible::accessibleInterface(id)) - first;
    };
    const QAccessible::Id far = standIn(200);
    const QAccessible::Id further = standIn(250);
    const QAccessible::Id renamed = standIn(260);

    ASSERT_TRUE(QMetaObject::invokeMethod(list, "insertRows", Q_ARG(QVariant, 100), Q_ARG(QVariant, 3)));
    EXPECT_EQ(standIn(203), far) << "three rows came in before it";
    EXPECT_EQ(place(far), 203);
    EXPECT_EQ(name(far), QStringLiteral("Speaker 200"));

    ASSERT_TRUE(QMetaObject::invokeMethod(list, "moveRow", Q_ARG(QVariant, 253), Q_ARG(QVariant, 150)));
    EXPECT_EQ(standIn(150), further) << "its row moved up";
    EXPECT_EQ(place(further), 150);
    EXPECT_EQ(standIn(204), far) << "the row moved from below it to above it";
    EXPECT_EQ(name(further), QStringLiteral("Speaker 250"));

    ASSERT_TRUE(QMetaObject::invokeMethod(list, "rekey", Q_ARG(QVariant, 263), Q_ARG(QVariant, QStringLiteral("other"))));
    EXPECT_EQ(name(renamed), QStringLiteral("(gone)")) << "its key went";
    EXPECT_NE(standIn(263), renamed);
    EXPECT_EQ(standIn(204), far);
}

// Without a key role a stand-in is its row's place: rows that go or come before it take it away
// (it would stand for another message), those after it leave it.
TEST(LazyListStandIns, WithoutAKeyAStandInGoesWhenItsPlaceChanges)
{
    QByteArray rows = kRows;
    rows.replace("LazyList.textRole: \"words\"", "LazyList.textRole: \"words\"\n    LazyList.keyRole: \"none\"");
    QmlHarness ui;
    ASSERT_TRUE(ui.loadData(rows));
    QQuickItem *list = ui.item(QStringLiteral("list"));
    ASSERT_TRUE(list);
    marl::LazyList *lazy = marl::LazyList::of(list);
    ASSERT_TRUE(lazy);
    const auto standIn = [&](int row) { return QAccessible::uniqueId(lazy->standIn(row)); };
    const QAccessible::Id before = standIn(120);
    const QAccessible::Id after = standIn(200);
    ASSERT_TRUE(QMetaObject::invokeMethod(list, "dropRows", Q_ARG(QVariant, 150), Q_ARG(QVariant, 1)));
    EXPECT_EQ(QAccessible::accessibleInterface(after), nullptr);
    EXPECT_EQ(standIn(120), before);
    EXPECT_EQ(QAccessible::accessibleInterface(standIn(199))->text(QAccessible::Name), QStringLiteral("Speaker 200"));
    ASSERT_TRUE(QMetaObject::invokeMethod(list, "insertRows", Q_ARG(QVariant, 100), Q_ARG(QVariant, 1)));
    EXPECT_EQ(QAccessible::accessibleInterface(before), nullptr);
}
