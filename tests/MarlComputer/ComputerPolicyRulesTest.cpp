// The page and input rules of the computer-control policy, over a catalog whose applications stand
// for the designed ones (file manager, browser, mail, chat, terminal, keyring, code editor).
#include "Adapters/ComputerPolicy.h"

#include <gtest/gtest.h>

using namespace marl;
using ComputerPolicy::KeyDecision;

namespace {

const QString files = QStringLiteral("org.example.Files");
const QString web = QStringLiteral("org.example.Web");
const QString post = QStringLiteral("org.example.Post");
const QString chat = QStringLiteral("org.example.Chat");
const QString shell = QStringLiteral("org.example.Shell");
const QString keys = QStringLiteral("org.example.Keys");
const QString code = QStringLiteral("org.example.Code");
const QString notes = QStringLiteral("org.example.Notes");

class PolicyRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        using ComputerPolicy::AppRole;
        ComputerPolicy::setEnvironment({[](const auto &, const auto &) {
                                            return std::vector<ComputerPolicy::CatalogApp>{
                                                {files, QStringLiteral("Files"), {}, {}, false, {AppRole::fileManager}},
                                                {web, QStringLiteral("Web"), {}, {}, true, {AppRole::defaultBrowser}},
                                                {post, QStringLiteral("Post"), {}, {}, false, {AppRole::mail}},
                                                {chat, QStringLiteral("Chat"), {}, {}, false, {AppRole::messages}},
                                                {shell, QStringLiteral("Shell"), {}, {}, false, {AppRole::terminal}},
                                                {keys, QStringLiteral("Keys"), {}, {}, false, {AppRole::keyring}},
                                                {code, QStringLiteral("Code"), {}, {}, false, {AppRole::ide}},
                                                {notes, QStringLiteral("Notes"), {}, {}, false, {}},
                                            };
                                        },
                                        {}});
    }
    void TearDown() override { ComputerPolicy::setEnvironment({}); }
};

QString reasonOf(const ComputerResult<void> &r)
{
    if (r)
        return QStringLiteral("passes");
    const auto it = r.error().fields.find(QStringLiteral("reason"));
    return it == r.error().fields.end() ? QString() : *it->second.string();
}

} // namespace

TEST_F(PolicyRules, Pages)
{
    struct Case {
        const char *url;
        std::vector<QString> origins;
        const char *outcome; // "passes" or the refusal's sentence
    };
    const std::vector<QString> task{QStringLiteral("https://example.com"), QStringLiteral("http://intranet:8080")};
    const Case cases[] = {
        {"about:blank", task, "passes"},
        {"  ABOUT:NEWTAB\n", task, "passes"},
        {"chrome://newtab/", task, "passes"},
        {"   ", task, "Marl cannot verify this browser's current website. Open a web page or a new tab, then observe again."},
        {nullptr, {}, "Marl cannot verify this browser's current website. Open a web page or a new tab, then observe again."},
        {"no scheme here", {}, "Marl cannot read the address of this page."},
        {"file:///etc/passwd", {}, "Marl does not act on file: pages."},
        {"JavaScript:alert(1)", {}, "Marl does not act on javascript: pages."},
        {"https://passwords.google.com/", {}, "Marl does not act on passwords.google.com."},
        {"https://deep.myaccount.google.com/x", {}, "Marl does not act on deep.myaccount.google.com."},
        {"https://APPLEID.apple.com", {}, "Marl does not act on appleid.apple.com."},
        {"https://account.apple.com/", task, "Marl does not act on account.apple.com."},
        {"https://notaccount.apple.com/", {}, "passes"},
        {"https://google.com/", {}, "passes"},
        {"https://EXAMPLE.com:443/path?q", task, "passes"},
        {"http://intranet:8080/a", task, "passes"},
        {"http://intranet/a", task, "This task can act only on https://example.com, http://intranet:8080."},
        {"https://other.org/", task, "This task can act only on https://example.com, http://intranet:8080."},
    };
    for (const Case &c : cases) {
        const auto url = c.url ? std::optional<QString>(QString::fromUtf8(c.url)) : std::nullopt;
        const auto checked = ComputerPolicy::checkPage(url, c.origins);
        if (QString::fromUtf8(c.outcome) == u"passes") {
            EXPECT_TRUE(checked.has_value()) << c.url << ": " << checked.error().message.toStdString();
            continue;
        }
        ASSERT_FALSE(checked.has_value()) << c.url;
        EXPECT_EQ(checked.error().message, QString::fromUtf8(c.outcome)) << c.url;
        EXPECT_EQ(reasonOf(checked), QStringLiteral("origin_blocked")) << c.url;
    }
    EXPECT_EQ(ComputerPolicy::blockedHosts().size(), 4u);
    EXPECT_EQ(ComputerPolicy::blankPages().size(), 11u);
}

TEST_F(PolicyRules, InputApprovalAppsReadTheirRoles)
{
    for (const QString &id : {shell, keys, code, QStringLiteral("com.apple.Terminal"), QStringLiteral("COM.BITWARDEN.desktop"),
                              QStringLiteral("com.1password.1password")})
        EXPECT_TRUE(ComputerPolicy::requiresInputApproval(id)) << id.toStdString();
    for (const QString &id : {files, web, post, chat, notes, QStringLiteral("org.unknown.App")})
        EXPECT_FALSE(ComputerPolicy::requiresInputApproval(id)) << id.toStdString();
}

TEST_F(PolicyRules, PasswordManagersByTheirLinuxIds)
{
    // Desktop ids as the makers' packages and the desktops ship them; none is in the catalog.
    const char *managers[] = {
        "1password", "1Password", "bitwarden", "com.bitwarden.desktop", "dashlane",
        "org.keepassxc.KeePassXC", "keepassxc", "org.gnome.seahorse.Application", "seahorse",
        "org.kde.kwalletmanager5", "org.kde.kwalletmanager", "kwalletmanager5", "kwalletmanager",
    };
    for (const char *id : managers)
        EXPECT_TRUE(ComputerPolicy::requiresInputApproval(QString::fromLatin1(id))) << id;
    for (const char *id : {"1password-helper", "org.example.1password", "bitwardenish", "org.gnome.seahorse2"})
        EXPECT_FALSE(ComputerPolicy::requiresInputApproval(QString::fromLatin1(id))) << id;
}

TEST_F(PolicyRules, ConsequentialLabelsAndActivation)
{
    for (const char *label : {"Send now", "re-send", "送信", "Send2", "Delete file", "PERMISSIONS"})
        EXPECT_TRUE(ComputerPolicy::isConsequential(QString::fromUtf8(label))) << label;
    for (const char *label : {"Sender", "Resend", "Sending", "", "Cancel"})
        EXPECT_FALSE(ComputerPolicy::isConsequential(QString::fromUtf8(label))) << label;

    struct Case {
        const char *role;
        const char *label;
        bool focusesText;
        bool selectsItem;
        bool needs;
    };
    const Case cases[] = {
        {"AXButton", "OK", false, false, true},
        {"AXButton", "Cancel", false, false, false},
        {"AXButton", "Delete file", false, false, true},
        {"AXButton", "", false, false, true},
        {"AXButton", "  ", false, false, true},
        {"AXGroup", "Details", false, false, true},
        {"AXRow", "Buy", false, true, false},
        {"AXButton", "Buy", false, true, true},
        {"AXTextField", "Send", true, false, false},
        {"AXLink", "https://example.com/send", false, false, true},
        {"AXLink", "https://example.com/docs", false, false, false},
        {"AXGroup", "https://example.com", false, false, false},
        {"AXMenuItem", "Proceed", false, false, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ComputerPolicy::activationNeedsApproval(QString::fromUtf8(c.role), QString::fromUtf8(c.label), c.focusesText,
                                                          c.selectsItem),
                  c.needs)
            << c.role << " " << c.label;
    EXPECT_FALSE(ComputerPolicy::nativeActionNeedsApproval(QStringLiteral("AXShowMenu"), QStringLiteral("AXGroup"), {}));
    EXPECT_FALSE(ComputerPolicy::nativeActionNeedsApproval(QStringLiteral("AXIncrement"), QStringLiteral("AXSlider"), QStringLiteral("Volume")));
    EXPECT_TRUE(ComputerPolicy::nativeActionNeedsApproval(QStringLiteral("AXPress"), QStringLiteral("AXButton"), QStringLiteral("Pay")));
    EXPECT_TRUE(ComputerPolicy::nativeActionNeedsApproval(QStringLiteral("AXZoomWindow"), QStringLiteral("AXButton"), QStringLiteral("Zoom")));
}

TEST_F(PolicyRules, ComposeAndSubmit)
{
    const auto s = [](const char *text) { return std::optional<QString>(QString::fromUtf8(text)); };
    const std::nullopt_t none = std::nullopt;
    EXPECT_TRUE(ComputerPolicy::isComposeField(post, s("AXTextArea"), none, s("Message body")));
    EXPECT_TRUE(ComputerPolicy::isComposeField(chat, s(""), none, none));
    EXPECT_TRUE(ComputerPolicy::isComposeField(chat, none, none, none));
    EXPECT_FALSE(ComputerPolicy::isComposeField(post, s("AXTextField"), s("AXSearchField"), none));
    EXPECT_FALSE(ComputerPolicy::isComposeField(post, s("AXTextField"), none, s("Search mailbox")));
    EXPECT_FALSE(ComputerPolicy::isComposeField(notes, s("AXTextArea"), none, none));
    EXPECT_FALSE(ComputerPolicy::isComposeField(none, s("AXTextArea"), none, none));

    struct Case {
        std::optional<QString> bundle;
        std::optional<QString> role;
        std::optional<QString> subrole;
        std::optional<QString> label;
        bool textInput;
        bool submits;
    };
    const Case cases[] = {
        {shell, s("AXTextArea"), none, none, true, true},
        {notes, s("AXButton"), none, s("Pay now"), false, true},
        {web, s("AXSearchField"), none, none, true, false},
        {web, s("AXTextField"), none, s("Find in page"), true, false},
        {web, s("AXTextField"), none, s("Address"), true, true},
        {post, s("AXTextArea"), none, none, true, true},
        {files, none, none, none, false, false},
        {files, s("AXButton"), none, none, false, true},
        {notes, s("AXGroup"), none, none, false, false},
        {QStringLiteral("org.unknown.App"), none, none, none, false, true},
        {none, none, none, none, false, true},
        {none, s("AXTextField"), none, none, true, false},
        {none, s("AXLink"), none, none, false, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ComputerPolicy::returnMaySubmit(c.bundle, c.role, c.subrole, c.label, c.textInput), c.submits)
            << c.bundle.value_or(QStringLiteral("-")).toStdString() << " " << c.role.value_or(QStringLiteral("-")).toStdString();
}

TEST_F(PolicyRules, KeyDecisions)
{
    struct Case {
        const char *key;
        std::optional<QString> bundle;
        bool inCompose;
        bool submits;
        KeyDecision decision;
    };
    const auto A = KeyDecision::allowed;
    const auto N = KeyDecision::needsApproval;
    const auto B = KeyDecision::blocked;
    const Case cases[] = {
        {"return", chat, true, false, N},
        {"return", notes, false, false, A},
        {"cmd+return", post, false, false, B},
        {"cmd+return", post, true, false, N},
        {"cmd+p", notes, false, false, N},
        {"cmd+p", shell, false, false, B},
        {"tab", shell, false, false, N},
        {"return", shell, false, false, N},
        {"cmd+[", web, false, false, A},
        {"ctrl+shift+tab", web, false, false, A},
        {"cmd+[", files, false, false, B},
        {"return", std::nullopt, true, false, A},
        {"return", std::nullopt, false, true, N},
        {"cmd+delete", files, false, false, N},
        {"cmd+alt+v", files, false, false, N},
        {"cmd+shift+g", files, false, false, A},
        {"cmd+shift+g", notes, false, false, B},
        {"cmd+shift+d", post, false, false, N},
        {"cmd+shift+d", chat, false, false, B},
        {"ctrl+alt+s", QStringLiteral("app.zen-browser.zen"), false, false, B},
        {"cmd+a", QStringLiteral("com.marlworks.marl.mac"), false, false, B},
        {"escape", notes, false, false, A},
        {"f13", notes, false, false, B},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ComputerPolicy::decideKey(QString::fromLatin1(c.key), c.bundle, c.inCompose, c.submits), c.decision)
            << c.key << " in " << c.bundle.value_or(QStringLiteral("-")).toStdString();
}

TEST_F(PolicyRules, TextLimits)
{
    EXPECT_TRUE(ComputerPolicy::checkType(QString(500, u'a'), false).has_value());
    const auto tooLong = ComputerPolicy::checkType(QString(501, u'a'), false);
    ASSERT_FALSE(tooLong.has_value());
    EXPECT_EQ(tooLong.error().message, QStringLiteral("Type at most 500 characters in one cu_type."));
    EXPECT_EQ(reasonOf(tooLong), QStringLiteral("text_too_long"));
    // Characters, not code units: 500 flags are 500 characters.
    QString flags;
    for (int i = 0; i < 500; ++i)
        flags += QString::fromUtf8("\U0001F1E9\U0001F1EA");
    EXPECT_TRUE(ComputerPolicy::checkType(flags, false).has_value());

    const auto empty = ComputerPolicy::checkType(QString(), false);
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error().code(), BrokerErrorCode::badRequest);
    EXPECT_EQ(empty.error().message, QStringLiteral("Give the text to type."));

    for (const char16_t breakChar : {u'\n', u'\r', u'\v', u'\f', u'\u0085', u'\u2028', u'\u2029'}) {
        const QString text = QStringLiteral("one") + QChar(breakChar) + QStringLiteral("two");
        EXPECT_EQ(reasonOf(ComputerPolicy::checkType(text, true)), QStringLiteral("newline_in_compose")) << int(breakChar);
        EXPECT_TRUE(ComputerPolicy::checkType(text, false).has_value());
    }
    EXPECT_EQ(reasonOf(ComputerPolicy::checkType(QStringLiteral("a\r\nb"), true)), QStringLiteral("newline_in_compose"));

    EXPECT_TRUE(ComputerPolicy::checkReviewedText(QString(300, u'€')).has_value());
    const auto reviewed = ComputerPolicy::checkReviewedText(QString(301, u'€'));
    ASSERT_FALSE(reviewed.has_value());
    EXPECT_EQ(reviewed.error().message, QStringLiteral("Use shorter text so the approval can show it in full."));
}
