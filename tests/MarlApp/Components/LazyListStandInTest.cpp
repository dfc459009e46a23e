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
