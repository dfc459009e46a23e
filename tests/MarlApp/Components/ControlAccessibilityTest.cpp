#include "AccessibleTree.h"
#include "FakeAppModel.h"
#include "QmlHarness.h"
#include "ImportMarlPlugin.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QQuickItem>
#include <QtQml/QQmlExtensionPlugin>

using marl::test::QmlHarness;

namespace {

QAccessibleInterface *accessible(QmlHarness &ui, const QString &name)
{
    QQuickItem *item = ui.item(name);
    return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
}

} // namespace

// A screen reader hears a dimmed button as dimmed: every button style of the application hands its enabled
// state to accessibility, also when it changes after the button was first read.
TEST(ControlAccessibility, ButtonsReportWhetherTheyAreEnabled)
{
    const char *const styles[] = {"PrimaryButton", "SecondaryButton", "QuietButton", "DestructiveButton"};
    for (const char *style : styles) {
        SCOPED_TRACE(style);
        marl::test::FakeAppModel model;
        QmlHarness ui;
        ASSERT_TRUE(ui.loadData(QStringLiteral(R"(
import QtQuick
import Marl
Item {
    width: 300; height: 120
    property bool allowed: false
    Column {
        %1 { objectName: "off"; text: "Sign In"; enabled: parent.parent.allowed }
        %1 { objectName: "on"; text: "Continue" }
    }
}
)").arg(QString::fromLatin1(style)).toUtf8()));
        QAccessibleInterface *off = accessible(ui, QStringLiteral("off"));
        QAccessibleInterface *on = accessible(ui, QStringLiteral("on"));
        ASSERT_TRUE(off && on);
        EXPECT_EQ(off->role(), QAccessible::Button);
        EXPECT_EQ(off->text(QAccessible::Name), QStringLiteral("Sign In"));
        EXPECT_TRUE(off->state().disabled);
        EXPECT_FALSE(on->state().disabled);
        // The rest of what Qt reports stays, the press action among it.
        ASSERT_TRUE(on->actionInterface());
        EXPECT_TRUE(on->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        ui.root()->setProperty("allowed", true);
        ui.settle();
        EXPECT_FALSE(off->state().disabled);
        ui.root()->setProperty("allowed", false);
        ui.settle();
        EXPECT_TRUE(off->state().disabled);
    }
}

// Return on a focused button works that button, not the page's default action; elsewhere Return
// is the default action. A screen reader hears which button is the default.
TEST(ControlAccessibility, ReturnWorksTheFocusedButtonAndTheDefaultIsMarked)
{
    const char *const styles[] = {"PrimaryButton", "SecondaryButton", "QuietButton", "DestructiveButton"};
    for (const char *style : styles) {
        SCOPED_TRACE(style);
        marl::test::FakeAppModel model;
        QmlHarness ui;
        ASSERT_TRUE(ui.loadData(QStringLiteral(R"(
import QtQuick
import QtQuick.Controls.Basic
import Marl
Item {
    width: 400; height: 160
    property int defaults: 0
    property int others: 0
    Column {
        TextField { objectName: "field" }
        %1 { objectName: "other"; text: "Not Now"; onClicked: others++ }
        %1 { objectName: "default"; text: "Continue"; isDefault: true; onClicked: defaults++ }
    }
    Shortcut { sequences: ["Return", "Enter"]; onActivated: defaults++ }
}
)").arg(QString::fromLatin1(style)).toUtf8()));
        const auto count = [&](const char *name) { return ui.root()->property(name).toInt(); };
        ui.item(QStringLiteral("other"))->forceActiveFocus(Qt::TabFocusReason);
        ui.keyClick(Qt::Key_Return);
        ui.keyClick(Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(count("others"), 2);
        EXPECT_EQ(count("defaults"), 0);
        ui.item(QStringLiteral("field"))->forceActiveFocus(Qt::TabFocusReason);
        ui.keyClick(Qt::Key_Return);
        EXPECT_EQ(count("defaults"), 1);
        EXPECT_EQ(count("others"), 2);
        EXPECT_TRUE(accessible(ui, QStringLiteral("default"))->state().defaultButton);
        EXPECT_FALSE(accessible(ui, QStringLiteral("other"))->state().defaultButton);
    }
}

// Text that carries meaning is in the tree with its role and its words: titles as headings, the
// rest as labels, styled text without its markup.
TEST(ControlAccessibility, TheKitsTextsAreReadWithTheirRoles)
{
    marl::test::FakeAppModel model;
    QmlHarness ui;
    ASSERT_TRUE(ui.loadData(QByteArrayLiteral(R"(
import QtQuick
import Marl
Column {
    width: 500
    PageHeader { width: 500; title: "Projects"; subtitle: "3 folders" }
    EmptyState { width: 500; height: 160; title: "No sessions yet"; message: "Start one from your terminal." }
    AccessibleText { text: "By <b>continuing</b> you &amp; we agree."; textFormat: Text.StyledText }
    AccessibleText { text: "Why does <b> not work & <i>what</i>" }
    AccessibleText { heading: true; text: "Your computers" }
}
)")));
    const struct {
        QAccessible::Role role;
        const char *name;
    } expected[] = {
        {QAccessible::Heading, "Projects"},
        {QAccessible::StaticText, "3 folders"},
        {QAccessible::Heading, "No sessions yet"},
        {QAccessible::StaticText, "Start one from your terminal."},
        {QAccessible::StaticText, "By continuing you & we agree."},
        // Plain, the kit's default: read as written.
        {QAccessible::StaticText, "Why does <b> not work & <i>what</i>"},
        {QAccessible::Heading, "Your computers"},
    };
    for (const auto &e : expected) {
        SCOPED_TRACE(e.name);
        EXPECT_NE(marl::test::findAccessible(ui.window(), e.role, QString::fromUtf8(e.name)), nullptr)
            << marl::test::dumpAccessibleTree(ui.window()).toStdString();
    }
}

namespace {

// A Qt Quick type declared in a QML file: the type, the file and line, and its block.
struct Declaration {
    QString type;
    QString where;
    QString block;
};

// Every declaration of one of the types (a pattern's alternatives) in the application's QML, with
// the text of its braces (strings and comments are not read as braces).
QList<Declaration> declarations(const QString &root, const QString &types)
{
    const QRegularExpression declared(QStringLiteral(R"re((?:^|[\s:])(%1)\s*\{)re").arg(types));
    QList<Declaration> found;
    QDirIterator it(root, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = declared.globalMatch(text); match.hasNext();) {
            const auto m = match.next();
            qsizetype i = m.capturedEnd() - 1;
            int depth = 0;
            QChar quote;
            const qsizetype start = i;
            for (; i < text.size(); ++i) {
                const QChar c = text.at(i);
                if (!quote.isNull()) {
                    if (c == u'\\')
                        ++i;
                    else if (c == quote)
                        quote = QChar();
                } else if (c == u'"' || c == u'\'') {
                    quote = c;
                } else if (c == u'/' && i + 1 < text.size() && text.at(i + 1) == u'/') {
                    i = text.indexOf(u'\n', i);
                    if (i < 0)
                        break;
                } else if (c == u'{') {
                    ++depth;
                } else if (c == u'}' && --depth == 0) {
                    break;
                }
            }
            const int line = int(text.left(m.capturedStart(1)).count(u'\n')) + 1;
            found.append({m.captured(1), QDir(root).relativeFilePath(path) + u':' + QString::number(line), text.mid(start, i - start + 1)});
        }
    }
    return found;
}

} // namespace

// Return and Enter work every button of the views as Space does: each is the kit's ActionButton or
// handles Return itself. Read from the views' sources, so a button in a state no test shows is held
// to it too. (Menu items answer Return through their menu, below; check boxes and switches toggle
// on Space; a combo box's options never take the keys, which stay on the combo box.)
TEST(ControlAccessibility, EveryButtonOfTheViewsIsOneThatAnswersReturn)
{
    const QString root = qEnvironmentVariable("MARL_SOURCE_DIR") + QStringLiteral("/MarlApp");
    const QList<Declaration> buttons =
        declarations(root, QStringLiteral("AbstractButton|Button|ToolButton|RoundButton|DelayButton|TabButton"));
    ASSERT_GE(buttons.size(), 3) << "the kit's own bases are found";
    QStringList others;
    for (const Declaration &d : buttons) {
        const bool kitBase = d.where.startsWith(QLatin1String("Components/ActionButton.qml:"));
        if (!kitBase && !d.block.contains(QLatin1String("Keys.onReturnPressed")))
            others.append(d.type + QStringLiteral(" at ") + d.where);
    }
    EXPECT_EQ(others, QStringList()) << "build these on ActionButton";
}

// No text field of the views keeps the keyboard: each multi-line one moves on with Tab and
// Shift+Tab (TabMovesOn), or is read-only. Read from the sources, as above.
TEST(ControlAccessibility, NoTextFieldOfTheViewsKeepsTheKeyboard)
{
    const QString root = qEnvironmentVariable("MARL_SOURCE_DIR") + QStringLiteral("/MarlApp");
    const QList<Declaration> fields = declarations(root, QStringLiteral("TextArea|TextEdit"));
    ASSERT_GE(fields.size(), 5) << "the views' fields are found";
    QStringList traps;
    for (const Declaration &d : fields) {
        if (!d.block.contains(QLatin1String("TabMovesOn.enabled: true")) && !d.block.contains(QLatin1String("readOnly: true")))
            traps.append(d.type + QStringLiteral(" at ") + d.where);
    }
    EXPECT_EQ(traps, QStringList()) << "Tab types a tab in these: set TabMovesOn.enabled";
}

// Menu items, Qt's and the kit's, work on Return and Enter as on Space: the item's action, or its
// own handler, and the menu closes.
TEST(ControlAccessibility, MenuItemsAnswerReturn)
{
    for (const char *type : {"MenuItem", "ShellMenuItem", "TimelineMenuItem"}) {
        SCOPED_TRACE(type);
        marl::test::FakeAppModel model;
        QmlHarness ui;
        ASSERT_TRUE(ui.loadData(QStringLiteral(R"(
import QtQuick
import QtQuick.Controls.Basic
import Marl
Item {
    width: 400; height: 300
    property int first: 0
    property int second: 0
    Menu {
        id: menu
        objectName: "menu"
        %1 { objectName: "first"; text: "First"; onTriggered: first++ }
        %1 { objectName: "second"; action: Action { text: "Second"; onTriggered: second++ } }
    }
}
)").arg(QString::fromLatin1(type)).toUtf8()));
        const auto count = [&](const char *name) { return ui.root()->property(name).toInt(); };
        const auto opened = [&] { return ui.property(QStringLiteral("menu"), "opened").toBool(); };
        for (const auto &[item, key] : {std::pair{"first", Qt::Key_Return}, std::pair{"second", Qt::Key_Enter}, std::pair{"first", Qt::Key_Space}}) {
            SCOPED_TRACE(item);
            if (!opened())
                QMetaObject::invokeMethod(ui.object(QStringLiteral("menu")), "open");
            ASSERT_TRUE(ui.waitFor(opened));
            ui.item(QString::fromLatin1(item))->forceActiveFocus(Qt::TabFocusReason);
            ui.keyClick(key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            ui.settle();
            EXPECT_TRUE(ui.waitFor([&] { return !opened(); })) << "the menu closes";
        }
        EXPECT_EQ(count("first"), 2);
        EXPECT_EQ(count("second"), 1);
    }
}
