#include "QmlHarness.h"

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <QFileInfo>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

using marl::test::QmlHarness;

namespace {

class Counter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    int count() const { return m_count; }
    Q_INVOKABLE void increment()
    {
        ++m_count;
        emit countChanged();
    }
signals:
    void countChanged();

private:
    int m_count = 0;
};

const QByteArray kForm = R"(
import QtQuick
import QtQuick.Controls

Rectangle {
    id: form
    color: "white"
    width: 320
    height: 200
    property string greeting: "Hello"
    property alias typed: field.text

    Column {
        anchors.centerIn: parent
        spacing: 8
        TextField { objectName: "field"; id: field; width: 200 }
        Button {
            objectName: "increment"
            text: form.greeting + " " + counter.count
            onClicked: counter.increment()
        }
        Repeater {
            model: 3
            delegate: Text { objectName: "row" + index; text: "row " + index }
        }
    }
}
)";

// A view's header in a bound file, which Qt 6.4 cannot make: the engine says so in a line that
// names no file, once for each layout of the rows.
const QByteArray kBoundHeader = R"(
pragma ComponentBehavior: Bound
import QtQuick
ListView {
    width: 100; height: 100
    model: 3
    header: Item { width: 1; height: 10 }
    delegate: Item { width: 100; height: 10 }
}
)";

std::vector<std::string> messagesOf(const ::testing::TestPartResultArray &failures)
{
    std::vector<std::string> messages;
    for (int i = 0; i < failures.size(); ++i)
        messages.emplace_back(failures.GetTestPartResult(i).message());
    return messages;
}

} // namespace

TEST(QmlHarness, ClicksTypesAndReadsPropertiesOfAnInlineComponent)
{
    Counter counter;
    QmlHarness harness;
    harness.setContextObject(QStringLiteral("counter"), &counter);
    ASSERT_TRUE(harness.loadData(kForm, {{QStringLiteral("greeting"), QStringLiteral("Count")}}));

    EXPECT_EQ(harness.property(QStringLiteral("increment"), "text").toString(), QStringLiteral("Count 0"));
    ASSERT_TRUE(harness.click(QStringLiteral("increment")));
    ASSERT_TRUE(harness.click(QStringLiteral("increment")));
    EXPECT_EQ(counter.count(), 2);
    EXPECT_TRUE(harness.waitFor([&] {
        return harness.property(QStringLiteral("increment"), "text").toString() == QStringLiteral("Count 2");
    }));

    ASSERT_TRUE(harness.type(QStringLiteral("field"), QStringLiteral("héllo wörld ✓")));
    EXPECT_EQ(harness.root()->property("typed").toString(), QStringLiteral("héllo wörld ✓"));
    harness.keyClick(Qt::Key_Backspace);
    EXPECT_EQ(harness.root()->property("typed").toString(), QStringLiteral("héllo wörld "));

    // Repeater delegates are found through the visual tree.
    ASSERT_NE(harness.item(QStringLiteral("row2")), nullptr);
    EXPECT_EQ(harness.property(QStringLiteral("row2"), "text").toString(), QStringLiteral("row 2"));
    EXPECT_EQ(harness.object(QStringLiteral("missing")), nullptr);

    const QString path = harness.grab(QStringLiteral("form"));
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(path.contains(QStringLiteral("/screenshots/QmlHarness/")));
    const QImage image(path);
    EXPECT_EQ(image.size(), QSize(320, 200) * harness.window()->devicePixelRatio());
}

TEST(QmlHarness, WarningsAreCollectedAndExpectedOnesPass)
{
    QmlHarness harness;
    harness.expectWarning(QRegularExpression(QStringLiteral("ReferenceError: nothingHere")));
    harness.expectWarning(QRegularExpression(QStringLiteral("told you")));
    ASSERT_TRUE(harness.loadData(R"(
import QtQuick
Item {
    width: 10; height: 10
    property int broken: nothingHere + 1
    Component.onCompleted: console.warn("told you")
}
)"));
    const QStringList warnings = harness.warnings();
    ASSERT_EQ(warnings.size(), 2) << warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(warnings.join(QLatin1Char('\n')).contains(QStringLiteral("nothingHere")));
}

TEST(QmlHarness, AWindowRootIsUsedAsTheWindow)
{
    QmlHarness harness;
    ASSERT_TRUE(harness.loadData(R"(
import QtQuick
import QtQuick.Window
Window { width: 200; height: 100; visible: true; title: "Inline"
    Rectangle { objectName: "fill"; anchors.fill: parent; color: "#336699" } }
)"));
    ASSERT_NE(harness.window(), nullptr);
    EXPECT_EQ(harness.window(), harness.root());
    EXPECT_EQ(harness.window()->title(), QStringLiteral("Inline"));
    const QImage image(harness.grab(QStringLiteral("window")));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(0x33, 0x66, 0x99));
}

TEST(QmlHarness, AFailingComponentIsReported)
{
    QmlHarness harness;
    // A syntax error is a failure of the test; check it without failing this one.
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        EXPECT_FALSE(harness.loadData("import QtQuick\nItem { width: }"));
    }
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(std::string(failures.GetTestPartResult(0).message()).find("did not load") != std::string::npos);
}


TEST(QmlHarness, AnUnexpectedWarningFailsTheTest)
{
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        QmlHarness harness;
        ASSERT_TRUE(harness.loadData("import QtQuick\nItem { width: 10; height: 10; property int x2: undefinedName }"));
    }
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(std::string(failures.GetTestPartResult(0).message()).find("undefinedName") != std::string::npos);
}

TEST(QmlHarness, TheEnginesOwnComplaintFailsTheTestOnce)
{
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        QmlHarness harness;
        ASSERT_TRUE(harness.loadData(kBoundHeader));
        EXPECT_TRUE(harness.warnings().contains(QStringLiteral("QQmlComponent: Component is not ready")))
            << harness.warnings().join(QLatin1Char('\n')).toStdString();
    }
    // The harness's verdict alone: the test main leaves what a harness recorded to it.
    const auto messages = messagesOf(failures);
    ASSERT_EQ(messages.size(), 1u) << ::testing::PrintToString(messages);
    EXPECT_NE(messages.front().find("QQmlComponent: Component is not ready"), std::string::npos) << messages.front();
}

TEST(QmlHarness, AnExpectedComplaintOfTheEnginePasses)
{
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        QmlHarness harness;
        harness.expectWarning(QRegularExpression(QStringLiteral("^QQmlComponent: Component is not ready$")));
        ASSERT_TRUE(harness.loadData(kBoundHeader));
        EXPECT_FALSE(harness.warnings().isEmpty());
    }
    EXPECT_EQ(failures.size(), 0) << ::testing::PrintToString(messagesOf(failures));
}

// Outside any harness (a window the code under test builds on an engine of its own), the test main
// fails the test on the engine's complaint, and on no other warning.
TEST(TestMain, AComplaintOfTheEngineOutsideAHarnessFailsTheTest)
{
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        qWarning("a warning of the code under test");
        QQmlEngine engine;
        QQmlComponent nothing(&engine);
        EXPECT_EQ(nothing.create(), nullptr);
    }
    const auto messages = messagesOf(failures);
    ASSERT_EQ(messages.size(), 1u) << ::testing::PrintToString(messages);
    EXPECT_NE(messages.front().find("the QML engine complained: QQmlComponent: Component is not ready"), std::string::npos)
        << messages.front();
}

#include "QmlHarnessTest.moc"
