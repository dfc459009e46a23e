/*
 * Drives the `ComposerInput` QML type with real key, input-method and drag events and checks what
 * reaches the page that hosts it. Four of the tests load a page that binds the field's text to
 * `draft` and records submits, drag changes and paste offers in its own properties; the focus test
 * loads a smaller page with a rival field. An edit travels from the key event through `onEdited`
 * into `draft` and back through the binding, so a test can look at either end. Event delivery is
 * followed by a settle or a wait where the result may arrive later.
 */
#include "FakeAppModel.h"
#include "QmlHarness.h"

#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

using marl::test::QmlHarness;

namespace {

// The field as the chat composer sets it up, bound to a text of the page's own.
const QByteArray kComposerPage = R"(
import QtQuick
import Marl
Rectangle {
    id: page
    property string draft
    property int submits: 0
    property var drags: []
    property int pastes: 0
    property bool take: false
    property bool canDrop: true
    width: 460
    height: 240
    color: Theme.raised
    Rectangle {
        x: 20
        y: 20
        width: 420
        height: field.height + 20
        radius: 12
        color: "transparent"
        border.width: 1
        border.color: field.focused ? Theme.strongLine : Theme.line
        ComposerInput {
            id: field
            objectName: "field"
            x: 14
            y: 10
            width: 392
            text: page.draft
            placeholder: "Ask Marl\u2026"
            fontSize: 15
            minimumHeight: 24
            maximumHeight: 160
            focusOnAppear: true
            takesAttachments: true
            canDropAttachments: page.canDrop
            onEdited: (text) => page.draft = text
            onSubmitted: page.submits += 1
            onAttachmentDragChanged: (active) => page.drags = page.drags.concat([active])
            onPasteAttachments: (board) => {
                page.pastes += 1
                if (page.take)
                    board.taken = true
            }
        }
    }
}
)";

// Looks the inner text item up again on each call, so no pointer is held between steps. Callers
// use the result unchecked, so the page must be loaded first.
QQuickItem *area(QmlHarness &ui)
{
    return ui.item(QStringLiteral("chat.composerText"));
}

// What the field itself shows, as opposed to the root's `draft`, which is what the host has been
// told.
QString fieldText(QmlHarness &ui)
{
    return area(ui)->property("text").toString();
}

} // namespace

TEST(ComposerInputView, GrowsLineByLineThenScrolls)
{
    // Declared before the harness in each test, so it is destroyed after it.
    marl::test::FakeAppModel model;
    QmlHarness ui;
    ASSERT_TRUE(ui.loadData(kComposerPage));
    QQuickItem *field = ui.item(QStringLiteral("field"));
    // Key events go to the item with active focus, so nothing is typed until the field has it.
    ASSERT_TRUE(ui.waitFor([&] { return area(ui)->hasActiveFocus(); }));
    // An empty field has the page's `minimumHeight`, and a single line of text must still fit in
    // it.
    EXPECT_EQ(field->height(), 24);
    EXPECT_FALSE(ui.grab(QStringLiteral("composer-empty")).isEmpty());

    ASSERT_TRUE(ui.type(QStringLiteral("chat.composerText"), QStringLiteral("Hello")));
    EXPECT_EQ(ui.root()->property("draft").toString(), QStringLiteral("Hello"));
    EXPECT_EQ(field->height(), 24);

    // Each Shift+Return adds a line until 160; then the text scrolls.
    QList<qreal> heights;
    for (int line = 0; line < 10; ++line) {
        ui.keyClick(Qt::Key_Return, Qt::ShiftModifier);
        ui.type(QStringLiteral("chat.composerText"), QStringLiteral("line %1").arg(line + 2));
        ui.settle();
        heights.append(field->height());
        if (line == 2) {
            EXPECT_FALSE(ui.grab(QStringLiteral("composer-growing")).isEmpty());
        }
    }
    EXPECT_EQ(ui.root()->property("submits").toInt(), 0);
    // The line height depends on the font, so it is measured from the first two growths. The
    // growth from 24 to `heights[0]` is left out because 24 is a minimum, not the height of a
    // line.
    const qreal step = heights[1] - heights[0];
    EXPECT_GT(step, 14);
    // Stops at the first capped height, because the last growth may be cut short. With a step of
    // 18 the heights would run 36, 54 and so on to 144, then 160 instead of 162; that growth of 16
    // would miss the tolerance of 1.01.
    for (int i = 1; i < heights.size() && heights[i] < 160; ++i)
        EXPECT_NEAR(heights[i] - heights[i - 1], step, 1.01) << i;
    EXPECT_EQ(heights.last(), 160);
    QQuickItem *scroll = ui.item(QStringLiteral("chat.composerScroll"));
    const qreal contentHeight = scroll->property("contentHeight").toReal();
    // The field stopped at 160 but its content did not, so there is something left to scroll to.
    EXPECT_GT(contentHeight, 160);
    EXPECT_FALSE(ui.grab(QStringLiteral("composer-scrolling")).isEmpty());
}

TEST(ComposerInputView, ReturnSubmitsShiftReturnAddsALineAndCompositionKeepsReturn)
{
    marl::test::FakeAppModel model;
    QmlHarness ui;
    ASSERT_TRUE(ui.loadData(kComposerPage));
    ASSERT_TRUE(ui.waitFor([&] { return area(ui)->hasActiveFocus(); }));
    // Reads the page's counter at each call; it is never reset, so the checks below compare
    // differences.
    const auto submits = [&] { return ui.root()->property("submits").toInt(); };

    // Return in an empty field still submits; the host decides whether anything is sent.
    ui.keyClick(Qt::Key_Return);
    EXPECT_EQ(submits(), 1);
    EXPECT_EQ(fieldText(ui), QString());

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool submits;
    } keys[] = {
        {Qt::Key_Enter, Qt::KeypadModifier, true},
        {Qt::Key_Return, Qt::AltModifier, true},
        {Qt::Key_Return, Qt::ControlModifier, true},
        {Qt::Key_Return, Qt::ShiftModifier, false},
        {Qt::Key_Enter, Qt::KeypadModifier | Qt::ShiftModifier, false},
    };
    // The rows share one field and build on each other: the three submitting rows leave the text
    // empty, then the two Shift rows make it one and then two newlines. Each row is therefore
    // compared with the text just before its key.
    for (const auto &k : keys) {
        const int before = submits();
        const QString text = fieldText(ui);
        ui.keyClick(k.key, k.modifiers);
        EXPECT_EQ(submits() - before, k.submits ? 1 : 0) << k.key << " " << int(k.modifiers);
        EXPECT_EQ(fieldText(ui), k.submits ? text : text + QLatin1Char('\n')) << k.key;
    }

    // While an input method composes, Return is its own.
    QInputMethodEvent composing(QStringLiteral("ka"), {});
    QCoreApplication::sendEvent(area(ui), &composing);
    // Without a composition under way the next Return would submit and prove nothing about input
    // methods, so this is asserted first.
    ASSERT_EQ(area(ui)->property("preeditText").toString(), QStringLiteral("ka"));
    const int before = submits();
    ui.keyClick(Qt::Key_Return);
    EXPECT_EQ(submits(), before);
}

TEST(ComposerInputView, TextSetFromOutsideMovesTheCaretAndAnEmptyOneClearsUndo)
{
    marl::test::FakeAppModel model;
    QmlHarness ui;
    ASSERT_TRUE(ui.loadData(kComposerPage));
    ASSERT_TRUE(ui.waitFor([&] { return area(ui)->hasActiveFocus(); }));
    ASSERT_TRUE(ui.type(QStringLiteral("chat.composerText"), QStringLiteral("sent text")));
    // Shows there is something to undo now, so that the false after the emptying means the history
    // was cleared.
    EXPECT_TRUE(area(ui)->property("canUndo").toBool());

    // Sent: the host empties the text, and Undo cannot bring it back.
    ui.root()->setProperty("draft", QString());
    ui.settle();
    EXPECT_EQ(fieldText(ui), QString());
    EXPECT_FALSE(area(ui)->property("canUndo").toBool());
    ui.keyClick(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(fieldText(ui), QString());

    // Another chat's draft: the caret goes to its end, and typing goes on from there.
    ui.root()->setProperty("draft", QStringLiteral("restored draft"));
    ui.settle();
    // 14 is the length of "restored draft", the position after its last character.
    EXPECT_EQ(area(ui)->property("cursorPosition").toInt(), 14);
    ASSERT_TRUE(ui.type(QStringLiteral("chat.composerText"), QStringLiteral("!")));
    EXPECT_EQ(ui.root()->property("draft").toString(), QStringLiteral("restored draft!"));

    // Typing in the middle keeps the caret there: the text written back is the field's own.
    area(ui)->setProperty("cursorPosition", 3);
    ASSERT_TRUE(ui.type(QStringLiteral("chat.composerText"), QStringLiteral("X")));
    EXPECT_EQ(ui.root()->property("draft").toString(), QStringLiteral("resXtored draft!"));
    // The caret moves from 3 to 4, just past the X. Had the text coming back through `draft` been
    // treated as set from outside, the caret would be at the end, 16.
    EXPECT_EQ(area(ui)->property("cursorPosition").toInt(), 4);
}

TEST(ComposerInputView, FocusOnAppearLeavesAnotherFieldsFocus)
{
    marl::test::FakeAppModel model;
    QmlHarness ui;
    ASSERT_TRUE(ui.loadData(R"(
import QtQuick
import QtQuick.Controls.Basic
import Marl
Item {
    width: 400
    height: 200
    property bool showComposer: false
    TextField {
        objectName: "other"
        width: 200
        focus: true
    }
    Loader {
        y: 60
        width: 300
        active: parent.showComposer
        sourceComponent: ComposerInput {
            placeholder: "Ask Marl\u2026"
            focusOnAppear: true
        }
    }
}
)"));
    QQuickItem *other = ui.item(QStringLiteral("other"));
    // The other field must hold the focus before the composer exists, or there would be nothing to
    // take away.
    other->forceActiveFocus();
    ASSERT_TRUE(other->hasActiveFocus());
    // Activates the Loader, which creates the composer only now, while the other field is in use.
    ui.root()->setProperty("showComposer", true);
    ui.settle();
    // A second round, so that focus taken a little after creation would show as well.
    ui.settle();
    EXPECT_TRUE(other->hasActiveFocus());
    EXPECT_FALSE(area(ui)->hasActiveFocus());
}

TEST(ComposerInputView, DropsOfFilesGoToTheHostOnlyWhenItCanTakeThem)
{
    marl::test::FakeAppModel model;
    QmlHarness ui;
    ASSERT_TRUE(ui.loadData(kComposerPage));
    QQuickWindow *window = ui.window();
    QTemporaryDir dir;
    QMimeData files;
    // The file is never created; the drag carries only its URL.
    files.setUrls({QUrl::fromLocalFile(dir.filePath(QStringLiteral("a.pdf")))});
    // A point inside the field even at its minimum height. The field sits at (34, 30) in the page,
    // so the offset (40, 10) gives (74, 40).
    const QPoint at = ui.item(QStringLiteral("field"))->mapToScene(QPointF(40, 10)).toPoint();
    // Plays a whole drag in the order a window receives it, enter, move, drop, and returns whether
    // the drop was accepted. The events only point to `files`, which has to outlive them.
    const auto dropFiles = [&] {
        QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &drop);
        return drop.isAccepted();
    };

    // The host cannot take files now: refused, and never told a droppable drag is over it.
    ui.root()->setProperty("canDrop", false);
    EXPECT_FALSE(dropFiles());
    EXPECT_EQ(ui.root()->property("pastes").toInt(), 0);
    EXPECT_TRUE(ui.root()->property("drags").toList().isEmpty());

    // It can: told while the drag is over the field, then offered the drop.
    ui.root()->setProperty("canDrop", true);
    // Makes the page's handler set `board.taken` when it is offered the drop.
    ui.root()->setProperty("take", true);
    EXPECT_TRUE(dropFiles());
    EXPECT_EQ(ui.root()->property("pastes").toInt(), 1);
    // One true as the drag arrives and one false as it ends. The refused drop earlier added
    // nothing, so the list holds just this pair.
    EXPECT_EQ(ui.root()->property("drags").toList(), (QVariantList{true, false}));
    EXPECT_EQ(fieldText(ui), QString());

    // Text dragged over the field is not an attachment drag.
    QMimeData text;
    text.setText(QStringLiteral("words"));
    QDragEnterEvent enter(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    // Still the two entries of the file drag: a text drag adds none.
    EXPECT_EQ(ui.root()->property("drags").toList().size(), 2);
    // Ends the drag while `text` still exists; it is destroyed before the harness and its window.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(window, &leave);
}
