// A long chat's transcript as a screen reader gets it over the accessibility bus, and walked with
// Tab and Shift+Tab: the page on the real store and client against the development service's
// chat of 500 messages, every page of it loaded, only the rows near the screen made.
#include "Adapters/Linux/AtspiRoles.h"
#include "BusReader.h"
#include "Chat/MarlChatClient.h"
#include "Chat/MarlChatStore.h"
#include "ChatPage/ChatPageModel.h"
#include "ChatViews/ChatMarkdown.h"
#include "Components/Theme.h"
#include "Components/ViewClock.h"
#include "Appearance/FakeAppearance.h"
#include "DevChat.h"
#include "Environment/BackendClient.h"
#include "FakeAppModel.h"
#include "FakeService.h"
#include "FixedCredentials.h"
#include "ImportMarlPlugin.h"
#include "QmlHarness.h"
#include "Runtime/VirtualClock.h"
#include "TestDesktop.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTimer>

namespace marl {
namespace {

// The plain build walks a 500-message chat; under the sanitizers, ten times slower, Tab and
// Shift+Tab through it outlast the suite's limit, so a chat of 250 (well past the rows
// kept made) is walked there.
#if defined(__SANITIZE_ADDRESS__)
constexpr int chatLength = 250;
#else
constexpr int chatLength = 500;
#endif

// Where two walks part: the first stop that differs, with the stops around it.
std::string firstDifference(const std::vector<QString> &got, const std::vector<QString> &wanted)
{
    std::size_t i = 0;
    while (i < got.size() && i < wanted.size() && got[i] == wanted[i])
        ++i;
    if (i == got.size() && i == wanted.size())
        return {};
    QStringList around;
    for (std::size_t j = i >= 2 ? i - 2 : 0; j < std::min(got.size(), i + 3); ++j)
        around << got[j];
    return QStringLiteral("%1 stops of %2; from stop %3 it reads [%4] where \"%5\" was due")
        .arg(got.size())
        .arg(wanted.size())
        .arg(i)
        .arg(around.join(QStringLiteral(", ")), i < wanted.size() ? wanted[i] : QStringLiteral("the end"))
        .toStdString();
}

// Spaces of any kind as one and no list markers (a made list item says its marker as its name,
// apart from its words), so texts read apart compare with the message's words.
QString simplified(QString text)
{
    static const QRegularExpression markers(QStringLiteral("(^|\\s)(\\d+\\.|[-*\u2022])(?=\\s)"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    return text.replace(markers, QStringLiteral(" ")).replace(spaces, QStringLiteral(" ")).trimmed();
}

class TranscriptOverBus : public ::testing::Test {
protected:
    TranscriptOverBus()
        : backend(
              [this] {
                  AppEnvironment env;
                  env.apiBaseURL = service.baseUrl();
                  return env;
              }(),
              credentials, nam, QStringLiteral("2.0.1"), clock),
          client(backend), store(client, clock, {}), model(clock, store)
    {
        ViewClock::use(&clock);
        Theme::use(&appearance);
        devChat.setPace(0);
        devChat.addLongChats({chatLength});
        model.signInReady();
        store.reset(QStringLiteral("user-1"));
    }
    ~TranscriptOverBus() override
    {
        ui.reset();
        Theme::use(nullptr);
        ViewClock::use(nullptr);
    }

    // The page with the long chat open and all of it loaded; a short window, so most rows are
    // far from the screen.
    ::testing::AssertionResult openLongChat()
    {
        if (!desktop.ready())
            return ::testing::AssertionFailure() << desktop.problem().toStdString();
        if (!listening)
            return ::testing::AssertionFailure() << "the service does not listen";
        if (!ui->loadData(R"(
import QtQuick
import Marl
Rectangle {
    color: Theme.panel
    MarlChatPageView { objectName: "page"; anchors.fill: parent }
}
)",
                          {}, QSize(1100, 600)))
            return ::testing::AssertionFailure() << "the page does not load";
        page().setActive(true);
        if (!ui->waitFor([&] { return !store.loadingThreads() && !store.allThreads().isEmpty(); }, std::chrono::seconds(20)))
            return ::testing::AssertionFailure() << "no chats listed";
        QString id;
        for (const MarlChatThread &thread : store.allThreads())
            if (thread.title == DevChat::longChatTitle(chatLength))
                id = thread.id;
        if (id.isEmpty())
            return ::testing::AssertionFailure() << "no long chat listed";
        page().selectThread(id);
        for (int pages = 0; pages < 4 && store.messages().size() < chatLength; ++pages) {
            if (!ui->waitFor([&] { return !store.loadingMessages() && !store.messages().isEmpty(); }, std::chrono::seconds(30)))
                return ::testing::AssertionFailure() << "the chat's messages did not load";
            if (store.messages().size() < chatLength)
                page().loadEarlier();
        }
        if (!ui->waitFor([&] { return !store.loadingMessages() && store.messages().size() == chatLength; }, std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "the chat holds " << store.messages().size() << " messages";
        ui->settle();
        if (!reader.ready())
            return ::testing::AssertionFailure() << reader.problem().toStdString();
        return ::testing::AssertionSuccess();
    }

    ChatPageModel &page() { return *ui->object(QStringLiteral("page"))->findChild<ChatPageModel *>(); }
    QQuickItem *transcript() { return ui->item(QStringLiteral("chat.transcript")); }

    // What the reader hears of a list item: its name, then the words of everything inside it.
    QString heard(const test::BusReader::Node &item)
    {
        QStringList words{item.name};
        std::vector<test::BusReader::Node> below = reader.children(item.ref);
        for (std::size_t i = 0; i < below.size(); ++i) {
            const test::BusReader::Node &node = below[i];
            if (node.role == AtspiRole::label || node.role == AtspiRole::staticText || node.role == AtspiRole::text
                || node.role == AtspiRole::paragraph || node.role == AtspiRole::heading)
                words << node.text.value_or(node.name);
            const std::vector<test::BusReader::Node> deeper = reader.children(node.ref);
            below.insert(below.begin() + qsizetype(i) + 1, deeper.begin(), deeper.end());
        }
        return simplified(words.join(u' '));
    }

    // The control the focus is on, once the reader has heard it focused: its name as heard.
    QString heardFocus(std::size_t eventsBefore)
    {
        QQuickItem *focus = ui->window()->activeFocusItem();
        QAccessibleInterface *own = focus ? QAccessible::queryAccessibleInterface(focus) : nullptr;
        const QString name = own ? own->text(QAccessible::Name) : QString();
        QString heard;
        QElapsedTimer took;
        took.start();
        test::BusReader::spinUntil([&] {
            for (std::size_t i = reader.focusEventCount(); i > eventsBefore; --i)
                if ((heard = reader.focusEventName(i - 1)) == name)
                    return true;
            return false;
        });
        if (qEnvironmentVariableIsSet("MARL_TEST_TRACE"))
            std::fprintf(stderr, "heard %s (%s) after %lld ms, %zu events\n", qPrintable(heard), qPrintable(name), took.elapsed(), reader.focusEventCount() - eventsBefore);
        return heard == name ? heard : QStringLiteral("<not heard: %1>").arg(name);
    }

    // Tab (or Shift+Tab) until the focus leaves the transcript; the names the reader heard focused.
    std::vector<QString> walk(bool forward, int limit)
    {
        std::vector<QString> names;
        for (int i = 0; i < limit; ++i) {
            const std::size_t before = reader.focusEventCount();
            QQuickItem *was = ui->window()->activeFocusItem();
            ui->keyClick(Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
            // The key reaches the window through the display's queue, at its own time.
            ui->waitFor([&] { return ui->window()->activeFocusItem() != was; });
            QQuickItem *focus = ui->window()->activeFocusItem();
            if (!focus || !transcript()->isAncestorOf(focus))
                break;
            names.push_back(heardFocus(before));
        }
        return names;
    }

    testing::TestDesktop desktop;
    VirtualClock clock;
    FakeAppearance appearance;
    FakeService service{clock};
    bool listening = service.listen();
    DevChat devChat{service, [](const RecordedRequest &r) -> std::optional<QString> {
                        if (r.header("Authorization").isEmpty())
                            return std::nullopt;
                        return QStringLiteral("dev-account");
                    }};
    test::FixedCredentials credentials{QStringLiteral("t1"), 7};
    QNetworkAccessManager nam;
    BackendClient backend;
    MarlChatClient client;
    MarlChatStore store;
    test::FakeAppModel model;
    std::unique_ptr<test::QmlHarness> ui = std::make_unique<test::QmlHarness>();
    test::BusReader reader;
};

// Every loaded message, in the conversation's order, is a list item of the transcript named by
// who speaks and holding the message's words, whether its row is made or far from the screen.
TEST_F(TranscriptOverBus, AReaderHearsTheWholeLongTranscriptInOrder)
{
    ASSERT_TRUE(openLongChat());
    const std::size_t made = ui->objects(QStringLiteral("chat.message")).size();
    EXPECT_LT(made, 120u) << "only the rows near the screen are made";

    const auto list = reader.find(QStringLiteral("Messages"), AtspiRole::list);
    ASSERT_TRUE(list);
    std::vector<test::BusReader::Node> items;
    for (const test::BusReader::Node &child : reader.children(list->ref))
        if (child.role == AtspiRole::listItem)
            items.push_back(child);
    ASSERT_EQ(items.size(), std::size_t(chatLength));
    const QList<MarlChatMessage> messages = store.messages();
    for (int i = 0; i < chatLength; ++i) {
        const MarlChatMessage &message = messages.at(i);
        const bool user = message.role == u"user";
        const QString words = simplified(user ? message.content.text : ChatMarkdown::plainText(message.content.text));
        const QString said = heard(items[std::size_t(i)]);
        ASSERT_TRUE(said.startsWith(user ? QStringLiteral("You") : QStringLiteral("Marl"))) << "message " << i << ": " << said.toStdString();
        // The first words are enough to tell the messages apart (each names its turn).
        ASSERT_TRUE(said.contains(words.left(40))) << "message " << i << " says \"" << said.toStdString() << "\", not \""
                                                   << words.left(40).toStdString() << "\"";
    }
}

// Tab from the first reply's first control reaches every reply's source and copy button in the
// conversation's order, the rows far from the screen included; Shift+Tab goes back the same way.
TEST_F(TranscriptOverBus, TabAndShiftTabReachEveryMessagesControlsInOrder)
{
    ASSERT_TRUE(openLongChat());
    std::vector<QString> expected;
    for (int turn = 1; turn <= chatLength / 2; ++turn)
        expected.insert(expected.end(), {QStringLiteral("Source %1").arg(turn), QStringLiteral("Copy reply")});

    // To the top, and the focus on the first reply's source.
    QQuickItem *view = transcript();
    QMetaObject::invokeMethod(view, "positionViewAtBeginning");
    ui->settle();
    QQuickItem *first = nullptr;
    for (QQuickItem *item = view->nextItemInFocusChain(true); item && !first; item = item->nextItemInFocusChain(true))
        if (view->isAncestorOf(item) && item->objectName() == u"chat.source")
            first = item;
    ASSERT_NE(first, nullptr);
    const std::size_t before = reader.focusEventCount();
    first->forceActiveFocus(Qt::TabFocusReason);
    std::vector<QString> forward{heardFocus(before)};
    const std::vector<QString> rest = walk(true, chatLength + 10);
    forward.insert(forward.end(), rest.begin(), rest.end());
    EXPECT_EQ(firstDifference(forward, expected), "");
    EXPECT_GE(ui->objects(QStringLiteral("chat.message")).size(), 1u);
    EXPECT_LT(ui->objects(QStringLiteral("chat.message")).size(), 120u) << "the rows walked past are not all kept";

    // Back from the last reply's copy button.
    QQuickItem *focus = ui->window()->activeFocusItem();
    if (!focus || !view->isAncestorOf(focus)) {
        // Tab left the list after the last stop: one Shift+Tab brings the focus back to it.
        ui->keyClick(Qt::Key_Tab, Qt::ShiftModifier);
        ui->waitFor([&] { return ui->window()->activeFocusItem() != focus; });
        focus = ui->window()->activeFocusItem();
    }
    ASSERT_TRUE(focus && view->isAncestorOf(focus) && focus->objectName() == u"chat.copyReply")
        << "Shift+Tab from after the list went to " << (focus ? focus->objectName().toStdString() : "nothing");
    std::vector<QString> backward{QStringLiteral("Copy reply")};
    const std::vector<QString> back = walk(false, chatLength + 10);
    backward.insert(backward.end(), back.begin(), back.end());
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(firstDifference(backward, expected), "");
}

} // namespace
} // namespace marl
