#include "AccessibleTree.h"
#include "Appearance/FakeAppearance.h"
#include "FakeAppModel.h"
#include "QmlHarness.h"
#include "Components/Theme.h"
#include "ImportMarlPlugin.h"

#include <gtest/gtest.h>

#include <QAccessible>

#include <QFontMetricsF>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <functional>

using marl::test::QmlHarness;

namespace {

const QByteArray kPage = R"(
import QtQuick
import Marl

Rectangle {
    property alias text: body.text
    property string connectLink
    width: 560
    height: body.height + 48
    color: Theme.raised
    ChatMessageBody {
        id: body
        objectName: "body"
        x: 24; y: 24; width: 512
        hostHandlesConnectLinks: true
        onConnectLinkActivated: (link) => parent.connectLink = link
    }
}
)";

const char *const kSample = R"(# Release notes

This build has **bold text**, `inline code`, ~~an old name~~ and a [link](https://example.com/notes).

- First item
  - Nested item
    1. Ordered inside
- Second item

  A second paragraph of the second item.

> ## Quoted heading
> Quoted text with *emphasis* and <b>tags shown as typed</b>.

```json
{"name": "marl", "version": 2}
```

| Setting | Value | On |
|:--|--:|:-:|
| A cell long enough that it has to wrap onto a second line within its column | 12 | yes |
| short | | no |

| One | Two | Three | Four | Five | Six | Seven | Eight | Nine | Ten | Eleven | Twelve |
|---|---|---|---|---|---|---|---|---|---|---|---|
| alpha | bravo | charlie | delta | echo | foxtrot | golf | hotel | india | juliet | kilo | lima |

---

Done, see [connect](marl://connect?target=claude) or [this](javascript:alert(1)).)";

std::vector<QQuickItem *> items(QmlHarness &ui, const QString &name)
{
    std::vector<QQuickItem *> out;
    for (QObject *object : ui.objects(name))
        if (auto *item = qobject_cast<QQuickItem *>(object))
            out.push_back(item);
    std::sort(out.begin(), out.end(), [&](QQuickItem *a, QQuickItem *b) {
        return a->mapToItem(ui.item(QStringLiteral("body")), QPointF()).y()
            < b->mapToItem(ui.item(QStringLiteral("body")), QPointF()).y();
    });
    return out;
}

QPointF positionIn(QQuickItem *item, QQuickItem *ancestor)
{
    return item->mapToItem(ancestor, QPointF());
}

} // namespace

TEST(ChatMessageBodyView, DrawsARichReplyTheWayItIsLaidOut)
{
    marl::test::FakeAppModel model;
    QmlHarness ui;
    ASSERT_TRUE(ui.loadData(kPage, {{QStringLiteral("text"), QString::fromUtf8(kSample)}}, QSize(560, 720)));
    ui.settle();
    const QString shot = ui.grab(QStringLiteral("chat-message-body"));
    EXPECT_FALSE(shot.isEmpty());

    auto blocks = items(ui, QStringLiteral("chat.messageBlock"));
    ASSERT_EQ(blocks.size(), 14u);
    QQuickItem *body = ui.item(QStringLiteral("body"));

    // Rows stack without gaps of their own: the spacing is inside each row, above its content.
    for (size_t i = 1; i < blocks.size(); ++i)
        EXPECT_NEAR(blocks[i]->y(), blocks[i - 1]->y() + blocks[i - 1]->height(), 0.5) << i;

    // Markers: a nested item sits 18 further right; a continuation paragraph keeps the column.
    const auto markers = items(ui, QStringLiteral("chat.listMarker"));
    std::vector<QQuickItem *> shownMarkers;
    for (QQuickItem *marker : markers)
        if (marker->isVisible())
            shownMarkers.push_back(marker);
    ASSERT_EQ(shownMarkers.size(), 5u);
    const QStringList markerTexts{"\u2022", "\u2022", "1.", "\u2022", ""};
    for (size_t i = 0; i < shownMarkers.size(); ++i)
        EXPECT_EQ(shownMarkers[i]->property("text").toString(), markerTexts[int(i)]) << i;
    EXPECT_NEAR(positionIn(shownMarkers[1], body).x() - positionIn(shownMarkers[0], body).x(), 18, 0.5);
    EXPECT_NEAR(positionIn(shownMarkers[2], body).x() - positionIn(shownMarkers[1], body).x(), 18, 0.5);
    const auto contents = items(ui, QStringLiteral("chat.blockContent"));
    ASSERT_EQ(contents.size(), blocks.size());
    EXPECT_NEAR(positionIn(contents[5], body).x(), positionIn(contents[6], body).x(), 0.5); // 2nd item, its paragraph
    EXPECT_NEAR(positionIn(contents[2], body).x(), 18 + 8, 0.5);
    EXPECT_NEAR(positionIn(contents[3], body).x(), 18 + 18 + 8, 0.5);

    // The quoted heading starts 12 in, where the bar lies; its bar starts below the heading's spacing.
    EXPECT_NEAR(positionIn(contents[7], body).x(), 12, 0.5);
    const auto bars = items(ui, QStringLiteral("chat.quoteBar"));
    std::vector<QQuickItem *> shownBars;
    for (QQuickItem *bar : bars)
        if (bar->isVisible())
            shownBars.push_back(bar);
    ASSERT_EQ(shownBars.size(), 2u);
    EXPECT_NEAR(positionIn(shownBars[0], body).y(), blocks[7]->y() + 18, 0.5);
    EXPECT_NEAR(shownBars[0]->width(), 3, 0.1);

    // Headings and the body sizes.
    const auto headings = items(ui, QStringLiteral("chat.headingText"));
    ASSERT_EQ(headings.size(), 2u);
    EXPECT_EQ(headings[0]->property("font").value<QFont>().pixelSize(), 23);
    EXPECT_EQ(headings[1]->property("font").value<QFont>().pixelSize(), 20);
    EXPECT_EQ(headings[0]->property("font").value<QFont>().weight(), QFont::DemiBold);

    // Code: the hint above, the text without its last line break, never wrapped.
    EXPECT_EQ(ui.property(QStringLiteral("chat.codeLanguage"), "text").toString(), QStringLiteral("json"));
    EXPECT_EQ(ui.property(QStringLiteral("chat.codeText"), "text").toString(),
              QStringLiteral("{\"name\": \"marl\", \"version\": 2}"));
    // A screen reader reads the code itself, said to be code in its language.
    QAccessibleInterface *code = QAccessible::queryAccessibleInterface(ui.item(QStringLiteral("chat.codeText")));
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->role(), QAccessible::StaticText);
    EXPECT_EQ(code->text(QAccessible::Name), QStringLiteral("{\"name\": \"marl\", \"version\": 2}"));
    EXPECT_EQ(code->text(QAccessible::Description), QStringLiteral("json code"));

    // The narrow table shows as it is; the wide one scrolls sideways.
    const auto scrolls = items(ui, QStringLiteral("chat.tableScroll"));
    ASSERT_EQ(scrolls.size(), 2u);
    EXPECT_FALSE(scrolls[0]->property("interactive").toBool());
    EXPECT_TRUE(scrolls[1]->property("interactive").toBool());
    EXPECT_LE(scrolls[1]->width(), 512);
    const auto boxes = items(ui, QStringLiteral("chat.tableBox"));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_LT(boxes[0]->width(), 512);
    EXPECT_GT(boxes[1]->width(), 512);
    // Cells: at most 300 wide, the header semibold, an empty cell still there, a divider under row 0.
    auto cells = items(ui, QStringLiteral("chat.tableCellText"));
    std::erase_if(cells, [](QQuickItem *cell) { return !cell->isVisible(); });
    ASSERT_EQ(cells.size(), 9u + 24u);
    for (QQuickItem *cell : cells)
        EXPECT_LE(cell->width(), 300.5);
    EXPECT_EQ(cells[0]->property("font").value<QFont>().weight(), QFont::DemiBold);
    EXPECT_EQ(cells[3]->property("font").value<QFont>().weight(), QFont::Normal);
    EXPECT_GT(cells[3]->height(), cells[4]->height()); // the long cell wrapped
    EXPECT_EQ(items(ui, QStringLiteral("chat.tableDivider")).size(), 2u);
}

TEST(ChatMessageBodyView, OpensSafeLinksAndHandsConnectLinksToTheHost)
{
    marl::test::FakeAppModel model;
    QmlHarness ui;
    ASSERT_TRUE(ui.loadData(kPage, {{QStringLiteral("text"), QString::fromUtf8(kSample)}}));
    ui.settle();
    const auto texts = items(ui, QStringLiteral("chat.bodyText"));
    ASSERT_FALSE(texts.empty());

    // A real click on the word "link" of the first paragraph.
    QQuickItem *paragraph = texts[0];
    const QString plain = QStringLiteral("This build has bold text, inline code, an old name and a link.");
    const int at = int(plain.indexOf(QStringLiteral("link"))) + 1;
    QRectF rect;
    QMetaObject::invokeMethod(paragraph, "positionToRectangle", Q_RETURN_ARG(QRectF, rect), Q_ARG(int, at));
    ASSERT_TRUE(ui.click(paragraph, Qt::LeftButton, {}, rect.center()));
    ASSERT_TRUE(ui.waitFor([&] { return !model.openedLinks.isEmpty(); }));
    EXPECT_EQ(model.openedLinks, QList<QUrl>{QUrl(QStringLiteral("https://example.com/notes"))});

    // The last paragraph: a connect link goes to the host; a script link is no link at all.
    QQuickItem *last = texts.back();
    QMetaObject::invokeMethod(last, "linkActivated", Q_ARG(QString, QStringLiteral("marl://connect?target=claude")));
    EXPECT_EQ(ui.root()->property("connectLink").toString(), QStringLiteral("marl://connect?target=claude"));
    EXPECT_FALSE(last->property("text").toString().contains(QStringLiteral("javascript")));
    QMetaObject::invokeMethod(last, "linkActivated", Q_ARG(QString, QStringLiteral("javascript:alert(1)")));
    QMetaObject::invokeMethod(last, "linkActivated", Q_ARG(QString, QStringLiteral("file:///etc/passwd")));
    EXPECT_EQ(model.openedLinks.size(), 1);
}

// Where no host takes connect links (the session transcript), the model's link rule runs: a connect
// link that names an assistant shows this computer's overview; one that names none opens as any link.
TEST(ChatMessageBodyView, WithoutAHostConnectLinksRunTheModelsRule)
{
    marl::test::FakeAppModel model;
    model.setPageName(QStringLiteral("sessions"));
    QmlHarness ui;
    ASSERT_TRUE(ui.loadData(R"(
import QtQuick
import Marl
ChatMessageBody { width: 400 }
)", {{QStringLiteral("text"), QStringLiteral("[Connect](marl://connect?target=codex) or [this](marl://connect?target=grok)")}}));
    ui.settle();
    const auto texts = items(ui, QStringLiteral("chat.bodyText"));
    ASSERT_EQ(texts.size(), 1u);
    QMetaObject::invokeMethod(texts[0], "linkActivated", Q_ARG(QString, QStringLiteral("marl://connect?target=codex")));
    EXPECT_EQ(model.pageName(), QStringLiteral("home"));
    EXPECT_TRUE(model.openedLinks.isEmpty());
    QMetaObject::invokeMethod(texts[0], "linkActivated", Q_ARG(QString, QStringLiteral("marl://connect?target=grok")));
    EXPECT_EQ(model.openedLinks, QList<QUrl>{QUrl(QStringLiteral("marl://connect?target=grok"))});
}

TEST(ChatMessageBodyView, EmptyTextDrawsNothingAndEqualTextKeepsTheRows)
{
    marl::test::FakeAppModel model;
    QmlHarness ui;
    ASSERT_TRUE(ui.loadData(kPage, {{QStringLiteral("text"), QString()}}));
    ui.settle();
    EXPECT_TRUE(items(ui, QStringLiteral("chat.messageBlock")).empty());
    EXPECT_NEAR(ui.item(QStringLiteral("body"))->height(), 0, 0.1);

    ui.root()->setProperty("text", QStringLiteral("one\n\ntwo"));
    ui.settle();
    const auto first = items(ui, QStringLiteral("chat.messageBlock"));
    ASSERT_EQ(first.size(), 2u);
    const QPointer<QQuickItem> kept = first[0];
    ui.root()->setProperty("text", QStringLiteral("one\n\ntwo"));
    ui.settle();
    EXPECT_FALSE(kept.isNull()); // the same rows, not rebuilt
    EXPECT_EQ(items(ui, QStringLiteral("chat.messageBlock"))[0], kept.data());

    // More text streaming in keeps the rows before it and redraws the one that changed.
    ui.root()->setProperty("text", QStringLiteral("one\n\ntwo and more\n\n```\ncode\n```"));
    ui.settle();
    auto grown = items(ui, QStringLiteral("chat.messageBlock"));
    ASSERT_EQ(grown.size(), 3u);
    // Rows just added may not be placed yet: order them by row.
    std::sort(grown.begin(), grown.end(), [](QQuickItem *a, QQuickItem *b) {
        return a->property("index").toInt() < b->property("index").toInt();
    });
    EXPECT_EQ(grown[0], kept.data());
    const auto texts = items(ui, QStringLiteral("chat.bodyText"));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(texts[1]->property("text").toString().contains(QStringLiteral("two and more")));
    EXPECT_EQ(ui.property(QStringLiteral("chat.codeText"), "text").toString(), QStringLiteral("code"));

    // A block that changes kind swaps its content.
    ui.root()->setProperty("text", QStringLiteral("# one\n\ntwo and more\n\n```\ncode\n```"));
    ui.settle();
    EXPECT_EQ(items(ui, QStringLiteral("chat.headingText")).size(), 1u);
    EXPECT_EQ(items(ui, QStringLiteral("chat.bodyText")).size(), 1u);
    EXPECT_NEAR(grown[1]->property("spacingBefore").toInt(), 6, 0.1);
}

TEST(ChatMessageBodyView, SpacesTheLinesOfABlockFourApart)
{
    marl::test::FakeAppModel model;
    QmlHarness ui;
    ASSERT_TRUE(ui.loadData(kPage, {{QStringLiteral("text"), QStringLiteral("one\n\none  \ntwo  \nthree")}}));
    ui.settle();
    const auto texts = items(ui, QStringLiteral("chat.bodyText"));
    ASSERT_EQ(texts.size(), 2u);
    const qreal line = QFontMetricsF(texts[0]->property("font").value<QFont>()).height();
    EXPECT_NEAR(texts[0]->height(), line, 1.0);
    EXPECT_NEAR(texts[1]->height(), 3 * line + 2 * 4, 2.0);
}

TEST(ChatMessageBodyView, FollowsTheDarkAppearance)
{
    marl::FakeAppearance appearance;
    marl::Theme::use(&appearance);
    {
        marl::test::FakeAppModel model;
        QmlHarness ui;
        ASSERT_TRUE(ui.loadData(kPage, {{QStringLiteral("text"), QString::fromUtf8(kSample)}}, QSize(560, 720)));
        ui.settle();
        const auto texts = items(ui, QStringLiteral("chat.bodyText"));
        ASSERT_FALSE(texts.empty());
        const QString light = texts[0]->property("text").toString();
        appearance.set(marl::Appearance::dark);
        ui.settle();
        const QString dark = texts[0]->property("text").toString();
        EXPECT_NE(light, dark); // the link colour follows the palette without a new parse
        EXPECT_TRUE(dark.contains(marl::Theme().accent().name(QColor::HexRgb))) << dark.toStdString();
        EXPECT_FALSE(ui.grab(QStringLiteral("chat-message-body-dark")).isEmpty());
    }
    marl::Theme::use(nullptr);
}

// A screen reader hears each list item as one, with its marker and its words.
TEST(ChatMessageBodyView, ListItemsAreReadAsListItems)
{
    marl::test::FakeAppModel model;
    QmlHarness ui;
    ASSERT_TRUE(ui.loadData(kPage, {{QStringLiteral("text"), QStringLiteral("Steps:\n\n1. Open **the** folder\n2. Run it\n\nDone.")}},
                            QSize(560, 400)));
    ui.settle();
    QStringList items;
    for (const marl::test::AccessibleNode &node : marl::test::accessibleTree(ui.window()))
        if (node.role == QAccessible::ListItem)
            items.append(node.name);
    EXPECT_EQ(items, (QStringList{QStringLiteral("1. Open the folder"), QStringLiteral("2. Run it")}));
}

// A reply's lists are read as lists of their items, as a screen reader walks them: a nested list
// and an item's second paragraph inside the item, the paragraphs around outside.
TEST(ChatMessageBodyView, ListsHoldTheirItems)
{
    QAccessible::setActive(true); // Qt's controls write their own roles once a reader runs
    struct Inactive {
        ~Inactive() { QAccessible::setActive(false); }
    } inactive;
    marl::test::FakeAppModel model;
    QmlHarness ui;
    ASSERT_TRUE(ui.loadData(kPage, {{QStringLiteral("text"),
                                     QStringLiteral("Steps:\n\n1. Open **the** folder\n2. Run it\n   - quietly\n\n   Then wait.\n\nDone.")}},
                            QSize(560, 400)));
    ui.settle();
    QAccessibleInterface *bodyIface = QAccessible::queryAccessibleInterface(ui.item(QStringLiteral("body")));
    ASSERT_NE(bodyIface, nullptr);
    const QString tree = marl::test::dumpAccessibleTree(bodyIface);
    // The blocks' texts are read through their text interfaces, not as names.
    EXPECT_EQ(tree, QStringLiteral("label\n"
                                   "List\n"
                                   "  ListItem \"1. Open the folder\"\n"
                                   "    label\n"
                                   "  ListItem \"2. Run it\"\n"
                                   "    label\n"
                                   "    List\n"
                                   "      ListItem \"\u2022 quietly\"\n"
                                   "        label\n"
                                   "    label\n"
                                   "label\n"));
    // Each node names the one that holds it as its parent, as a reader going up expects.
    const std::function<void(QAccessibleInterface *)> checkParents = [&](QAccessibleInterface *node) {
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface *child = node->child(i);
            ASSERT_NE(child, nullptr);
            if (child->role() == QAccessible::List || child->role() == QAccessible::ListItem) {
                EXPECT_EQ(child->parent(), node) << marl::test::roleName(child->role()).toStdString() << " "
                                                 << child->text(QAccessible::Name).toStdString();
                EXPECT_EQ(node->indexOfChild(child), i);
            }
            checkParents(child);
        }
    };
    checkParents(bodyIface);
    ui.grab(QStringLiteral("message-body-lists"));

    // A reply that grows keeps its list and adds to it.
    ui.root()->setProperty("text", QStringLiteral("Steps:\n\n1. Open **the** folder\n2. Run it\n3. Close it\n"));
    ui.settle();
    std::vector<int> listSizes;
    for (const marl::test::AccessibleNode &node : marl::test::accessibleTree(bodyIface))
        if (node.role == QAccessible::List)
            listSizes.push_back(node.iface->childCount());
    EXPECT_EQ(listSizes, std::vector<int>{3});
}
